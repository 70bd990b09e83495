/*
 * Reads an X display: parts of the root window as 32-bit pictures, the cursor's image, and the
 * viewable windows from front to back. open comes first; it sets the connection, root window and
 * screen size that the other methods use, and tries for the shared memory that grab prefers.
 * grab's picture lies in a buffer this object owns, so it holds only until the next grab or the
 * object's end; copy it to keep it. windowList and windowBounds go through describe, which answers
 * nothing for a window that is hidden or gone.
 */
#include "capture/XcbDisplay.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Frees an xcb reply when it goes out of scope.
template <typename T>
struct Reply {
    T *reply = nullptr;
    explicit Reply(T *r) : reply(r) {}
    ~Reply() { std::free(reply); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    T *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

} // namespace

std::unique_ptr<XcbDisplay> XcbDisplay::open(const QString &name)
{
    const QByteArray display = name.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    // From here on the result owns the connection, so the early returns below close it through the
    // destructor.
    std::unique_ptr<XcbDisplay> result(new XcbDisplay);
    result->connection_ = connection;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb_connect takes the screen number from the display name: ":0.1" gives 1 and moves the
    // iterator once. An iterator with nothing left means that the display has no such screen.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return nullptr;
    result->root_ = it.data->root;
    result->screen_ = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    result->depth_ = it.data->root_depth;
    // Pictures are read as 32-bit pixels; other depths are not recorded.
    if (result->depth_ != 24 && result->depth_ != 32)
        return nullptr;
    Reply<xcb_xfixes_query_version_reply_t> fixes(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
    result->xfixes_ = bool(fixes);
    result->attachSharedMemory();
    return result;
}

XcbDisplay::~XcbDisplay()
{
    if (shmSeg_ && connection_)
        xcb_shm_detach(connection_, shmSeg_);
    if (shmData_)
        shmdt(shmData_);
    if (connection_)
        xcb_disconnect(connection_);
}

bool XcbDisplay::attachSharedMemory()
{
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
    if (!version)
        return false;
    // Sized for the whole screen, so a clipped rectangle fits from the start of the segment: 1920
    // x 1080 takes 8294400 bytes.
    const size_t bytes = size_t(screen_.width()) * size_t(screen_.height()) * 4;
    shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId_ < 0)
        return false;
    // shmat reports failure as -1, not null. Removal is marked before the server attaches; Linux
    // still allows that while this process is attached.
    void *data = shmat(shmId_, nullptr, 0);
    // Marked for removal at once: it goes when both sides have detached, even after a crash.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (data == reinterpret_cast<void *>(-1))
        return false;
    shmData_ = static_cast<uchar *>(data);
    shmSeg_ = xcb_generate_id(connection_);
    // Checked, so that a refusal is known now; a server on another machine cannot reach this
    // memory. Clearing both members on failure keeps the destructor from detaching again.
    xcb_generic_error_t *error = xcb_request_check(connection_, xcb_shm_attach_checked(connection_, shmSeg_, uint32_t(shmId_), 0));
    if (error) {
        std::free(error);
        shmSeg_ = 0;
        shmdt(shmData_);
        shmData_ = nullptr;
        return false;
    }
    return true;
}

QImage XcbDisplay::grab(const QRect &rect, QRect *grabbed)
{
    // A rectangle of 400 x 300 at (-100, 50) becomes 300 x 300 at (0, 50). grabbed tells the
    // caller where the picture really starts.
    const QRect area = rect.intersected(QRect(QPoint(0, 0), screen_));
    if (grabbed)
        *grabbed = area;
    if (area.isEmpty())
        return QImage();
    if (shmSeg_) {
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            connection_,
            xcb_shm_get_image(connection_, root_, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                              uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0),
            nullptr));
        // Rows are packed by the grabbed width, not the screen's: 300 pixels make lines of 1200
        // bytes. RGB32 ignores the top byte of each pixel.
        if (reply)
            return QImage(shmData_, area.width(), area.height(), qsizetype(area.width()) * 4, QImage::Format_RGB32);
        // Refused through shared memory: the plain request below.
    }
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    const qsizetype bytes = qsizetype(area.width()) * area.height() * 4;
    // Without the length check the copy could read past a short reply. The copy itself is needed
    // because the reply is freed on return.
    if (!reply || xcb_get_image_data_length(reply.reply) < bytes)
        return QImage();
    copied_.reset(new uchar[size_t(bytes)]);
    std::memcpy(copied_.get(), xcb_get_image_data(reply.reply), size_t(bytes));
    return QImage(copied_.get(), area.width(), area.height(), qsizetype(area.width()) * 4, QImage::Format_RGB32);
}

