// End-to-end driver of the main window: runs the program's real start-up and window on the
// display it is given and walks one road through it, then prints what it saw as JSON lines.
//
//   mainwnd-e2e create <photo>... -- <song>   new project, import, play 2 s, save, quit
//   mainwnd-e2e reopen                         start again, report the open project, quit
//   mainwnd-e2e export <folder> <steps> <photo>... -- <song>
//       new project, import, add a title, choose 640*360, then through the export popover and
//       the export window the steps in order (a comma-separated list): "cancel" a movie export
//       cancelled midway, "movie" a movie at 25 fps, "canceldvd" a DVD export cancelled while
//       the disc is made, "dvd" a DVD ISO with a menu, each into <folder>; quit
//
// Reports: {"step": ..., ...} per line on stdout; exit 0 when every step ran.
#include "dvdmake/DVDMenu.h"
#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "editor/TextLineViewController.h"
#include "platform/picture/RasterBoundary.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/OpenPanelService.h"
#include "platform/ui/Popover.h"
#include "shell/AppStartup.h"
#include "shell/ExportController.h"
#include "shell/ExportMenuViewController.h"
#include "shell/ExportWndController.h"
#include "shell/ImportProgressWndController.h"
#include "shell/MainWndController.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/PlayShowView.h"
#include "shell/ProgressWndController.h"
#include "shell/SingleMenuView.h"
#include "timeline/model/ProjectGlobals.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

// Answers every alert with its default button and keeps its texts for the report.
class RecordingAlerts : public kv::AlertService
{
public:
    int runModal(const kv::AlertRequest &alert, QWidget *) override
    {
        texts << alert.messageText + QStringLiteral(": ") + alert.informativeText;
        return kv::AlertDefaultReturn;
    }
    QStringList texts;
};

