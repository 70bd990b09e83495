// Screenshots of the project list, one project card and the preferences window
// (docs/screenshots; written by scripts/screenshots.sh).
#include "shell/PreferenceWndController.h"
#include "shell/ProjectInfoSetViewController.h"
#include "shell/ProjectStoreTestSupport.h"
#include "support/WidgetTestSupport.h"
#include "timeline/model/ProjectGlobals.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

namespace {

// A card picture drawn here: sky, sea and a sun.
QImage sampleProjectPicture(int seed)
{
    QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 60);
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 40) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((220 + seed * 40) % 360, 60, 250));
    p.fillRect(0, 0, 160, 60, sky);
    p.fillRect(0, 60, 160, 30, QColor::fromHsv((190 + seed * 30) % 360, 160, 150));
    p.setBrush(QColor(255, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(40 + seed * 25, 35), 12, 12);
    return image;
}

} // namespace

TEST(ScreenshotTest, ProjectListAndCard)
{
    QTemporaryDir dir;
    const QString projects = QDir(dir.path()).filePath("ProjectInfo");
    QDir().mkpath(projects);
    const char *names[] = {"Summer in Lisbon", "Grandma's 90th", "Ski Week", "Garden Diary"};
    for (int i = 0; i < 4; ++i) {
        auto item = std::make_shared<ProjectInfoItem>();
        item->strProjectCreationDate = QStringLiteral("2026-0%1-12 18:30:00").arg(i + 1);
        item->strProjectName = QString::fromUtf8(names[i]);
        item->iProjectLength = 95 + i * 731;
        item->szProjectResolution = i == 2 ? QSizeF(1920, 1080) : QSizeF(1280, 720);
        item->imgPreviewImage = sampleProjectPicture(i);
        QDir(projects).mkpath(item->strProjectCreationDate);
        kv::KeyedArchiver::archiveRootObjectToFile(kv::objectVariant(item),
                                                   QDir(projects).filePath(item->strProjectCreationDate + "/ProjectInfo"));
    }
    storetest::RecordingDelegate delegate;
    ProjectStore store;
    store.setDelegate(&delegate);
    ProjectInfoSetViewController list;
    list.setProjectStore(&store);
    list.resize(320, 420);
    list.show();
    store.updateProjectInfoDirecotry(projects);
    // The start opens the project saved last; the four were saved within a second or two of
    // each other, so which one that is depends on the clock: open the oldest, as the picture shows.
    ASSERT_EQ(store.numberOfProjectInfos(), 4);
    store.willOpenProjectItem(store.projectInfoOfIndex(3));
    list.finishAnimation();
    list.chooseProjectInfoFrom(list.cards()[1]);
    shelltest::checkScreenshot(list, QStringLiteral("project-list.png"));
    shelltest::checkScreenshot(*list.cards()[1], QStringLiteral("project-card.png"));
}

TEST(ScreenshotTest, PreferencesWindow)
{
    g_AutoCrop.store(true);
    PreferenceWndController window(QStringLiteral("/home/user/Videos/org.korvane.studio"));
    window.show();
    shelltest::checkScreenshot(window, QStringLiteral("preferences-window.png"));
}
