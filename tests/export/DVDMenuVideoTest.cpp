// A DVD menu page as a clip: its times, what it forwards to its music and titles, and a whole
// page converted into a DVD menu video that spumux and dvdauthor accept, with the title's
// moving thumbnail on its button.
#include "DVDTestFixtures.h"

#include "dvdmake/DVDFSMake.h"
#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuItem.h"
#include "dvdmake/DVDMenuMake.h"
#include "export/DVDLibraryExtention.h"
#include "export/DVDLibraryResourceExtention.h"
#include "export/DVDMenuVideo.h"
#include "export/DVDTitleData.h"
#include "export/MediaData.h"
#include "conversion/VCMovie.h"
#include "conversion/VCVideoConverter.h"

#include "support/EncodeProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dvdapptest;

namespace {

// A title that records what the menu clip sends it.
class RecordingTitle : public DVDTitleSource {
public:
    bool useVideoFrame() const override { return true; }
    void fillImageAtTime(int64_t, QPainter *) override {}
    void setVideoSize(QSizeF) override {}
    void setCurrentTime(int64_t time) override { times.push_back(time); }
    void setExportMovie(bool exportMovie) override { exports.push_back(exportMovie); }
    void flushOperation() override { ++flushes; }

    std::vector<int64_t> times;
    std::vector<bool> exports;
    int flushes = 0;
};

std::shared_ptr<DVDMenuItem> titleItem(QRectF frame, const std::shared_ptr<DVDTitleSource> &title)
{
    auto item = std::make_shared<DVDMenuItem>();
    item->setType(DVDMenuItemTypeTitleFrame);
    item->setFrame(frame);
    if (title)
        item->setJump(title);
    return item;
}

class FinishRecorder : public VCVideoConverterDelegate {
public:
    void converterDidFinished(VCVideoConverter *) override { ++finished; }
    int finished = 0;
};

bool convert(const QList<std::shared_ptr<VCMovieSource>> &movies, const QString &path,
             const LMFFMovieFileOutputFormat &format)
{
    VCVideoConverter converter;
    FinishRecorder recorder;
    converter.setDelegate(&recorder);
    converter.setMovies(movies);
    converter.setPath(path);
    converter.setMovieOutputFormat(format);
    converter.startConvert();
    converter.waitUntilDone();
    QElapsedTimer timer;
    timer.start();
    while (recorder.finished == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return converter.isFinished() && QFileInfo(path).isFile();
}

} // namespace

TEST(DVDMenuVideo, TimesOfAPage)
{
    auto page = std::make_shared<DVDMenu>();
    page->setMenuSize(QSizeF(640, 480));
    page->setDuration(15);
    auto video = std::make_shared<DVDMenuVideo>();
    video->setMenu(page);
    EXPECT_EQ(video->trimStart(), 0);
    EXPECT_EQ(video->trimDuration(), 15000000);
    EXPECT_EQ(video->trimStop(), 15000000);
    EXPECT_EQ(video->fadeIn(), 0);
    EXPECT_EQ(video->fadeOut(), 0);
    EXPECT_TRUE(video->hasAudio());
    EXPECT_TRUE(video->hasVideo());
    EXPECT_EQ(video->currentVideoMediaMaxTime(), int64_t(3600) * 1000000);
    EXPECT_EQ(video->movieDecoder().get(), static_cast<VCMovieDecoder *>(video.get()));
    ASSERT_EQ(video->vcmovies().size(), 1);
    EXPECT_EQ(video->vcmovies().first().get(), static_cast<VCMovieSource *>(video.get()));

    // Without music: no sound, time 0, and the calls that go to the music do nothing.
    float samples[2 * 64] = {};
    EXPECT_FALSE(video->readSample(samples, 64));
    EXPECT_EQ(video->currentTime(), 0);
    video->setDisableVideo(false);
    video->flushOperation();
}

// The music decoder never decodes pictures and follows the page's time; every title with a
// button on the page hears the time, export mode and flush; buttons without a title are skipped.
TEST(DVDMenuVideo, ForwardsToMusicAndTitles)
{
    kvtest::FixtureDir dir;
    const auto music = VCMovie::movieWithPath(kvtest::makeVideo(dir, QStringLiteral("music.mp4"), 8.0, 64, 48, 5, true));
    ASSERT_NE(music, nullptr);
    const auto title = std::make_shared<RecordingTitle>();
    const auto elsewhere = std::make_shared<RecordingTitle>();
    auto page = std::make_shared<DVDMenu>();
    page->setMenuSize(QSizeF(640, 480));
    page->setDuration(15);
    page->setItems({titleItem(QRectF(50, 250, 200, 150), title), titleItem(QRectF(300, 250, 200, 150), nullptr)});
    auto video = std::make_shared<DVDMenuVideo>();
    video->setMenu(page);
    video->setAudioMovie(music);

    video->setDisableVideo(false);
    EXPECT_TRUE(music->movie()->disableVideo());
    video->setExportMovie(true);
    EXPECT_TRUE(music->movie()->exportMovie());
    video->setCurrentTime(5000000);
    video->flushOperation();
    EXPECT_EQ(video->currentTime(), 5000000);
    std::vector<float> samples(2 * 1024);
    EXPECT_TRUE(video->readSample(samples.data(), 1024));

    EXPECT_EQ(title->times, std::vector<int64_t>{5000000});
    EXPECT_EQ(title->exports, std::vector<bool>{true});
    EXPECT_EQ(title->flushes, 1);
    EXPECT_TRUE(elsewhere->times.empty());

    // A page whose title items have no title forwards nothing and does not fail.
    auto bare = std::make_shared<DVDMenu>();
    bare->setDuration(15);
    bare->setItems({titleItem(QRectF(50, 250, 200, 150), nullptr)});
    video->setMenu(bare);
    video->setCurrentTime(0);
    video->setExportMovie(false);
    video->flushOperation();
    EXPECT_EQ(title->times.size(), 1u);
}

// A title's clip moves on its menu button: the page drawn at two times shows the clip at those
// times inside the title frame.
TEST(DVDMenuVideo, TitleButtonShowsMovingThumbnail)
{
    kvtest::FixtureDir dir;
    const auto media = MediaData::mediaDataWithPath(timeCodedClip(dir, QStringLiteral("title.mp4"), 3.0, 0, 200));
    ASSERT_NE(media->movie(), nullptr);
    auto title = std::make_shared<DVDTitleData>();
    title->addMediaData(media);

    DVDLibrary dvd;
    const auto resource = DVDLibraryResource::share();
    ASSERT_NE(resource, nullptr);
    dvd.setCurrentMenu(DVDLibraryResourceExtention::defaultMenuForAspectType(*resource, 0));
    ASSERT_NE(dvd.currentMenu(), nullptr);
    dvd.setTitles({title});
    dvd.updateDVDMenu();
    ASSERT_EQ(dvd.menus().size(), 1);
    const auto page = dvd.menus().first();
    const auto items = page->titleItems();
    ASSERT_FALSE(items.isEmpty());
    ASSERT_EQ(items.first()->jumpTitle(), title);
    const QRectF frame = items.first()->frame();
    const QSizeF size = page->menuSize();
    // The frame's centre in the page picture (rows from the top).
    const double fx = frame.center().x() / size.width();
    const double fy = 1.0 - frame.center().y() / size.height();

    // Page pictures follow each other as in a conversion (here 0.2 s apart).
    const QImage atStart = page->imageAtTime(0);
    QImage later;
    for (int64_t time = 200000; time <= 2000000; time += 200000)
        later = page->imageAtTime(time);
    ASSERT_EQ(atStart.size(), size.toSize());
    const QColor c0 = atStart.pixelColor(int(fx * size.width()), int(fy * size.height()));
    const QColor c2 = later.pixelColor(int(fx * size.width()), int(fy * size.height()));
    EXPECT_GT(c0.blue(), 150);
    EXPECT_NEAR(timeOfColor(c0), 0.0, 0.15);
    EXPECT_NEAR(timeOfColor(c2), 2.0, 0.15);
}

// A page of the default template with one title, converted as a clip into a ".dvd" menu video,
// multiplexed with its buttons by spumux and built into a DVD by dvdauthor.
class DVDMenuVideoConversion : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DVDMenuVideoConversion, ConvertsAndAuthors)
{
    const auto [format, aspect] = GetParam();
    kvtest::FixtureDir dir;
    const auto media = MediaData::mediaDataWithPath(timeCodedClip(dir, QStringLiteral("clip.mp4"), 2.0, 0, 200, 25,
                                                                  160, 120, true));
    ASSERT_NE(media->movie(), nullptr);
    auto title = std::make_shared<DVDTitleData>();
    title->addMediaData(media);

