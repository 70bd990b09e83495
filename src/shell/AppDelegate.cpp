/*
 * Brings up the program's windows and carries requests between them. Once startup reports Ready,
 * makeWindows creates the main controller, the preferences dialog and the WebSendCtr window, and
 * both menu bars send their commands as strings to runCommand, which looks up the handler. The
 * main window and the WebSendCtr window take turns on the screen. Help commands share one path
 * that opens a local document or explains in an alert why it did not.
 */
#include "shell/AppDelegate.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileOps.h"
#include "platform/foundation/LogFile.h"
#include "platform/ui/AlertService.h"
#include "shell/ExportController.h"
#include "shell/WebSendCtr.h"
#include "timeline/model/ProjectGlobals.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>

#include <map>

namespace {

// Puts a menu bar at the top of a window whose controls are placed by hand: they move down by
// the bar's height and the window grows by it.
void attachMenuBar(QWidget *window, QMenuBar *bar)
{
    const int height = bar->sizeHint().height();
    // Direct children only: widgets nested deeper move with their parents, and moving them too
    // would shift them twice.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != bar)
            child->move(child->x(), child->y() + height);
    bar->setGeometry(0, 0, window->width(), height);
    bar->show();
    window->resize(window->width(), window->height() + height);
}

} // namespace