std::optional<XcbDisplay::Cursor> XcbDisplay::cursor()
{
    if (!xfixes_)
        return std::nullopt;
    Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr));
    if (!reply || reply->width == 0 || reply->height == 0
        || xcb_xfixes_get_cursor_image_cursor_image_length(reply.reply) < int(reply->width) * int(reply->height))
        return std::nullopt;
    Cursor cursor;
    QImage image(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
    const uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.reply);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + qsizetype(y) * reply->width, size_t(reply->width) * 4);
    cursor.image = image;
    // This is where the hotspot is on the screen, so the image's corner is position minus hotspot:
    // (500, 300) with hotspot (4, 4) gives (496, 296).
    cursor.position = QPoint(reply->x, reply->y);
    cursor.hotspot = QPoint(reply->xhot, reply->yhot);
    return cursor;
}

uint32_t XcbDisplay::atom(const char *name)
{
    // The 1 asks only for an atom that already exists. An unknown name gives 0, for which
    // windowProperty returns an empty list.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

QRect XcbDisplay::windowBounds(uint32_t window)
{
    if (!window)
        return QRect();
    const std::optional<WindowInfo> info = describe(window, true);
    return info ? info->bounds : QRect();
}

std::optional<XcbDisplay::WindowInfo> XcbDisplay::describe(uint32_t window, bool managed)
{
    // All three requests are sent before the first reply is awaited, which costs one round trip
    // instead of three. The translation is needed because a window's own x and y are relative to
    // its parent, often a window manager's frame.
    const auto attributesCookie = xcb_get_window_attributes(connection_, window);
    const auto geometryCookie = xcb_get_geometry(connection_, window);
    const auto translateCookie = xcb_translate_coordinates(connection_, window, root_, 0, 0);
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(connection_, translateCookie, nullptr));
    if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    WindowInfo info;
    info.number = window;
    info.bounds = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // Menus and tooltips usually bypass the window manager, and input-only windows have no
    // picture. The type property is asked for only when neither holds.
    if (attributes->override_redirect || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        info.layer = kOverlayLevel;
    else if (managed && !isNormalType(window))
        info.layer = kOverlayLevel;
    return info;
}

QList<uint32_t> XcbDisplay::windowProperty(uint32_t window, uint32_t property, uint32_t type)
{
    QList<uint32_t> values;
    if (!property)
        return values;
    // The length counts 32-bit units, so at most 4096 values are read. A property the window lacks
    // comes back with format 0 and gives an empty list.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.reply));
    const int count = xcb_get_property_value_length(reply.reply) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

bool XcbDisplay::isNormalType(uint32_t window)
{
    // A window lists its types in order of preference, so the first one decides; a window without
    // the property counts as normal.
    const QList<uint32_t> types = windowProperty(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    if (types.isEmpty())
        return true;
    const uint32_t normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const uint32_t dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    return types.first() == normal || types.first() == dialog;
}

QList<XcbDisplay::WindowInfo> XcbDisplay::windowList()
{
    // Bottom to top: the window manager's stacking list when one runs, else the root's children.
    QList<uint32_t> stack;
    const bool managed = !windowProperty(root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty();
    if (managed)
        stack = windowProperty(root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (stack.isEmpty()) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.reply);
            for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i)
                stack.append(children[i]);
        }
    }
    QList<WindowInfo> windows;
    // Walked backwards so that the front window comes first: a stack of A, B, C gives C, B, A,
    // less those describe leaves out.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (const std::optional<WindowInfo> info = describe(*it, managed))
            windows.append(*info);
    }
    return windows;
}
