// End-to-end driver of the main window: runs the program's real start-up and window on the
// display it is given and walks one road through it, then prints what it saw as JSON lines.
//
//   mainwnd-e2e create <photo>... -- <song>   new project, import, play 2 s, save, quit
//   mainwnd-e2e reopen                         start again, report the open project, quit
//
// Reports: {"step": ..., ...} per line on stdout; exit 0 when every step ran.
#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "platform/picture/RasterBoundary.h"
#include "platform/ui/OpenPanelService.h"
#include "shell/AppStartup.h"
#include "shell/ImportProgressWndController.h"
#include "shell/MainWndController.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/PlayShowView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QEventLoop>
#include <QWindow>
#include <QTimer>

#include <cstdio>

namespace {

class ScriptedOpenPanel : public kv::ui::OpenPanelService
{
public:
    QStringList runModal(const kv::ui::OpenPanelRequest &, QWidget *) override { return answers.isEmpty() ? QStringList() : answers.takeFirst(); }
    QList<QStringList> answers;
};

void report(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Serves events for the given time.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        pause(20);
    return condition();
}

// A cheap fingerprint of the preview's current frame.
QByteArray previewPixels(MainWndController &window)
{
    const kv::Picture frame = window.playShowView()->imageShow();
    if (frame.isNull())
        return {};
    const QImage image = kv::qimageFromPicture(frame, kv::PixelRect{0, 0, 160, 90});
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
}

QJsonObject projectState(MainWndController &window, EditorTracks &tracks)
{
    QJsonObject state;
    state["project"] = window.projectStore()->currentProjectPath();
    state["slots"] = tracks.photo->controller().slotCount();
    state["length"] = double(window.getVideoLength());
    state["music"] = int(tracks.music->controller().musicItems().size());
    return state;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane Studio"));
    QApplication::setOrganizationDomain(QStringLiteral("korvane.org"));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    QString error;
    if (AppStartup::applicationDidFinishLaunching(&error) != AppStartup::Status::Ready) {
        report({{"step", "start"}, {"error", error}});
        return 1;
    }
    ScriptedOpenPanel panel;
    kv::ui::OpenPanelService::setCurrent(&panel);
    auto window = MainWndController::withEditorTracks();
    EditorTracks *tracks = window->editorTracks();
    window->installSaveOnExit();
    QElapsedTimer shown;
    shown.start();
    window->showWindow();
    const bool exposed = waitFor([&] { return window->window()->windowHandle() && window->window()->windowHandle()->isExposed(); }, 10000);
    report({{"step", "shown"}, {"ms", double(shown.elapsed())}, {"title", window->windowTitleShown()}, {"exposed", exposed}});

    if (args[0] == QLatin1String("create")) {
        const int split = int(args.indexOf(QStringLiteral("--")));
        const QStringList media = args.mid(1, split - 1), songs = args.mid(split + 1);
        window->createProject();
        pause(1100); // the store ignores a second create within 1 s
        window->createProject();
        panel.answers = {media, songs};
        window->importPhotoAndVideo();
        const bool imported = waitFor([&] { return tracks->photo->controller().slotCount() == media.size() &&
                                                   !window->importProgress()->isStartProgress(); },
                                      60000);
        window->importAudioItem();
        pause(500);
        QJsonObject state = projectState(*window, *tracks);
        state["step"] = "imported";
        state["ok"] = imported;
        report(state);

        const QByteArray before = previewPixels(*window);
        window->playMovie();
        pause(1000);
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        pactl.waitForFinished(5000);
        const QByteArray listed = pactl.readAllStandardOutput().trimmed();
        const int streams = listed.isEmpty() ? 0 : int(listed.count('\n')) + 1;
        pause(1000);
        const bool played = window->isPlaying();
        window->stopPlay();
        const QByteArray after = previewPixels(*window);
        report({{"step", "played"}, {"playing", played}, {"time", double(window->playControl().playTime())},
                {"previewChanged", !after.isEmpty() && after != before}, {"sinkInputs", streams}});
        window->saveProject();
        report({{"step", "saved"}, {"edited", window->isDocumentEdited()}});
    } else {
        QJsonObject state = projectState(*window, *tracks);
        state["step"] = "reopened";
        report(state);
    }
    QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
    const int status = app.exec();
    report({{"step", "quit"}});
    kv::ui::OpenPanelService::setCurrent(nullptr);
    return status;
}
