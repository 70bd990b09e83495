// The main window at 1350 x 770 with a project open, written to docs/screenshots.
#include "MainWndTestSupport.h"
#include "ProjectStoreTestSupport.h"
#include "timeline/PlayControlTestSupport.h"

#include "platform/picture/RasterBoundary.h"
#include "shell/AppStartup.h"
#include "shell/PlayShowView.h"
#include "support/WidgetTestSupport.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A preview frame: a sky, a sun and a hill, 1280 x 720.
kv::Picture previewFrame()
{
    QImage image(1280, 720, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 720);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(240, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 150));
    painter.drawEllipse(QPointF(900, 280), 90, 90);
    painter.setBrush(QColor(50, 100, 60));
    painter.drawEllipse(QPointF(400, 860), 700, 320);
    painter.end();
    return kv::pictureFromQImage(image);
}

} // namespace

TEST(ScreenshotTest, MainWindow)
{
    AppStartup::resetProcessState();
    QTemporaryDir data;
    storetest::AnsweringAlerts alerts(kv::AlertDefaultReturn);
    mainwndtest::FakeTracks fake;
    fake.photo->seconds = 40;
    fake.text->lengthAtZoom1 = 900;
    fake.music->lengthAtZoom1 = 1600;
    fake.record->lengthAtZoom1 = 300;
    MainWndController::Options options;
    options.dataFolder = data.path();
    options.mediaRoots = {data.filePath("none"), data.filePath("none"), data.filePath("none")};
    options.renderController = RenderController::withResourcePath(play_test::templatesDir());
    MainWndController controller(fake.tracks(), options);
    controller.awakeFromNib();
    controller.didUpdateProjectName(QStringLiteral("Summer Trip"));
    controller.flushTimeLineBackViewSize();
    controller.sliderBar()->setPlayPixel_(240);
    controller.timeShowView()->setShowTime(4.8f);
    controller.playShowView()->setImageShow(previewFrame());
    QWidget *window = controller.window();
    ASSERT_EQ(window->size(), QSize(1350, 770));
    shelltest::checkScreenshot(shelltest::render(*window), QStringLiteral("main-window.png"));
    AppStartup::resetProcessState();
}
