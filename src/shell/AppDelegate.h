// The application's delegate: start-up (the process state and folders of AppStartup), the three
// window controllers that live for the whole run (preferences, main window, photo sharing), the
// application menu over both windows and its commands, and the requests other parts make of
// the application.
//
// The main window and the photo-sharing window are shown one at a time: switching to the
// sharing window first runs the main window's will-close handling (stop, save; a failed save
// the user chose to stay with keeps the main window), switching back hides the sharing window.
// Quitting (menu, either window's close button, SIGTERM) saves first and asks when that fails.
//
// Main thread only.
#pragma once

#include "shell/AppMenu.h"
#include "shell/AppStartup.h"
#include "shell/MainWndController.h"
#include "shell/PreferenceWndController.h"
#include "shell/WebSendCtr.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QMenuBar;

class AppDelegate : public QObject, public PreferenceWndControllerDelegate
{
public:
    // Opens a local page with the desktop's viewer (QDesktopServices); tests record instead.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    explicit AppDelegate(MainWndController::Options mainOptions = {});
    ~AppDelegate() override;

    // The whole start-up of the program: AppStartup's (single-instance lock, temporary and
    // data folders, process state), then makeWindows().
    AppStartup::Status applicationDidFinishLaunching(QString *error);
    // The three controllers, the menu bars and the main window shown (start-up without the
    // process's own steps, for tests that keep their own folders).
    void makeWindows();

    // --- menu commands ---------------------------------------------------------------------
    // Runs the command of that name ("saveTheProject:", "quitApp:", …; AppMenu::layout()).
    void runCommand(const QString &command);
    void showPhotoSlideshowWnd();
    // False when the main window stayed (a failed save the user chose to stay with).
    bool showWebSentWnd();
    void openPreferencesWnd();
    void openSlideshowHelpURL();
    void openTextAndAudioHelpURL();
    void openProjectAndExportHelpURL();
    void openSupportURL();
    void quitApp();

    // The help pages: README.md and the notes of docs/ in the documentation folder.
    enum class HelpPage { Slideshows, TextAndAudio, ProjectsAndExport, Support };
    static QString helpPagePath(HelpPage page);

    // --- requests from other parts ---------------------------------------------------------
    void reflushPhotoKeepSourceRate(bool keepSourceRate) override;
    // The export progress window, over which the DVD burner's questions are shown.
    QWidget *exportProgressWnd();

    MainWndController *mainWndController() const { return mainWndController_.get(); }
    WebSendCtr *webSendCtr() const { return webSendCtr_; }
    PreferenceWndController *preferenceWndController() const { return preferenceWndController_; }
    AppMenu &menu() { return *menu_; }
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

private:
    void openHelpPage(HelpPage page);

    MainWndController::Options mainOptions_;
    std::unique_ptr<AppMenu> menu_;
    std::unique_ptr<MainWndController> mainWndController_;
    QPointer<PreferenceWndController> preferenceWndController_;
    QPointer<WebSendCtr> webSendCtr_;
    UrlOpener urlOpener_;
};
