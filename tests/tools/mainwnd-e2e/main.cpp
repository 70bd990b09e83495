// End-to-end driver of the main window: runs the program's real start-up and window on the
// display it is given and walks one road through it, then prints what it saw as JSON lines.
//
//   mainwnd-e2e create <photo>... -- <song>   new project, import, play 2 s, save, quit
//   mainwnd-e2e reopen                         start again, report the open project, quit
//   mainwnd-e2e export <folder> <steps> <photo>... -- <song>
//       new project, import, drop the "Wipe" transition tile on the second slot, add a title,
//       choose 640*360, then through the export popover and the export window the steps in
//       order (a comma-separated list): "cancel" a movie export cancelled midway, "movie" a
//       movie at 25 fps, "canceldvd" a DVD export cancelled while the disc is made, "dvd" a DVD
//       ISO with a menu, each into <folder>; "cancelburn" a burn to the drive listed for
//       <folder>/cancelled.img cancelled while it burns, "burn" a burn with a menu to the drive
//       listed for <folder>/disc.img (a file holding data there is emptied, as a blank disc
//       inserted, once the window has shown its state); quit. The drives are the program's own
//       list: pseudo-drives come from $KORVANE_DISC_DEVICES.
//
// Reports: {"step": ..., ...} per line on stdout; exit 0 when every step ran.
#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDMenu.h"
#include "editor/PhotoTemplateView.h"
#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "editor/TextLineViewController.h"
#include "export/BurnDVDWorkflow.h"
#include "inspector/QuartzPreviewController.h"
#include "inspector/QuartzPreviewView.h"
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
#include "timeline/model/TemplateDragPayload.h"

#include "support/DropEvents.h"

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
#include <QMimeData>
#include <QScreen>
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
    // Called on every look at the running export while its progress window is up.
    std::function<void(ExportController &, QJsonObject &)> whileRunning;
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
            if (whileRunning)
                whileRunning(*exports, seen);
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

// The DVD's name and a menu with the second template of the strip.
void nameAndMenu(ExportWndController &settings, QJsonObject &seen)
{
    settings.controls().edtDVDName_->setText(QStringLiteral("Holiday"));
    settings.controls().btnAddMenu_->setChecked(true);
    settings.chooseHaveDVDMenu();
    const QList<SingleMenuView *> tiles = settings.tiles();
    if (tiles.size() > 1)
        tiles[1]->chooseTheItem();
    const auto menu = settings.chooseDVDMenu_();
    seen["menu"] = menu ? menu->name() : QString();
}

// The DVD settings: the name, an ISO image in the folder (through the folder panel), a menu.
std::function<void(ExportWndController &, QJsonObject &)> dvdSettings(ScriptedOpenPanel &panel, const QString &folder)
{
    return [&panel, folder](ExportWndController &settings, QJsonObject &seen) {
        nameAndMenu(settings, seen);
        settings.controls().popBurnType_->setCurrentIndex(3); // ISO image
        settings.burnTypeChanged();
        panel.answers = {{folder}};
        settings.changeDVDOuputDir();
        seen["iso"] = settings.saveDVDPath_();
    };
}

// The export window's burn line as the user sees it: its text and whether Export can be pressed.
QJsonObject burnLine(ExportWndController &settings)
{
    return {{"status", settings.controls().lblBurnStart_->text()}, {"canExport", settings.controls().btnShare_->isEnabled()}};
}

// The burn settings: the name, a menu, a burn to the drive of the pop-up whose name ends with
// `drive`. A drive file holding data is emptied once the window has shown its state (a blank
// disc put in); the window learns of it through its device notices. Reports the drives listed
// and each state of the burn line.
std::function<void(ExportWndController &, QJsonObject &)> burnSettings(const QString &drive)
{
    return [drive](ExportWndController &settings, QJsonObject &seen) {
        const auto &ui = settings.controls();
        nameAndMenu(settings, seen);
        ui.popBurnType_->setCurrentIndex(0); // a disc
        settings.burnTypeChanged();
        QStringList listed;
        int chosen = -1;
        for (int i = 0; i < ui.popDeviceName_->count(); ++i) {
            listed << ui.popDeviceName_->itemText(i);
            if (listed.last().endsWith(drive))
                chosen = i;
        }
        seen["drives"] = jsonList(listed);
        if (chosen < 0)
            return;
        ui.popDeviceName_->setCurrentIndex(chosen);
        settings.dvdDeviceChanged();
        QJsonArray states{burnLine(settings)};
        if (QFileInfo(drive).size() > 0 && QFile(drive).resize(0)) {
            const QString before = ui.lblBurnStart_->text();
            waitFor([&] { return ui.lblBurnStart_->text() != before; }, 6000);
            states.append(burnLine(settings));
        }
        seen["burnLine"] = states;
    };
}

// The running DVD export is at its burn step.
bool atBurnStep(ExportController &exports)
{
    const auto flow = exports.dvdWorkflow();
    const auto step = flow ? flow->work() : nullptr;
    return step && step->action();
}

