// The application delegate and its menu: every command in its menu with the desktop's
// shortcuts, each command reaching what it names through the real windows, the switch to the
// photo-sharing window and back with its save, the help pages, and the main window's size on
// screens large and small.
#include "RealWindowTestSupport.h"

#include "editor/PhotoItemView.h"
#include "editor/PhotoTemplateView.h"
#include "editor/ZoomBackView.h"
#include "shell/AppDelegate.h"
#include "shell/AppMenu.h"
#include "shell/ExportWndController.h"
#include "shell/WebSendCtr.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

using namespace realwindow;

namespace {

// menu title / (submenu title /) item title -> shortcut, as the bar shows them.
QMap<QString, QString> menuItems(QMenuBar *bar)
{
    QMap<QString, QString> items;
    const std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &path) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString title = path + QLatin1Char('/') + action->text().remove(QLatin1Char('&'));
            if (action->menu())
                walk(action->menu(), title);
            else
                items.insert(title, action->shortcut().toString());
        }
    };
    for (QAction *top : bar->actions())
        walk(top->menu(), top->text().remove(QLatin1Char('&')));
    return items;
}

} // namespace

TEST(AppMenuTest, EveryCommandSitsInItsDesktopMenuWithItsShortcut)
{
    QWidget window;
    QStringList ran;
    AppMenu menu([&](const QString &command) { ran << command; });
    const QMap<QString, QString> items = menuItems(menu.makeMenuBar(&window));
    const QMap<QString, QString> expected = {
        {"File/New Project", "Ctrl+N"},
        {"File/Save", "Ctrl+S"},
        {"File/Export/DVD...", ""},
        {"File/Export/iTunes...", ""},
        {"File/Export/Movie...", "Ctrl+E"},
        {"File/Export/Facebook...", ""},
        {"File/Export/YouTube...", ""},
        {"File/Quit", "Ctrl+Q"},
        {"Edit/Preferences...", "Ctrl+,"},
        {"View/Slideshow Window", "Ctrl+1"},
        {"View/Photo Sharing Window", "Ctrl+2"},
        {"Help/Slideshows Help", "F1"},
        {"Help/Text and Audio Help", ""},
        {"Help/Projects and Export Help", ""},
        {"Help/Support", ""},
    };
    EXPECT_EQ(items, expected);
    // Each bar has actions of its own, every one running its command.
    QWidget other;
    QMenuBar *second = menu.makeMenuBar(&other);
    QAction *save = second->findChild<QAction *>("saveTheProject:");
    ASSERT_NE(save, nullptr);
    EXPECT_NE(save, menu.action("saveTheProject:"));
    save->trigger();
    menu.action("quitApp:")->trigger();
    EXPECT_EQ(ran, QStringList({"saveTheProject:", "quitApp:"}));
}

// 1350 x 770 (plus the bar) from 1400 x 800 up; below, as much as fits under the title bar; the
// middle bar's controls never overlap from 1000 points up.
TEST(MainWindowSizeTest, TheWindowFitsTheScreenItOpensOn)
{
    struct Case {
        QSize available, window;
    } cases[] = {
        {{1920, 1050}, {1350, 795}}, {{1400, 800}, {1350, 795}}, {{1400, 799}, {1350, 759}},
        {{1366, 738}, {1350, 698}},  {{1280, 690}, {1280, 650}}, {{1024, 600}, {1024, 560}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.available.width()).arg(c.available.height()).toStdString());
        EXPECT_EQ(MainWndController::windowSizeForScreen(c.available, 25), c.window);
    }
    for (int width : {1000, 1024, 1146, 1280, 1350, 1920}) {
        SCOPED_TRACE(width);
        const MainWndController::MidBarFrames frames = MainWndController::midBarFrames(width);
        QList<QRect> row(frames.buttons.begin(), frames.buttons.end());
        row << frames.templates << frames.zoom << frames.sizes << frames.exportButton;
        for (int i = 0; i + 1 < row.size(); ++i)
            EXPECT_LE(row[i].right(), row[i + 1].left()) << i;
        EXPECT_LE(row.last().right(), width);
        EXPECT_EQ(frames.zoom.size(), QSize(ZoomBackView::kWidth, ZoomBackView::kHeight)); // its picture's size
    }
}

