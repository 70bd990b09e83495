// The main window at 1350 x 770 with a real project open (three photos and a song imported into
// the timeline editor's tracks, the play-head at 2 s) and its first photo being edited (the item
// editor in the left pane, the motion editor over the preview), written to docs/screenshots.
#include "ProjectStoreTestSupport.h"

#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTemplateView.h"
#include "shell/AppStartup.h"
#include "shell/ImportProgressWndController.h"
#include "shell/MainWndController.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/PlayShowView.h"
#include "support/MediaFixtures.h"
#include "support/WidgetTestSupport.h"
#include "timeline/model/ProjectGlobals.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(ScreenshotTest, MainWindow)
{
    AppStartup::resetProcessState();
    kvtest::FixtureDir media;
    QStringList photos;
    for (int i = 0; i < 3; ++i)
        photos << kvtest::makeImage(media, QStringLiteral("photo%1.jpg").arg(i), 800, 600);
    const QString song = kvtest::makeTone(media, "song.wav", 8.0);
    ASSERT_FALSE(photos.contains(QString()) || song.isEmpty()) << "ffmpeg needed";
    QTemporaryDir data;
    g_TempPath = data.filePath("tmp");
    QDir().mkpath(g_TempPath.get());
    storetest::AnsweringAlerts alerts(kv::AlertDefaultReturn);
    MainWndController::Options options;
    options.dataFolder = data.path();
    options.mediaRoots = {media.path(), data.filePath("none"), data.filePath("none")};
    auto controller = MainWndController::withEditorTracks(options);
    controller->awakeFromNib();
    EditorTracks &tracks = *controller->editorTracks();
    tracks.photo->controller().setRandomGenerator([n = 0u]() mutable { return n++; });
    tracks.photo->loadTemplateFromPaths(photos, -1);
    tracks.photo->controller().waitForImports();
    QElapsedTimer clock;
    clock.start();
    while ((tracks.photo->controller().slotCount() < 3 || controller->importProgress()->isStartProgress()) &&
           clock.elapsed() < 20000)
        QTest::qWait(20);
    ASSERT_EQ(tracks.photo->controller().slotCount(), 3);
    tracks.music->loadAudioItemFromPaths({song}, -1);
    controller->didUpdateProjectName(QStringLiteral("Summer Trip"));
    controller->playVideoOnPixel(controller->getScalePixelForTime(2.0f));
    controller->flushPlayTime(2.0f);
    while (controller->playShowView()->imageShow().isNull() && clock.elapsed() < 20000)
        QTest::qWait(20);
    QTest::qWait(300); // the debounced change and the thumbnails
    tracks.photo->controller().chooseTemplate(tracks.photo->controller().slots().at(0), false);
    while (controller->currentChooseItemType() != 1 && clock.elapsed() < 20000)
        QTest::qWait(20);
    controller->editItem();
    ASSERT_TRUE(controller->isEditing());
    QTest::qWait(500); // the editor's picture and the host's layout
    QWidget *window = controller->window();
    ASSERT_EQ(window->size(), QSize(1350, 770));
    shelltest::checkScreenshot(shelltest::render(*window), QStringLiteral("main-window.png"));
    controller.reset();
    AppStartup::resetProcessState();
}
