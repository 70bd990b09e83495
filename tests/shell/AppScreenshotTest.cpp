// Screenshots of what a user meets around projects, written to docs/screenshots: the main
// window with its File menu open, the message about a damaged project over the window at
// start-up, and the report of an import with refused and partly read files. The messages are
// the program's own message boxes (DialogAlertService), caught while they show.
#include "RealWindowTestSupport.h"

#include "shell/AppDelegate.h"
#include "shell/DialogAlertService.h"
#include "support/PhotoFixtures.h"
#include "support/WidgetTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

using namespace realwindow;

namespace {

// The window's picture with `over` drawn at `at` (window coordinates).
QImage composed(QWidget &window, const QImage &over, const QPoint &at)
{
    QImage picture = shelltest::render(window);
    QPainter painter(&picture);
    painter.drawImage(at, over);
    return picture;
}

// Shows the program's message boxes; the first one shown is drawn and closed.
class CatchingAlerts : public DialogAlertService
{
public:
    CatchingAlerts() { kv::AlertService::setCurrent(this); }
    ~CatchingAlerts() override { kv::AlertService::setCurrent(nullptr); }
    int runModal(const kv::AlertRequest &alert, QWidget *parent) override
    {
        QTimer::singleShot(200, [this] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                box->adjustSize();
                if (caught.isNull()) {
                    // A window's background is drawn by the window system: drawn here too.
                    caught = QImage(box->size(), QImage::Format_ARGB32_Premultiplied);
                    box->render(&caught, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
                }
                box->close();
            }
        });
        return DialogAlertService::runModal(alert, parent);
    }
    QImage caught;
};

QPoint centred(QWidget &window, const QImage &box)
{
    return QPoint((window.width() - box.width()) / 2, (window.height() - box.height()) / 3);
}

} // namespace

TEST(ScreenshotTest, ApplicationMenu)
{
    RealWindowFixture fixture;
    ScriptedAlerts alerts;
    MainWndController::Options options;
    options.dataFolder = fixture.dataFolder();
    options.mediaRoots = {fixture.media().path(), fixture.media().path(), fixture.media().path()};
    options.renderController = RenderController::withResourcePath(play_test::templatesDir());
    AppDelegate app(options);
    app.makeWindows();
    MainWndController &main = *app.mainWndController();
    QWidget *window = main.window();
    window->resize(MainWndController::windowSizeForScreen(QSize(1920, 1080), main.menuBar()->sizeHint().height()));
    QTest::qWait(200);
    QMenu *file = main.menuBar()->actions().first()->menu();
    file->popup(window->mapToGlobal(QPoint(0, main.menuBar()->height())));
    QTest::qWait(100);
    file->setActiveAction(file->actions().value(3)); // Export, with its submenu open
    QTest::qWait(300);
    QImage picture = composed(*window, shelltest::render(*file), QPoint(0, main.menuBar()->height()));
    QMenu *exportMenu = file->actions().value(3)->menu();
    if (exportMenu && exportMenu->isVisible()) {
        QPainter painter(&picture);
        painter.drawImage(QPoint(file->width() - 4, main.menuBar()->height() + file->actionGeometry(file->actions().value(3)).y()),
                          shelltest::render(*exportMenu));
    }
    file->hide();
    shelltest::checkScreenshot(picture, QStringLiteral("application-menu.png"));
}

TEST(ScreenshotTest, DamagedProjectMessage)
{
    RealWindowFixture fixture;
    {
        ScriptedAlerts quiet;
        const QString photo = kvtest::makeImage(fixture.media(), "beach.jpg", 640, 480);
        ASSERT_FALSE(photo.isEmpty());
        auto window = fixture.open();
        RealWindowFixture::importPhotos(*window, {photo});
        window->changeTheProject();
        ASSERT_TRUE(window->saveProjectInMain());
        ASSERT_TRUE(window->projectStore()->didUpdateProjectName(window->projectStore()->oCurrentProjectInfoItem(), "Summer Trip"));
        const QString folder = window->projectStore()->currentProjectPath();
        window->createProject();
        ASSERT_TRUE(window->applicationShouldTerminate());
        QFile data(folder + "/ProjectData");
        ASSERT_TRUE(data.open(QIODevice::ReadWrite));
        ASSERT_TRUE(data.resize(data.size() / 2));
    }
    CatchingAlerts alerts;
    auto window = fixture.open(); // the message shows once the window is up
    QTest::qWait(400);
    ASSERT_FALSE(alerts.caught.isNull());
    QWidget &frame = *window->window();
    shelltest::checkScreenshot(composed(frame, alerts.caught, centred(frame, alerts.caught)),
                               QStringLiteral("damaged-project-message.png"));
}

TEST(ScreenshotTest, ImportReport)
{
    RealWindowFixture fixture;
    const kvtest::FixtureDir &dir = fixture.media();
    const QString good = kvtest::makeImage(dir, "harbour.jpg", 640, 480);
    ASSERT_FALSE(good.isEmpty());
    ASSERT_TRUE(kvtest::writeCut(good, dir.file("lighthouse.jpg"), QFileInfo(good).size() / 2));
    ASSERT_TRUE(kvtest::writeCut(good, dir.file("boats.jpg"), kvtest::jpegScanData(good)));
    QFile(dir.file("empty.jpg")).open(QIODevice::WriteOnly);
    QFile letter(dir.file("holiday.mp4"));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.write("Dear all, the pictures follow.\n");
    letter.close();
    std::unique_ptr<MainWndController> window;
    {
        ScriptedAlerts quiet;
        window = fixture.open();
    }
    CatchingAlerts alerts;
    // The motions and transitions the import picks, the same every run.
    RealWindowFixture::photos(*window).setRandomGenerator([n = 0u]() mutable { return n++; });
    RealWindowFixture::importPhotos(*window, {good, dir.file("lighthouse.jpg"), dir.file("boats.jpg"), dir.file("empty.jpg"),
                                             dir.file("holiday.mp4")});
    QTest::qWait(400);
    ASSERT_FALSE(alerts.caught.isNull());
    QWidget &frame = *window->window();
    shelltest::checkScreenshot(composed(frame, alerts.caught, centred(frame, alerts.caught)),
                               QStringLiteral("import-report.png"));
}
