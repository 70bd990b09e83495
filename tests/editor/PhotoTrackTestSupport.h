// Fixtures of the photo track tests: the template library, a temporary folder, small photos
// written at test time, and a recording owner.
#pragma once

#include "editor/PhotoItemLoader.h"
#include "editor/PhotoItemView.h"
#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTemplateView.h"
#include "support/MediaFixtures.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace phototest {

// The template library, the temporary folder and zoom 1 for the life of the scope.
class TrackScope
{
public:
    TrackScope()
        : savedLibrary_(g_renderController.get()), savedTemp_(g_TempPath.get()), savedProject_(g_ProjectPath.get()),
          savedRate_(g_TimeLineRate.get())
    {
        g_ProjectPath = project_.path();
        static const std::shared_ptr<RenderController> library = RenderController::create();
        g_renderController = library;
        g_TempPath = dir_.path();
        g_TimeLineRate = 1.0;
    }
    ~TrackScope()
    {
        g_renderController = savedLibrary_;
        g_TempPath = savedTemp_;
        g_TimeLineRate = savedRate_;
        g_ProjectPath = savedProject_;
    }
    const kvtest::FixtureDir &dir() const { return dir_; }
    // A photo of one colour with its number written large, saved as `name`.
    QString photo(const QString &name, const QColor &colour, int w = 320, int h = 240) const
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        image.setDotsPerMeterX(2835); // 72 dpi: its stated size is its pixel size
        image.setDotsPerMeterY(2835);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(h / 2);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QFileInfo(name).completeBaseName());
        painter.end();
        const QString path = inputs_.file(name);
        image.save(path);
        return path;
    }
    PhotoItemData item(const QString &name, const QColor &colour = QColor(40, 90, 160)) const
    {
        auto data = PhotoItemLoader::loadImageFromPath(photo(name, colour));
        EXPECT_TRUE(data) << qPrintable(name);
        return data ? *data : PhotoItemData();
    }

private:
    kvtest::FixtureDir dir_, inputs_, project_;
    std::shared_ptr<RenderController> savedLibrary_;
    QString savedTemp_, savedProject_;
    double savedRate_;
};

// An owner that records what the track tells it, and on which thread.
class RecordingOwner : public TimelineTrackDelegate
{
public:
    void flushTimeLineBackViewSize() override { add(QStringLiteral("size")); }
    void flushDrawLine(const QList<float> &ends) override
    {
        add(QStringLiteral("marks"));
        std::lock_guard<std::mutex> lock(m);
        lastMarks = ends;
    }
    void chooseItemType(int type) override
    {
        std::lock_guard<std::mutex> lock(m);
        kinds.append(type);
    }
    void changeTheProject() override { add(QStringLiteral("change")); }
    void startLoadPhoto(int count) override { add(QStringLiteral("start %1").arg(count)); }
    void finishOneItemAdd() override { add(QStringLiteral("step")); }
    void endLoadPhoto() override { add(QStringLiteral("end")); }
    void addPhotoLineMusicItem(const QString &path, float length, float start, float end) override
    {
        std::lock_guard<std::mutex> lock(m);
        sounds.append({path, length, start, end});
    }

    struct Sound { QString path; float length, start, end; };
    std::mutex m;
    QStringList calls;
    QList<bool> onMain; // per call: made on the main thread
    QList<int> kinds;
    QList<float> lastMarks;
    QList<Sound> sounds;

private:
    void add(const QString &call)
    {
        std::lock_guard<std::mutex> lock(m);
        calls.append(call);
        onMain.append(QThread::currentThread() == QCoreApplication::instance()->thread());
    }
};

// Puts a slot holding the given items on the track at its end, as an import or a merge would.
inline PhotoTemplateView *addSlot(PhotoLineViewController &track, const QList<PhotoItemData> &items, bool single,
                                  bool transition = false)
{
    QList<PhotoItemView *> views;
    for (const PhotoItemData &data : items)
        views.append(new PhotoItemView(data));
    if (single) {
        QList<PhotoItemView *> one = views;
        track.loadTemplateFromPhotoItems(one, -1);
    } else {
        const auto info = g_renderController.get()->informationOfQuartzTypeAtIndex(QuartzType_Slideshow, 0);
        track.createNewSlideTemplateWithPhotoItems(views, track.slotCount(), info);
    }
    PhotoTemplateView *slot = track.slots().last();
    slot->setIsContainTransition_(transition);
    track.refreshTemplateItemPoint();
    return slot;
}

} // namespace phototest
