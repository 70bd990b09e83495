// An edit made in a panel reaches the exported movie: a photo slot is exported through the
// timeline converter twice, before and after its brightness is raised in the filter panel, and
// the frames' mean luma is read back from the movies with ffmpeg.
#include "inspector/FilterViewController.h"

#include "export/TimelineConverter.h"
#include "export/TimelineConverterDelegate.h"
#include "media/LMFFMovieFileOutput.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/play/PlayControl.h"
#include "timeline/render/RenderController.h"

#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The photo track of one still photo, played as an export plays it.
class OnePhotoTimeline : public TimelineConverterDelegate {
public:
    // Both members are built by their initialisers before this body runs, so the slot can be
    // filled first and the shared records handed to play_ afterwards. play_ is declared after
    // track_ and is therefore destroyed before it.
    explicit OnePhotoTimeline(const std::shared_ptr<PhotoLineItem> &photo)
    {
        track_->setSlots({PhotoTemplateSlot::singlePhoto(photo)});
        play_.setPhotoLineViewController(track_);
        play_.clearPlay();
    }
    double videoDuration() override { return 1.0; }
    kv::Picture getVideoImageAtTime(double time) override { return play_.getVideoImageAtTime(time); }
    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override { return {}; }

private:
    std::shared_ptr<PhotoTrackRecords> track_ = std::make_shared<PhotoTrackRecords>();
    PlayControl play_;
};

// The mean of the frames' luma (0..255), the movie decoded by ffmpeg.
double meanLuma(const QString &movie)
{
    // An empty decode gives -1, which no real mean can be, so the test's check that the first mean
    // is above 0 fails on it.
    const QByteArray rgb = encodetest::decodeRgb(movie, 30);
    if (rgb.isEmpty())
        return -1;
    double sum = 0;
    // QByteArray holds char, which may be signed: without the quint8 cast a byte of 200 could
    // count as -56. The weights add up to 1, so a grey pixel of 90 gives 26.91 + 52.83 + 10.26 =
    // 90.
    for (qsizetype i = 0; i + 2 < rgb.size(); i += 3)
        sum += 0.299 * quint8(rgb[i]) + 0.587 * quint8(rgb[i + 1]) + 0.114 * quint8(rgb[i + 2]);
    return sum / double(rgb.size() / 3);
}

class PanelExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache_.path().toLocal8Bit());
        // These globals outlive the test, so their values are saved before they are replaced and
        // TearDown puts them back.
        savedLibrary_ = g_renderController.get();
        savedSize_ = g_exportSize.get();
        g_renderController = RenderController::create();
        g_exportSize = QSizeF(320, 180);
    }
    void TearDown() override
    {
        // exportedLuma returns with this flag still raised when exportToFile refuses, so it is
        // lowered here too.
        g_isConverting = false;
        g_renderController = savedLibrary_;
        g_exportSize = savedSize_;
        qputenv("XDG_CACHE_HOME", oldCache_);
    }

    // Exports the photo and answers the movie's mean luma.
    double exportedLuma(const std::shared_ptr<PhotoLineItem> &photo, const QString &name)
    {
        // The converter is given a bare pointer to the timeline, which is why the timeline is
        // declared first and outlives the local converter handle.
        OnePhotoTimeline timeline(photo);
        auto converter = std::make_shared<TimelineConverter>();
        LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
        format.width = 320;
        format.height = 180;
        format.framerate = 30;
        format.frameTime = 1;
        converter->setFormat(format);
        converter->setDelegate(&timeline);
        const QString out = fixtures.file(name);
        g_isConverting = true;
        if (!converter->exportToFile(out))
            return -1;
        QElapsedTimer timer;
        timer.start();
        // Events are pumped in slices of up to 20 ms so that work queued to this thread can run
        // while the test waits. After two minutes the loop gives up, and the expectation below
        // reports the hang.
        while (!converter->isConvertFinished() && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        g_isConverting = false;
        // The fatal ASSERT macros return without a value and do not compile in a method that
        // returns double, so these are EXPECTs and the luma is read even after a failure.
        EXPECT_TRUE(converter->isConvertFinished());
        EXPECT_FALSE(converter->isFailed()) << converter->errorString().toStdString();
        return meanLuma(out);
    }

    kvtest::FixtureDir fixtures;

private:
    QTemporaryDir cache_;
    QByteArray oldCache_;
    std::shared_ptr<RenderController> savedLibrary_;
    QSizeF savedSize_;
};

} // namespace

TEST_F(PanelExportTest, FilterBrightnessShowsInTheExportedFrames)
{
    const QString picture = fixtures.file(QStringLiteral("grey.png"));
    QImage grey(320, 180, QImage::Format_RGB32);
    grey.fill(QColor(90, 90, 90));
    ASSERT_TRUE(grey.save(picture));
    const auto photo = PhotoLineItemImage::itemWithSourceImagePath(picture, picture);
    ASSERT_TRUE(photo);
    // Motion and transition are fixed once for both exports, which leaves the filter as the one
    // setting that differs between the two movies.
    photo->oMotionItem()->setStrMotionName(QStringLiteral("Still.qtz"));
    photo->oTransitionItem()->setBBeUsed(false);

    const double before = exportedLuma(photo, QStringLiteral("before.mov"));
    ASSERT_GT(before, 0);

    FilterViewController panel;
    panel.startEdittingFilterItem(photo->oFilterItem());
    panel.edtBrightness()->typeText(QStringLiteral("130")); // +30 % brightness
    panel.endEditting();
    // The field counts 100% as no change, so 130 is stored as 1.3 - 1 = 0.3; the tolerance absorbs
    // the rounding of that subtraction.
    ASSERT_NEAR(photo->oFilterItem()->dBrightness(), 0.3, 1e-9);

    const double after = exportedLuma(photo, QStringLiteral("after.mov"));
    // The source grey has luma 90, and 12 leaves room for shifts from encoding and colour
    // conversion. The rise of 40 is well beyond that room, so an edit lost on the way to the movie
    // cannot pass.
    EXPECT_NEAR(before, 90, 12);
    EXPECT_GT(after, before + 40) << "before " << before << ", after " << after;
}
