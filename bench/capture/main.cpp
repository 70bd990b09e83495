// Screen capture at 1920x1080, 30 frames a second, into an H.264 movie through ScreenRecorder,
// on the X server in $DISPLAY (bench/capture.sh starts a private one). Prints the CPU time per
// frame (whole process, and the capture thread alone) and the frames dropped against the
// frames the rate asks for; the script compares with the ffmpeg command's x11grab.
//   bench_capture <seconds> <output.mov>
#include "capture/ScreenRecorder.h"

#include "../common/BenchTiming.h"

#include <QCoreApplication>
#include <QProcess>

#include <sys/resource.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

namespace {

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int framesIn(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                            QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(120000);
    return probe.readAllStandardOutput().trimmed().toInt();
}

// Gives the root window a photo-like background, so that frames are not trivially flat.
bool paintRoot()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const QImage picture = bench::photo(width, height, 3).convertToFormat(QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen->root_depth, pixmap, screen->root, uint16_t(width), uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    constexpr int kRows = 30; // requests stay below the core protocol's size limit
    for (int y = 0; y < height; y += kRows) {
        const int rows = std::min(kRows, height - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width), uint16_t(rows), 0, int16_t(y), 0,
                      screen->root_depth, uint32_t(width * 4 * rows), picture.constScanLine(y));
    }
    xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // Kept open: the server would reset the root when its last client leaves.
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_capture <seconds> <output.mov>\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (!paintRoot()) {
        std::fprintf(stderr, "bench_capture: no X server in DISPLAY\n");
        return 1;
    }
    ScreenRecorder recorder;
    recorder.setFramerate(30);
    const double before = processCpuMs();
    if (!recorder.startWithOutputPath(output + QStringLiteral(".h264"), QRectF(0, 0, 1920, 1080), 1.0f)) {
        std::fprintf(stderr, "bench_capture: cannot record the display (is DISPLAY a 1920x1080 X server?)\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    if (!recorder.stop()) {
        std::fprintf(stderr, "bench_capture: the movie was not written\n");
        return 1;
    }
    const double cpu = processCpuMs() - before;
    const GerneralScreenRecorder::Statistics stats = recorder.screenRecorder()->statistics();
    const int frames = framesIn(output);
    const int expected = int(seconds * 30 + 0.5);
    std::printf("korvane: %d frames of %d (%d dropped), CPU %.2f ms/frame (capture thread %.2f ms/frame), "
                "encoder behind %lld times\n",
                frames, expected, std::max(0, expected - frames), frames ? cpu / frames : 0.0,
                stats.frames ? stats.captureCpuMs / double(stats.frames) : 0.0, static_cast<long long>(stats.queueFull));
    std::printf("KORVANE_CPU_PER_FRAME %.3f\nKORVANE_FRAMES %d\n", frames ? cpu / frames : 0.0, frames);
    return 0;
}
