// The X server's view for the user-road tests, which must not depend on image tools:
//   xshot <out.png> [x y w h]
//                       saves what the screen of $DISPLAY shows (or that part of it) as a PNG;
//   xshot --windows     prints the mapped top-level windows as JSON lines, the window manager's
//                       frames looked through: {"id", "title", "pid", "x", "y", "width",
//                       "height", "popup"} (popup: override-redirect, placed by the program).
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands over each reply as a malloc'd block that the caller must free. This pointer frees it
// on every return path and does nothing for the null of a failed request.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The 0 (only_if_exists off) makes the server create a name nobody has interned yet, so
// XCB_ATOM_NONE here means the request failed.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr),
                                         &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The length is counted in 4-byte units, so 1024 reads at most 4096 bytes and a longer value is
// cut. An empty result covers a failed request, an absent property and one of another type, for
// which the server sends no data.
QByteArray property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    // The bytes are copied because the reply that holds them is freed on return.
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

struct Atoms {
    xcb_atom_t wmState, netWmName, utf8, netWmPid;
};

// The client window of a top-level window: itself when it has WM_STATE, else the first child
// (one level down, as a reparenting window manager's frame holds it) that has it.
xcb_window_t clientOf(xcb_connection_t *c, xcb_window_t window, const Atoms &atoms)
{
    // WM_STATE is both the name and the type of this property, hence the same atom twice.
    if (!property(c, window, atoms.wmState, atoms.wmState).isEmpty())
        return window;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    if (!tree)
        return window;
    // This points into the memory of the tree reply, so the reply must outlive the loop.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (!property(c, children[i], atoms.wmState, atoms.wmState).isEmpty())
            return children[i];
    return window;
}

void printWindow(xcb_connection_t *c, xcb_window_t root, xcb_window_t top, const Atoms &atoms)
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr), &std::free);
    // A window may vanish between the listing and this request; its reply is then null and the
    // window is skipped.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return;
    const xcb_window_t client = clientOf(c, top, atoms);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr), &std::free);
    // The geometry reply gives a position relative to the parent, which may be a frame, so the
    // client's corner is translated to root coordinates. With borderless windows, a client at 5,25
    // in a frame at 100,100 gives 105,125.
    Reply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, root, 0, 0), nullptr), &std::free);
    if (!geometry || !place)
        return;
    QByteArray title = property(c, client, atoms.netWmName, atoms.utf8);
    if (title.isEmpty())
        title = property(c, client, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    const QByteArray pid = property(c, client, atoms.netWmPid, XCB_ATOM_CARDINAL);
    // A pid value shorter than 4 bytes, such as an absent property, is printed as 0. The popup
    // flag comes from the top-level window, while the other fields describe the client.
    const QJsonObject line{{"id", qint64(client)},
                           {"title", QString::fromUtf8(title)},
                           {"pid", pid.size() >= 4 ? qint64(*reinterpret_cast<const uint32_t *>(pid.constData())) : 0},
                           {"x", place->dst_x},
                           {"y", place->dst_y},
                           {"width", geometry->width},
                           {"height", geometry->height},
                           {"popup", bool(attributes->override_redirect)}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
}

int listWindows()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xshot: cannot open the display\n");
        return 1;
    }
    const Atoms atoms{atom(c, "WM_STATE"), atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), atom(c, "_NET_WM_PID")};
    // Only the first screen of the display is listed, as the iterator is never advanced.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            printWindow(c, root, children[i], atoms);
    }
    xcb_disconnect(c);
    return 0;
}

int saveScreen(int argc, char **argv, const QRect &part)
{
    // Must come before the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "xshot: no screen\n");
        return 1;
    }
    QImage picture = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888);
    // An empty part keeps the whole picture. A part that runs over the edge is trimmed: x 1900
    // with width 100 on a 1920-wide picture saves 20 columns.
    if (!part.isEmpty())
        picture = picture.copy(part.intersected(picture.rect()));
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "xshot: cannot grab the screen or write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Tested before the plain two-argument case, which would take the option for a file name.
    if (argc == 2 && std::strcmp(argv[1], "--windows") == 0)
        return listWindows();
    if (argc == 2)
        return saveScreen(argc, argv, QRect());
    if (argc == 6)
        return saveScreen(argc, argv, QRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])));
    std::fprintf(stderr, "usage: xshot <out.png> [x y w h] | xshot --windows\n");
    return 2;
}