// While the burn step runs: the burner's states in order, the bar's values, and one picture of
// the progress window (into `shot`) once the bar has moved in the burn step.
std::function<void(ExportController &, QJsonObject &)> watchBurn(const QString &shot)
{
    return [shot](ExportController &exports, QJsonObject &seen) {
        if (!atBurnStep(exports))
            return;
        const std::shared_ptr<DVDBurn> burner = exports.exportWndController()->dVDBurn_();
        const QString state = burner->burnStatus().value(QStringLiteral("State")).toString();
        QJsonArray states = seen["burnStates"].toArray(), bar = seen["burnBar"].toArray();
        if (!state.isEmpty() && (states.isEmpty() || states.last().toString() != state))
            states.append(state);
        if (bar.isEmpty() || bar.last().toDouble() != exports.currentProgress())
            bar.append(exports.currentProgress());
        seen["burnStates"] = states;
        seen["burnBar"] = bar;
        ProgressWndController *progress = exports.progressWndController();
        if (!shot.isEmpty() && !seen.contains("shot") && bar.size() > 1) {
            const QPixmap picture = progress->screen()->grabWindow(progress->winId());
            seen["shot"] = picture.save(shot) ? shot : QString();
        }
    };
}

// Drops the transition tile titled `title` of the window's template browser on the slot, as a
// drag from the browser delivers it; reports whether the slot took it and when it plays.
QJsonObject dropTransition(MainWndController &window, EditorTracks &tracks, int slot, const QString &title)
{
    QuartzPreviewController *browser = window.vCtrlQuartzPreviewController();
    PhotoLineViewController &photo = tracks.photo->controller();
    QJsonObject seen{{"transition", title}, {"dropped", false}};
    QuartzPreviewView *tile = nullptr;
    for (QuartzPreviewView *candidate : browser->tilesOfType(3))
        if (QFileInfo(candidate->strTitle()).completeBaseName() == title) // "Wipe.qtz"
            tile = candidate;
    if (!tile || slot >= photo.slots().size())
        return seen;
    QMimeData mime;
    mime.setData(QString::fromLatin1(TemplateDragPayload::kMimeType), browser->getQuartzInformationOf(tile));
    const bool taken = kvtest::dropOn(photo.slots().at(slot), mime);
    pause(300);
    seen["dropped"] = taken && photo.slots().at(slot)->photoPlayData()->isEqualTransitionWith(tile->strTitle());
    // A slot begins with its transition, after the slots before it.
    const PhotoTrackTimeAxis axis = photo.axis();
    const QList<SlotGeometry> &geometry = axis.slots();
    double start = 0;
    for (int i = 0; i < slot && i < geometry.size(); ++i)
        start += geometry[i].slideDuration;
    seen["transitionStart"] = start;
    seen["transitionLength"] = slot < geometry.size() ? double(geometry[slot].transDuration) : 0.0;
    return seen;
}

// The export scenario: the steps (a cancelled movie, a movie, a DVD image) in their order, each
// reported under its name.
void exportScenario(MainWndController &window, EditorTracks &tracks, ScriptedOpenPanel &panel, const QString &folder,
                    const QStringList &steps)
{
    QJsonObject project = dropTransition(window, tracks, 1, QStringLiteral("Wipe"));
    window.addText(); // a title at the play-head
    const int sizeItem = int(window.exportSizePopUp().titles().indexOf(QStringLiteral("640*360")));
    window.chooseExportSize(sizeItem);
    pause(300);
    project["step"] = "project";
    project["titles"] = int(tracks.text->controller().textItems().size());
    project["size"] = ExportSizePopUp::titleOfSize(g_exportSize.get());
    project["length"] = double(window.getVideoLength());
    report(project);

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
        } else if (step == QLatin1String("burn") || step == QLatin1String("cancelburn")) {
            const bool cancel = step == QLatin1String("cancelburn");
            const QString drive = QDir(folder).filePath(cancel ? QStringLiteral("cancelled.img") : QStringLiteral("disc.img"));
            road.setUp = burnSettings(drive);
            road.whileRunning = watchBurn(cancel ? QString() : QDir(folder).filePath(QStringLiteral("burning.png")));
            if (cancel) {
                // Once the burner writes to the drive.
                road.cancelWhen = [](ExportController &exports) {
                    return atBurnStep(exports) && exports.exportWndController()->dVDBurn_()->burnStatus().value(
                                                      QStringLiteral("State")) == QLatin1String("trackWrite");
                };
                road.settleTemp = true;
            }
            QJsonObject seen = road.run(QStringLiteral("DVD"));
            seen["step"] = step;
            seen["drive"] = drive;
            const ExportController *exports = window.exportController();
            seen["burnSuccess"] = exports && exports->dvdWorkflow() && exports->dvdWorkflow()->burnSuccess();
            if (cancel) {
                window.playMovie();
                pause(500);
                seen["playsAfter"] = window.isPlaying();
                window.stopPlay();
            }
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