// The finishing steps of the movie destinations, recorded instead of opening a file manager.
class RecordingDestinations : public ExportDestinations
{
public:
    void openWithPlayer(const QString &path) override { done << QStringLiteral("play ") + path; }
    void reveal(const QString &path) override { done << QStringLiteral("reveal ") + path; }
    void openUrl(const QString &url) override { done << QStringLiteral("open ") + url; }
    QStringList done;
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

// A new project (created twice: the first one after start-up may be the restored one) with the
// media on the photo track and the songs on the music track; reports "imported".
bool makeProject(MainWndController &window, EditorTracks &tracks, ScriptedOpenPanel &panel, const QStringList &media,
                 const QStringList &songs)
{
    window.createProject();
    pause(1100); // the store ignores a second create within 1 s
    window.createProject();
    panel.answers = {media, songs};
    window.importPhotoAndVideo();
    const bool imported = waitFor([&] { return tracks.photo->controller().slotCount() == media.size() &&
                                               !window.importProgress()->isStartProgress(); },
                                  60000);
    window.importAudioItem();
    pause(500);
    QJsonObject state = projectState(window, tracks);
    state["step"] = "imported";
    state["ok"] = imported;
    report(state);
    return imported;
}

QJsonArray jsonList(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The files below the folder, hidden ones included (folders themselves are not listed).
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// One export the way a user makes it: the Export button, the popover's row whose title starts
// with `row`, `setUp` on the export window once its modal run shows it, then its Export button,
// which runs the progress window until the export ends (or `cancelWhen` says to press Cancel).
// Returns what was seen along the way.
class WindowExport
{
public:
    WindowExport(MainWndController &window, RecordingAlerts &alerts) : window_(window), alerts_(alerts) {}

    std::function<void(ExportWndController &, QJsonObject &)> setUp;
    std::function<bool(ExportController &)> cancelWhen;
    // After a cancel, wait (up to 3 s) for the workers to remove their temporary files.
    bool settleTemp = false;

    QJsonObject run(const QString &row)
    {
        QJsonObject seen;
        alerts_.texts.clear();
        destinations_.done.clear();
        const QStringList tempBefore = filesBelow(g_TempPath.get());
        seen["length"] = double(window_.getVideoLength());
        QElapsedTimer clock;
        clock.start();
        window_.exportMovie(); // the Export button
        ExportController *exports = window_.exportController();
        if (!exports) {
            seen["error"] = QStringLiteral("no export controller");
            return seen;
        }
        exports->setDestinations(&destinations_);
        exports->setPollInterval(200);
        seen["popover"] = exports->popover() && exports->popover()->isVisible();
        SingleExportItemView *chosen = nullptr;
        for (SingleExportItemView *item : exports->menuController()->rows())
            if (item->title().startsWith(row))
                chosen = item;
        if (!chosen) {
            seen["error"] = QStringLiteral("no row ") + row;
            return seen;
        }

        QObject scope; // ends the timers below however the row's call returns
        bool progressSeen = false, cancelPressed = false;
        double cancelledAt = -1;
        auto *watch = new QTimer(&scope);
        QObject::connect(watch, &QTimer::timeout, &scope, [&] {
            ProgressWndController *progress = exports->progressWndController();
            if (!exports->isExporting() || !progress->isVisible())
                return;
            progressSeen = true;
            if (!cancelPressed && cancelWhen && cancelWhen(*exports)) {
                cancelPressed = true;
                cancelledAt = exports->currentProgress();
                progress->cancelButton()->click();
            } else if (clock.elapsed() > 120000) {
                exports->cancelExport(); // never wait forever
            }
        });
        watch->start(50);
        QTimer::singleShot(300, &scope, [&] {
            ExportWndController *settings = exports->exportWndController();
            seen["settingsShown"] = settings->isVisible();
            seen["settingsMode"] = settings->shareType_();
            if (setUp)
                setUp(*settings, seen);
            settings->controls().btnShare_->click(); // runs the whole export
            if (settings->isVisible()) {
                seen["refused"] = true;
                settings->cancel();
            }
        });
        chosen->choose(); // runs the export window modally, then closes the popover
        watch->stop();

        seen["ms"] = double(clock.elapsed());
        seen["progressShown"] = progressSeen;
        seen["cancelledAt"] = cancelledAt;
        seen["progress"] = exports->currentProgress();
        seen["cancelled"] = exports->wasCancelled();
        seen["error"] = exports->errorString();
        seen["alerts"] = jsonList(alerts_.texts);
        seen["destinations"] = jsonList(destinations_.done);
        seen["path"] = exports->exportWndController()->exportVideoPath();
        // Afterwards: nothing runs, no window of the export stays up.
        seen["exporting"] = exports->isExporting();
        seen["polling"] = exports->isPolling() || exports->progressWndController()->isTimerRunning();
        seen["windowsUp"] = exports->progressWndController()->isVisible() ||
                            exports->exportWndController()->isVisible() || exports->popover()->isVisible();
        // New temporary files; a cancelled export's workers get a moment to clean up.
        const auto tempLeft = [&] {
            QStringList files = filesBelow(g_TempPath.get());
            for (const QString &file : tempBefore)
                files.removeAll(file);
            return files;
        };
        if (settleTemp && exports->wasCancelled())
            waitFor([&] { return tempLeft().isEmpty(); }, 3000);
        seen["tempFilesLeft"] = jsonList(tempLeft());
        exports->setDestinations(nullptr);
        return seen;
    }

private:
    MainWndController &window_;
    RecordingAlerts &alerts_;
    RecordingDestinations destinations_;
};

// Chooses the frame rate title on the export window's pop-up.
void chooseFrameRate(ExportWndController &settings, const QString &rate)
{
    settings.controls().popFrameRate_->setCurrentIndex(settings.controls().popFrameRate_->findText(rate));
}

// The movie settings: the name, the folder through the folder panel, 25 fps.
std::function<void(ExportWndController &, QJsonObject &)> movieSettings(ScriptedOpenPanel &panel, const QString &folder,
                                                                      const QString &name)
{
    return [&panel, folder, name](ExportWndController &settings, QJsonObject &seen) {
        settings.controls().edtVideoName_->setText(name);
        panel.answers = {{folder}};
        settings.changePath();
        chooseFrameRate(settings, QStringLiteral("25"));
        seen["frameRate"] = double(settings.frameRate_());
        seen["resolution"] = settings.controls().lblResolution_->text();
    };
}

// The DVD settings: the name, an ISO image in the folder (through the folder panel), a menu with
// the second template of the strip.
std::function<void(ExportWndController &, QJsonObject &)> dvdSettings(ScriptedOpenPanel &panel, const QString &folder)
{
    return [&panel, folder](ExportWndController &settings, QJsonObject &seen) {
        settings.controls().edtDVDName_->setText(QStringLiteral("Holiday"));
        settings.controls().popBurnType_->setCurrentIndex(3); // ISO image
        settings.burnTypeChanged();
        panel.answers = {{folder}};
        settings.changeDVDOuputDir();
        settings.controls().btnAddMenu_->setChecked(true);
        settings.chooseHaveDVDMenu();
        const QList<SingleMenuView *> tiles = settings.tiles();
        if (tiles.size() > 1)
            tiles[1]->chooseTheItem();
        const auto menu = settings.chooseDVDMenu_();
        seen["menu"] = menu ? menu->name() : QString();
        seen["iso"] = settings.saveDVDPath_();
    };
}

// The export scenario: the steps (a cancelled movie, a movie, a DVD image) in their order, each
// reported under its name.
void exportScenario(MainWndController &window, EditorTracks &tracks, ScriptedOpenPanel &panel, const QString &folder,
                    const QStringList &steps)
{
    window.addText(); // a title at the play-head
    const int sizeItem = int(window.exportSizePopUp().titles().indexOf(QStringLiteral("640*360")));
    window.chooseExportSize(sizeItem);
    pause(300);
    report({{"step", "project"}, {"titles", int(tracks.text->controller().textItems().size())},
            {"size", ExportSizePopUp::titleOfSize(g_exportSize.get())}, {"length", double(window.getVideoLength())}});

    RecordingAlerts alerts;
    kv::AlertService::setCurrent(&alerts);
    // An export cancelled from the progress window once the bar reaches `at`, into a folder of
    // its own that must stay empty.
    const auto cancelled = [&](WindowExport &road, const QString &row, const QString &name, double at) {
        const QString own = QDir(folder).filePath(name);
        QDir().mkpath(own);
        road.setUp = row == QLatin1String("DVD") ? dvdSettings(panel, own) : movieSettings(panel, own, QStringLiteral("Trip"));
        road.cancelWhen = [at](ExportController &exports) { return exports.currentProgress() >= at; };
        QJsonObject seen = road.run(row);
        waitFor([&] { return entriesOf(own).isEmpty(); }, 3000);
        seen["folderLeft"] = jsonList(entriesOf(own));
        seen["step"] = name;
        return seen;
    };
    for (const QString &step : steps) {
        WindowExport road(window, alerts);
        if (step == QLatin1String("cancel")) {
            road.settleTemp = true;
            QJsonObject seen = cancelled(road, QStringLiteral("Movie"), QStringLiteral("cancelled"), 0.15);
            // The main window still plays.
            window.playMovie();
            pause(500);
            seen["playsAfter"] = window.isPlaying();
            window.stopPlay();
            report(seen);
        } else if (step == QLatin1String("canceldvd")) {
            // Past the movie (the first half of the bar), while the disc is made.
            report(cancelled(road, QStringLiteral("DVD"), QStringLiteral("cancelleddvd"), 0.6));
        } else if (step == QLatin1String("movie")) {
            road.setUp = movieSettings(panel, folder, QStringLiteral("Trip"));
            QJsonObject seen = road.run(QStringLiteral("Movie"));
            seen["step"] = "movie";
            report(seen);
        } else if (step == QLatin1String("dvd")) {
            road.setUp = dvdSettings(panel, folder);
            QJsonObject seen = road.run(QStringLiteral("DVD"));
            seen["step"] = "dvd";
            report(seen);
        }
    }
    kv::AlertService::setCurrent(nullptr);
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

    if (args[0] == QLatin1String("create") || args[0] == QLatin1String("export")) {
        const int first = args[0] == QLatin1String("export") ? 3 : 1;
        const int split = int(args.indexOf(QStringLiteral("--")));
        const QStringList media = args.mid(first, split - first), songs = args.mid(split + 1);
        makeProject(*window, *tracks, panel, media, songs);
    }
    if (args[0] == QLatin1String("export")) {
        exportScenario(*window, *tracks, panel, args.value(1), args.value(2).split(QLatin1Char(',')));
    } else if (args[0] == QLatin1String("create")) {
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
