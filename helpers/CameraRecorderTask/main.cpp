// The camera helper.
//   CameraRecorderTask cameraRecorderClient: <capture library folder>
// Started by the application (VideoRecorderTask) with the connection's socket inherited; the
// environment names the socket's descriptor and the parent's process id. It says hello, then
// serves the application's requests (camerachannel's closed set) from its event loop with its
// camera recorder and live preview window. It ends at the connection's end of file, when the
// framing is lost, and when its parent dies. Exit status 0 at end of file, 2 for a bad start,
// 3 for a broken connection.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY) it runs on Qt's offscreen platform,
// and Qt falls back to it when the named display cannot be reached: the helper still records,
// and the preview window is just not seen.
#include "CameraRecorderService.h"

#include "capture/CameraChannel.h"

#include <QApplication>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace {

bool readNumber(const char *name, long long *value)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return false;
    char *end = nullptr;
    *value = std::strtoll(text, &end, 10);
    return end && *end == '\0' && *value >= 0;
}

// The platforms Qt tries in turn (a list separated by semicolons), ending with offscreen.
QByteArray platforms()
{
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!wayland && qEnvironmentVariableIsEmpty("DISPLAY"))
        return "offscreen";
    QByteArray list = qgetenv("QT_QPA_PLATFORM");
    if (list.isEmpty())
        list = wayland ? "wayland;xcb" : "xcb";
    return list.split(';').contains("offscreen") ? list : list + ";offscreen";
}

} // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_FATAL);
    long long fd = -1;
    long long parent = -1;
    if (argc != 3 || std::strcmp(argv[1], "cameraRecorderClient:") != 0
        || !readNumber(camerachannel::kSocketVariable, &fd) || !readNumber(camerachannel::kParentVariable, &parent)
        || fd > 65535) {
        std::fprintf(stderr, "usage: CameraRecorderTask cameraRecorderClient: <library folder> (started by the application)\n");
        return 2;
    }
    // End with the parent; a parent already gone before this line is caught by the check after.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != pid_t(parent))
        return 2;
    struct stat info;
    if (fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
        return 2;
    qputenv("QT_QPA_PLATFORM", platforms());

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CameraRecorderService service{int(fd)};
    if (!service.start())
        return 3;
    return application.exec();
}
