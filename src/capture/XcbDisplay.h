// One connection to an X server for the screen and window recorders: pictures of the root
// window through shared memory (a plain GetImage when the server has no SHM), the cursor
// through XFixes, the top-level windows and their bounds.
//
// Coordinates here are the server's: origin at the top left of the root window, y down. The
// recorders convert to their y-up screen coordinates once, with the root's height.
// An XcbDisplay is used by one thread at a time (the recorder's capture thread after start).
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct xcb_connection_t;

class XcbDisplay {
public:
    // Layer of ordinary application windows; others (override-redirect menus and overlays,
    // docks, utility and notification windows) are on other layers.
    static constexpr int kNormalWindowLevel = 0;
    static constexpr int kOverlayLevel = 17;

    struct WindowInfo {
        uint32_t number = 0;
        int layer = kNormalWindowLevel;
        QRect bounds; // inside the border, root coordinates
    };
    struct Cursor {
        QImage image; // premultiplied ARGB
        QPoint position;
        QPoint hotspot;
    };

    // Connects to the display named (empty: $DISPLAY). Null when there is no X server.
    static std::unique_ptr<XcbDisplay> open(const QString &name = QString());
    ~XcbDisplay();
    XcbDisplay(const XcbDisplay &) = delete;
    XcbDisplay &operator=(const XcbDisplay &) = delete;

    QSize screenSize() const { return screen_; }
    xcb_connection_t *connection() const { return connection_; }
    uint32_t root() const { return root_; }

    // The part of `rect` that lies on the screen, as 32-bit RGB (B G R X in memory) in
    // `grabbed` coordinates. The picture shares memory with the display and is valid until the
    // next grab; a null picture when nothing of the rect is on screen or the server refused.
    QImage grab(const QRect &rect, QRect *grabbed);
    // The cursor now, or nothing when the server has no XFixes or the cursor is empty.
    std::optional<Cursor> cursor();
    // Mapped top-level windows, front to back: the window manager's clients (EWMH), or without
    // a window manager the mapped children of the root.
    QList<WindowInfo> windowList();
    // The window's bounds now; empty when it is gone or not mapped.
    QRect windowBounds(uint32_t window);

private:
    XcbDisplay() = default;
    bool attachSharedMemory();
    std::optional<WindowInfo> describe(uint32_t window, bool managed);
    uint32_t atom(const char *name);
    // A window whose EWMH type is absent, normal or dialog.
    bool isNormalType(uint32_t window);
    QList<uint32_t> windowProperty(uint32_t window, uint32_t property, uint32_t type);

    xcb_connection_t *connection_ = nullptr;
    uint32_t root_ = 0;
    QSize screen_;
    uint8_t depth_ = 0;
    bool xfixes_ = false;
    // The shared segment, large enough for the whole screen.
    int shmId_ = -1;
    uint32_t shmSeg_ = 0;
    uchar *shmData_ = nullptr;
    std::unique_ptr<uchar[]> copied_; // a picture that came without shared memory
};