class AppDelegateTest : public ::testing::Test, public RealWindowFixture
{
protected:
    void SetUp() override
    {
        qputenv("KORVANE_DOC_DIR", kvtest::sourceDir().toUtf8());
        MainWndController::Options options;
        options.dataFolder = dataFolder();
        options.mediaRoots = {dataFolder() + "/none", dataFolder() + "/none", dataFolder() + "/none"};
        options.renderController = RenderController::withResourcePath(play_test::templatesDir());
        int tick = 0;
        options.projectClock = [tick]() mutable { return QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(10 * ++tick); };
        app = std::make_unique<AppDelegate>(options);
        app->setUrlOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        app->makeWindows();
        main = app->mainWndController();
    }
    void TearDown() override
    {
        app.reset();
        qunsetenv("KORVANE_DOC_DIR");
    }
    void run(const char *command) { app->menu().action(command)->trigger(); }

    ScriptedAlerts alerts;
    std::unique_ptr<AppDelegate> app;
    MainWndController *main = nullptr;
    QStringList opened;
};

TEST_F(AppDelegateTest, BothWindowsCarryTheMenuAndItsCommandsReachTheWindows)
{
    ASSERT_NE(main->menuBar(), nullptr);
    EXPECT_TRUE(main->window()->isVisible());
    EXPECT_EQ(main->contentView()->y(), main->menuBar()->height()) << "the panes lie below the bar";
    EXPECT_EQ(menuItems(app->webSendCtr()->findChild<QMenuBar *>()).size(), menuItems(main->menuBar()).size());

    // Save, then New Project.
    texts(*main).addTextHere();
    ASSERT_TRUE(main->isDocumentEdited());
    run("saveTheProject:");
    EXPECT_FALSE(main->isDocumentEdited());
    const qint64 before = main->projectStore()->numberOfProjectInfos();
    run("createNewProject:");
    EXPECT_EQ(main->projectStore()->numberOfProjectInfos(), before + 1);
    EXPECT_TRUE(texts(*main).textItems().isEmpty());

    // The sharing window: an edited project is saved before it shows; and back.
    texts(*main).addTextHere();
    run("showWebSentWnd:");
    EXPECT_FALSE(main->isDocumentEdited());
    EXPECT_FALSE(main->window()->isVisible());
    EXPECT_TRUE(app->webSendCtr()->isVisible());
    run("showPhotoSlideshowWnd:");
    EXPECT_TRUE(main->window()->isVisible());
    EXPECT_FALSE(app->webSendCtr()->isVisible());

    // Preferences run modally over the main window.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = modal == app->preferenceWndController();
            modal->close();
        }
    });
    run("openPreferencesWnd:");
    EXPECT_TRUE(shown);

    // The help pages are the installed README and notes.
    for (const char *page : {"openSlideshowHelpURL:", "openTextAndAudioHelpURL:", "openProjectAndExportHelpURL:", "openSupportURL:"})
        run(page);
    ASSERT_EQ(opened.size(), 4);
    for (const QString &path : opened)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(opened.contains(QDir(kvtest::sourceDir()).filePath("README.md")));
}

// The export commands: nothing to export is said; a timeline with a missing file names it and
// asks, and "Cancel" starts nothing.
TEST_F(AppDelegateTest, ExportCommandsSayWhatIsWrongBeforeStarting)
{
    alerts.told.clear();
    run("exportToMovie:");
    ASSERT_EQ(alerts.told.size(), 1);
    EXPECT_EQ(alerts.told.first().messageText, "The export video is null, please load your photo or video.");

    const QString photo = kvtest::makeImage(media(), "beach.jpg", 640, 480);
    ASSERT_FALSE(photo.isEmpty());
    importPhotos(*main, {photo});
    run("saveTheProject:");
    const QString saved = QDir(main->projectStore()->currentProjectPath()).entryList({"SourceImage*"}).value(0);
    ASSERT_FALSE(saved.isEmpty());
    ASSERT_TRUE(QFile::remove(QDir(main->projectStore()->currentProjectPath()).filePath(saved)));
    for (PhotoTemplateView *slot : photos(*main).slots())
        for (PhotoItemView *item : slot->aryPhotoItems())
            item->refreshMediaProblem();
    alerts.told.clear();
    alerts.answers = {"Cancel"};
    run("exportToDVD:");
    ASSERT_EQ(alerts.told.size(), 1);
    EXPECT_TRUE(alerts.told.first().informativeText.contains(saved)) << alerts.text().toStdString();
    EXPECT_EQ(alerts.told.first().alternateButton, "Export Anyway");
    EXPECT_TRUE(main->exportController() == nullptr || !main->exportController()->isExporting());
}
