// The test X server (KORVANE_TEST_DISPLAY) as the capture tests set it up: a root of one
// colour, plain windows of one colour, the pointer put where a test wants it. Holds the X
// server lock for its life and points DISPLAY at the server, so recorders open it.
#pragma once

#include "support/XServerLock.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <memory>
#include <vector>

namespace capturetest {

class XTestScreen {
public:
    // Null (the test should skip) without a test X server.
    static std::unique_ptr<XTestScreen> open()
    {
        const QByteArray display = qgetenv("KORVANE_TEST_DISPLAY");
        if (display.isEmpty())
            return nullptr;
        auto screen = std::unique_ptr<XTestScreen>(new XTestScreen);
        // The server resets when its last client leaves and refuses connections meanwhile.
        for (int attempt = 0; attempt < 40; ++attempt) {
            screen->connection_ = xcb_connect(display.constData(), nullptr);
            if (!xcb_connection_has_error(screen->connection_))
                break;
            xcb_disconnect(screen->connection_);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (const int error = xcb_connection_has_error(screen->connection_)) {
            ADD_FAILURE() << "cannot connect to the test X server " << display.constData() << ": error " << error;
            return nullptr;
        }
        qputenv("DISPLAY", display);
        screen->screen_ = xcb_setup_roots_iterator(xcb_get_setup(screen->connection_)).data;
        return screen;
    }
    ~XTestScreen()
    {
        if (!screen_) {
            if (connection_)
                xcb_disconnect(connection_);
            return;
        }
        for (xcb_window_t window : windows_)
            xcb_destroy_window(connection_, window);
        setRootColour(0x000000);
        xcb_disconnect(connection_);
    }

    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }

    void setRootColour(uint32_t rgb)
    {
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);
        sync();
    }
    // A mapped top-level window filled with one colour, at server coordinates.
    // An override-redirect window (a menu or overlay) when `overlay` is set.
    xcb_window_t addWindow(const QRect &bounds, uint32_t rgb, bool overlay = false)
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        const uint32_t values[] = {rgb, overlay ? 1u : 0u};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, int16_t(bounds.x()), int16_t(bounds.y()),
                          uint16_t(bounds.width()), uint16_t(bounds.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window);
        windows_.push_back(window);
        sync();
        return window;
    }
    void moveWindow(xcb_window_t window, int x, int y)
    {
        const uint32_t values[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }
    void closeWindow(xcb_window_t window)
    {
        xcb_destroy_window(connection_, window);
        windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
        sync();
    }
    void movePointer(int x, int y)
    {
        xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
        sync();
    }
    // A window's place on the screen, as the server has it (empty when it is not there).
    QRect frameOf(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
        const QRect frame = geometry && origin ? QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) : QRect();
        std::free(geometry);
        std::free(origin);
        return frame;
    }
    // What a viewer sees of the screen in `area` (24-bit depth), or a null image.
    QImage grab(const QRect &area)
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr);
        QImage picture;
        if (reply && xcb_get_image_data_length(reply) >= area.width() * area.height() * 4)
            picture = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32).copy();
        std::free(reply);
        return picture;
    }
    // Gives the root a cursor from the server's cursor font (a visible, known cursor).
    void setRootCursor(uint16_t glyph = 34 /* crosshair */)
    {
        const xcb_font_t font = xcb_generate_id(connection_);
        xcb_open_font(connection_, font, 6, "cursor");
        const xcb_cursor_t cursor = xcb_generate_id(connection_);
        xcb_create_glyph_cursor(connection_, cursor, font, font, glyph, uint16_t(glyph + 1), 0, 0, 0, 0xffff, 0xffff, 0xffff);
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_CURSOR, &cursor);
        xcb_close_font(connection_, font);
        sync();
    }

private:
    XTestScreen() = default;
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    kvtest::XServerLock lock_;
    xcb_connection_t *connection_ = nullptr;
    xcb_screen_t *screen_ = nullptr;
    std::vector<xcb_window_t> windows_;
};

} // namespace capturetest