    auto dvd = std::make_shared<DVDLibrary>();
    dvd->setFormat(format);
    dvd->setDvdBitrate(8000);
    dvd->setLoopVideo(true);
    DVDLibraryExtention::updateDVDAspectMenu(*dvd, aspect, true);
    ASSERT_NE(dvd->currentMenu(), nullptr);
    DVDLibraryExtention::updateDVDTitles(*dvd, {title});
    ASSERT_EQ(dvd->menus().size(), 1);
    const auto page = dvd->menus().first();
    page->setDuration(1.5);
    const LMFFMovieFileOutputFormat outputFormat = DVDLibraryExtention::dvdVideoFormat(*dvd);

    // The title, as the burn workflow converts it.
    const QString work = dir.file(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    QList<std::shared_ptr<VCMovieSource>> clips;
    for (const auto &clip : title->vcmovies())
        clips.append(clip);
    ASSERT_TRUE(convert(clips, work + QStringLiteral("/title0.dvd"), outputFormat));

    // The menu page as a clip.
    auto video = std::make_shared<DVDMenuVideo>();
    video->setMenu(page);
    const QString menuTemp = dir.file(QStringLiteral("menu-temp-0.dvd"));
    ASSERT_TRUE(convert(video->vcmovies(), menuTemp, outputFormat));
    const auto probe = encodetest::probe(menuTemp);
    ASSERT_TRUE(probe.ok());
    const auto stream = probe.stream(QStringLiteral("video"));
    EXPECT_EQ(stream.value("codec_name").toString(), QStringLiteral("mpeg2video"));
    EXPECT_EQ(encodetest::number(stream, "width"), 720);
    EXPECT_EQ(encodetest::number(stream, "height"), format == 1 ? 576 : 480);
    EXPECT_EQ(probe.stream(QStringLiteral("audio")).value("codec_name").toString(), QStringLiteral("ac3"));

    // The encoded menu shows the title moving in its frame (the page fills the whole frame).
    const int width = 720;
    const int height = format == 1 ? 576 : 480;
    const double fps = format == 1 ? 25.0 : 30000.0 / 1001.0;
    const QByteArray rgb = encodetest::decodeRgb(menuTemp, 60);
    const QRectF frame = page->titleItems().first()->frame();
    const int px = int(frame.center().x() / page->menuSize().width() * width);
    const int py = int((1.0 - frame.center().y() / page->menuSize().height()) * height);
    const auto timeInFrame = [&](double seconds) {
        const qsizetype index = qsizetype(std::lround(seconds * fps));
        const qsizetype at = (index * width * height + qsizetype(py) * width + px) * 3;
        return at + 2 < rgb.size() ? timeOfColor(QColor(uchar(rgb[at]), uchar(rgb[at + 1]), uchar(rgb[at + 2]))) : -1.0;
    };
    EXPECT_NEAR(timeInFrame(0.2), 0.2, 0.15);
    EXPECT_NEAR(timeInFrame(1.2), 1.2, 0.15);

    if (DVDLibrary::toolPath(QStringLiteral("spumux")).isEmpty() || DVDLibrary::toolPath(QStringLiteral("dvdauthor")).isEmpty())
        GTEST_SKIP() << "dvdauthor and spumux are not installed";
    DVDMenuMake menuMake;
    menuMake.makeMenu(page, work + QStringLiteral("/menu0.dvd"), menuTemp, work);
    menuMake.start();
    ASSERT_FALSE(menuMake.isFailed()) << menuMake.errorString().toStdString();
    DVDFSMake fsMake;
    fsMake.dvd(dvd, work);
    fsMake.start();
    ASSERT_FALSE(fsMake.isFailed()) << fsMake.errorString().toStdString();
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/dvd.dvdmedia/VIDEO_TS/VIDEO_TS.IFO")).isFile());
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/dvd.dvdmedia/VIDEO_TS/VTS_01_0.IFO")).isFile());
}

INSTANTIATE_TEST_SUITE_P(Formats, DVDMenuVideoConversion,
                         ::testing::Values(std::make_pair(0, 0), std::make_pair(1, 1)),
                         [](const auto &info) {
                             return std::string(info.param.first == 1 ? "Pal" : "Ntsc")
                                 + (info.param.second == 1 ? "Wide" : "Standard");
                         });
