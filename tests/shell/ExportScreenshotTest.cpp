// Screenshots of the export popover, the export window for a movie and for a DVD, the progress
// window and the photo-sharing window, rendered with real content into docs/screenshots.
#include "shell/ExportMenuViewController.h"
#include "shell/ExportWndController.h"
#include "shell/ProgressWndController.h"
#include "shell/WebSendCtr.h"

#include "platform/disc/DiscDevice.h"
#include "timeline/model/ProjectGlobals.h"

#include "support/MediaFixtures.h"
#include "support/WidgetTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using shelltest::checkScreenshot;

TEST(ScreenshotTest, ExportPopover)
{
    ExportMenuViewController menu;
    // The hover state is set by hand, since no mouse moves over the row here. Row 2 is "Movie...".
    menu.rows().at(2)->setIsMouseEntered(true);
    checkScreenshot(menu, QStringLiteral("export-popover.png"));
}

TEST(ScreenshotTest, ExportWindowMovieAndDVD)
{
    // The window prints this size in its resolution text, so it is set before the window is made.
    g_exportSize = QSizeF(1280, 720);
    ExportWndController window;
    window.setDeviceSource([] {
        return QList<std::shared_ptr<kv::DiscDevice>>{kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:/tmp/Burner.img"))};
    });
    // Claims a blank disc of 4.7 GB in the drive, so the DVD pane shows its ready state whatever
    // the address above really holds.
    window.setDiscStateSource([] { return ExportWndRules::DiscState{true, true, true, 4700000000}; });
    const auto &ui = window.controls();
    // Fixed folders in place of this machine's own, so the picture is the same wherever it is
    // made.
    ui.lblSavePath_->setText(QStringLiteral("/home/user/Videos/org.korvane.studio"));
    ui.lblSaveDVDPath_->setText(QStringLiteral("/home/user/Videos/org.korvane.studio"));
    // Must come before the format is chosen: it fills the format list, in which index 2 is the
    // iPad.
    window.shareVideoFormat(2);
    ui.edtVideoName_->setText(QStringLiteral("Summer Trip"));
    ui.popVideoFormat_->setCurrentIndex(2);
    window.chooseVideoFormat();
    checkScreenshot(window, QStringLiteral("export-window-movie.png"));

    window.shareVideoFormat(0);
    ui.edtDVDName_->setText(QStringLiteral("Summer Trip"));
    checkScreenshot(window, QStringLiteral("export-window-dvd.png"));
}

TEST(ScreenshotTest, ExportProgressWindow)
{
    ProgressWndController progress;
    progress.startExport();
    progress.showConverteredProgress(0.62f);
    // Each call counts one second: 75 of them show 01:15 without waiting.
    for (int i = 0; i < 75; ++i)
        progress.hadUsedTime();
    // Stops the window's timer before the picture is taken, so that no real tick can alter the
    // time shown.
    progress.cancelExport();
    checkScreenshot(progress, QStringLiteral("export-progress.png"));
}

TEST(ScreenshotTest, PhotoSharingWindow)
{
    WebSendCtr window;
    checkScreenshot(window, QStringLiteral("sharing-window-empty.png"));
    // A photo: a sky and a sun, drawn here.
    kvtest::FixtureDir dir;
    QImage photo(900, 600, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(240, 180, 120));
    painter.fillRect(photo.rect(), sky);
    painter.setBrush(QColor(255, 230, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(600, 250), 80, 80);
    // The painter must let go of the image before it is saved.
    painter.end();
    const QString path = dir.file(QStringLiteral("Sunset.jpg"));
    ASSERT_TRUE(photo.save(path));
    ASSERT_TRUE(window.loadImageLocalPath(path));
    // Set after loading, which needs the real temporary path; that path differs from run to run
    // and would change the picture.
    window.controls().lblImagePath_->setText(QStringLiteral("/home/user/Pictures/Sunset.jpg"));
    window.controls().edtDescription_->setText(QStringLiteral("Sunset over the bay"));
    checkScreenshot(window, QStringLiteral("sharing-window.png"));
}