AppDelegate::AppDelegate(MainWndController::Options mainOptions)
    : mainOptions_(std::move(mainOptions)),
      urlOpener_([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    menu_ = std::make_unique<AppMenu>([this](const QString &command) { runCommand(command); });
}

AppDelegate::~AppDelegate()
{
    // The WebSendCtr window was made without a parent, so it has to be deleted here. Both windows
    // go before the main controller, whose window the preferences were built on; if startup
    // stopped early the pointers are null and delete does nothing.
    delete webSendCtr_.data();
    delete preferenceWndController_.data();
    mainWndController_.reset();
}

AppStartup::Status AppDelegate::applicationDidFinishLaunching(QString *error)
{
    const AppStartup::Status status = AppStartup::applicationDidFinishLaunching(error);
    // Any other status ends the launch here, with no log file and no windows.
    if (status != AppStartup::Status::Ready)
        return status;
    // This instance holds the lock: the log beside the private temporary folder is its own.
    kv::installLogFile(QFileInfo(kv::appTempDir()).absolutePath() + QStringLiteral("/korvane.log"));
    makeWindows();
    mainWndController_->installSaveOnExit();
    return status;
}

void AppDelegate::makeWindows()
{
    // A repeated call keeps the existing windows. The main controller is made first because the
    // preferences need its data folder and window, and the menu bar its window.
    if (mainWndController_)
        return;
    mainWndController_ = MainWndController::withEditorTracks(mainOptions_);
    QWidget *main = mainWndController_->window();
    mainWndController_->setMenuBar(menu_->makeMenuBar(main));
    preferenceWndController_ = new PreferenceWndController(mainWndController_->dataFolder(), main);
    preferenceWndController_->setDelegate(this);
    webSendCtr_ = new WebSendCtr;
    webSendCtr_->setQuitHandler([this] { quitApp(); });
    // Each window gets a menu bar of its own; this window's controls are placed by hand, so they
    // are moved to make room.
    attachMenuBar(webSendCtr_, menu_->makeMenuBar(webSendCtr_));
    mainWndController_->showWindow();
}

// --- menu commands ------------------------------------------------------------------------------

void AppDelegate::runCommand(const QString &command)
{
    MainWndController *main = mainWndController_.get();
    if (!main)
        return;
    // The table is rebuilt on each call, so its lambdas can hold the plain main pointer. Keys must
    // match the command exactly, colon included; an unknown command finds nothing and is ignored.
    const std::map<QString, std::function<void()>> commands = {
        {QStringLiteral("createNewProject:"), [main] { main->createProject(); }},
        {QStringLiteral("saveTheProject:"), [main] { main->saveTheProject(); }},
        {QStringLiteral("exportToDVD:"), [main] { main->exportTo(0); }},
        {QStringLiteral("exportToiTunes:"), [main] { main->exportTo(1); }},
        {QStringLiteral("exportToMovie:"), [main] { main->exportTo(2); }},
        {QStringLiteral("exportToFacebook:"), [main] { main->exportTo(3); }},
        {QStringLiteral("exportToYouTube:"), [main] { main->exportTo(4); }},
        {QStringLiteral("quitApp:"), [this] { quitApp(); }},
        {QStringLiteral("openPreferencesWnd:"), [this] { openPreferencesWnd(); }},
        {QStringLiteral("showPhotoSlideshowWnd:"), [this] { showPhotoSlideshowWnd(); }},
        {QStringLiteral("showWebSentWnd:"), [this] { showWebSentWnd(); }},
        {QStringLiteral("openSlideshowHelpURL:"), [this] { openSlideshowHelpURL(); }},
        {QStringLiteral("openTextAndAudioHelpURL:"), [this] { openTextAndAudioHelpURL(); }},
        {QStringLiteral("openProjectAndExportHelpURL:"), [this] { openProjectAndExportHelpURL(); }},
        {QStringLiteral("openSupportURL:"), [this] { openSupportURL(); }},
    };
    const auto found = commands.find(command);
    if (found != commands.end())
        found->second();
}

void AppDelegate::showPhotoSlideshowWnd()
{
    if (webSendCtr_)
        webSendCtr_->hide();
    mainWndController_->showWindow();
}

bool AppDelegate::showWebSentWnd()
{
    if (webSendCtr_ && webSendCtr_->isVisible()) {
        webSendCtr_->raise();
        return true;
    }
    QWidget *main = mainWndController_->window();
    // The main window can refuse: windowWillClose is asked before anything is hidden, and false
    // leaves it on the screen. A main window that is already hidden is not asked.
    if (main->isVisible() && !mainWndController_->windowWillClose())
        return false;
    main->hide();
    webSendCtr_->show();
    webSendCtr_->raise();
    webSendCtr_->activateWindow();
    return true;
}

void AppDelegate::openPreferencesWnd()
{
    if (!preferenceWndController_)
        return;
    // The same dialog is reused each time, so its auto crop mode is initialised again before
    // exec(), which returns once the dialog closes.
    preferenceWndController_->initAutoCropMode();
    preferenceWndController_->exec();
}

void AppDelegate::quitApp()
{
    mainWndController_->quitApp();
}

QString AppDelegate::helpPagePath(HelpPage page)
{
    const QDir folder(kv::documentationDir());
    switch (page) {
    case HelpPage::Slideshows:
        return folder.filePath(QStringLiteral("docs/photo-track.md"));
    case HelpPage::TextAndAudio:
        return folder.filePath(QStringLiteral("docs/timeline-tracks.md"));
    case HelpPage::ProjectsAndExport:
        return folder.filePath(QStringLiteral("README.md"));
    case HelpPage::Support:
        // A folder, unlike the others; the exists() test in openHelpPage accepts both.
        return folder.filePath(QStringLiteral("docs"));
    }
    return {};
}

void AppDelegate::openHelpPage(HelpPage page)
{
    const QString path = helpPagePath(page);
    // The order of the tests matters: the opener is called only for an existing path, and a
    // missing path, an empty opener or a refused open leads to the alert. The second exists()
    // below picks the wording.
    if (QFileInfo::exists(path) && urlOpener_ && urlOpener_(QUrl::fromLocalFile(path)))
        return;
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("The help page cannot be opened.");
    alert.informativeText = QFileInfo::exists(path)
                                ? QStringLiteral("No program of the desktop opened %1.").arg(path)
                                : QStringLiteral("%1 is not installed.").arg(path);
    kv::AlertService::current()->runModal(alert, mainWndController_ ? mainWndController_->window() : nullptr);
}

void AppDelegate::openSlideshowHelpURL()
{
    openHelpPage(HelpPage::Slideshows);
}

void AppDelegate::openTextAndAudioHelpURL()
{
    openHelpPage(HelpPage::TextAndAudio);
}

void AppDelegate::openProjectAndExportHelpURL()
{
    openHelpPage(HelpPage::ProjectsAndExport);
}

void AppDelegate::openSupportURL()
{
    openHelpPage(HelpPage::Support);
}

// --- requests from other parts -----------------------------------------------------------------

void AppDelegate::reflushPhotoKeepSourceRate(bool keepSourceRate)
{
    if (mainWndController_)
        mainWndController_->reflushPhotoKeepSourceRate(keepSourceRate);
}

QWidget *AppDelegate::exportProgressWnd()
{
    // Either link may be missing: without a main controller or an exporter the result is null, so
    // callers must check it.
    ExportController *exporter = mainWndController_ ? mainWndController_->exportController() : nullptr;
    return exporter ? exporter->progressWndController() : nullptr;
}
