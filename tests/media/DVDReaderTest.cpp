// The DVD-video reader over volumes made with dvdauthor and genisoimage, its cell-merging rules
// on synthetic tables, and damaged information files.
#include "media/DVDReaderFixtures.h"
#include "media/LMDVD.h"
#include "media/LMDVDIO.h"
#include "media/LMDVDSource.h"
#include "media/LMFFMedia.h"
#include "media/LibMedia.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <thread>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

using namespace dvdtest;

namespace {

std::shared_ptr<LMDVDMedia> run(int32_t start, int32_t count, int32_t vob)
{
    return std::make_shared<LMDVDMedia>(start, count, vob);
}

// Gives an empty array when the file cannot be opened or positioned, and a short one near its end,
// so a comparison with a full block fails instead of passing by chance.
QByteArray fileBytes(const QString &path, qint64 offset, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(size);
}

} // namespace

// --- Merging rules on synthetic tables -------------------------------------------------------

TEST(DVDReaderCells, RunsMergeOnlyBackToBackCellsOfOneVideoObject)
{
    // A cell is first sector, last sector and video object, with the last sector included: {0, 9,
    // 1} covers 10 sectors. A run holds a start and a count instead.
    struct Case {
        const char *what;
        QList<LMDVDCell> cells;
        QList<std::array<int32_t, 3>> runs; // start, count, vob
    };
    // A cell joins the current run only if it has the same object and starts one sector after the
    // run's end. A rejected cell does not break the run: {0, 9}, {30, 20}, {10, 19} still gives
    // one run of 20 sectors. Unsigned sectors too large for the runs' signed 32-bit numbers are
    // rejected as well.
    const QList<Case> cases = {
        {"no cells", {}, {}},
        {"back to back in one object", {{0, 9, 1}, {10, 19, 1}, {20, 20, 1}}, {{0, 21, 1}}},
        {"next object starts a run", {{0, 9, 1}, {10, 19, 2}}, {{0, 10, 1}, {10, 10, 2}}},
        {"gap starts a run", {{0, 9, 1}, {11, 19, 1}}, {{0, 10, 1}, {11, 9, 1}}},
        {"going back starts a run", {{10, 19, 1}, {0, 9, 1}}, {{10, 10, 1}, {0, 10, 1}}},
        {"return to an object", {{0, 9, 1}, {10, 19, 2}, {20, 29, 1}}, {{0, 10, 1}, {10, 10, 2}, {20, 10, 1}}},
        {"reversed cell left out", {{0, 9, 1}, {30, 20, 1}, {10, 19, 1}}, {{0, 20, 1}}},
        {"sector beyond the engine's range left out", {{0xFFFFFFF0u, 0xFFFFFFFFu, 1}, {0, 0, 1}}, {{0, 1, 1}}},
    };
    for (const Case &c : cases) {
        const auto runs = LMDVDTitle::runsFromCells(c.cells);
        // Asserted, not expected, because the loop below indexes the expected list by the same
        // number.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        for (int i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i]->start_sector(), c.runs[i][0]) << c.what << " run " << i;
            EXPECT_EQ(runs[i]->sector_count(), c.runs[i][1]) << c.what << " run " << i;
            EXPECT_EQ(runs[i]->vob_id(), c.runs[i][2]) << c.what << " run " << i;
        }
    }
}

TEST(DVDReaderCells, VideoObjectSpansCoverTheirCellsAndIgnoreBadNumbers)
{
    // A span goes from the lowest first sector to the highest last sector of an object, whatever
    // the order of its cells and including gaps. Object 2 has 100-199 and 300-399, so its span is
    // 100-399, or 300 sectors.
    const QList<LMDVDCell> addresses = {
        {100, 199, 2}, {0, 49, 1}, {50, 99, 1}, {300, 399, 2}, // spans 0-99 and 100-399
        {0, 10, 0}, {0, 10, 3}, {0, 10, -1}, {90, 80, 1},      // not in the set, or reversed
    };
    const auto medias = LMDVDTitleSet::mediasFromCellAddresses(2, addresses);
    ASSERT_EQ(medias.size(), 2);
    EXPECT_EQ(medias[0]->start_sector(), 0);
    EXPECT_EQ(medias[0]->sector_count(), 100);
    EXPECT_EQ(medias[1]->start_sector(), 100);
    EXPECT_EQ(medias[1]->sector_count(), 300);

    LMDVDTitleSet set;
    set.setMedias(medias);
    // The lookup counts from 0 while the cell table counts objects from 1, so index 1 is object 2.
    // An index outside the list gives null.
    EXPECT_EQ(set.mediaForVob(1), medias[1]);
    EXPECT_EQ(set.mediaForVob(2), nullptr);
    EXPECT_EQ(set.mediaForVob(-1), nullptr);
    // A negative object count gives an empty list even though the addresses themselves are usable.
    EXPECT_TRUE(LMDVDTitleSet::mediasFromCellAddresses(-5, addresses).isEmpty());
}

TEST(DVDReaderCells, SubMediaIsTheOverlap)
{
    const LMDVDMedia media(100, 50, 3);
    // The media covers sectors 100 to 149. A request for 120 to 219 is cut at 149, leaving 30
    // sectors.
    const auto inside = media.subMediaAt(120, 100);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->start_sector(), 120);
    EXPECT_EQ(inside->sector_count(), 30);
    // The part does not take over the object number 3 of its parent.
    EXPECT_EQ(inside->vob_id(), 0);
    // 150 is the first sector after the media, and the next request ends at 99, just before it.
    // Touching is not overlapping, so both give null.
    EXPECT_EQ(media.subMediaAt(150, 10), nullptr);
    EXPECT_EQ(media.subMediaAt(0, 100), nullptr);
    EXPECT_EQ(media.description(), QStringLiteral("start:100 count:50"));
}

TEST(DVDReaderCells, LongTitlesSplitIntoOneSourcePerRun)
{
    auto dvd = std::make_shared<LMDVD>();
    dvd->setVolume(QStringLiteral("SYN"));
    auto set = std::make_shared<LMDVDTitleSet>();
    set->setTitle_set(1);
    QList<std::shared_ptr<LMDVDTitle>> titles;
    // 199 and 200 sit on either side of the limit: below 200 runs a title stays one source, from
    // 200 on it gets one source per run.
    for (int count : {3, 199, 200, 250}) {
        auto title = std::make_shared<LMDVDTitle>();
        title->setTitle(int(titles.size()));
        QList<std::shared_ptr<LMDVDMedia>> runs;
        // The runs are 5 sectors long and 10 apart, so they stay separate runs with gaps between
        // them.
        for (int i = 0; i < count; ++i)
            runs << run(i * 10, 5, 1);
        title->setMedias(runs);
        titles << title;
    }
    set->setTitles(titles);
    dvd->setTitle_sets({set});

    const auto sources = dvd->titleSources();
    // 452 sources in all, in title order, so the first run of the 200-run title is at index 2.
    ASSERT_EQ(sources.size(), 1 + 1 + 200 + 250);
    // A null media marks a source for the whole title; its sector count is the sum of the runs, 3
    // * 5 = 15.
    EXPECT_EQ(sources[0]->media(), nullptr);
    EXPECT_EQ(sources[0]->sector_count(), 15);
    EXPECT_EQ(sources[1]->media(), nullptr);
    EXPECT_EQ(sources[2]->media(), titles[2]->medias()[0]);
    EXPECT_EQ(sources.last()->media(), titles[3]->medias().last());
    EXPECT_EQ(sources.last()->sector_count(), 5);
    // Volume, title set and title number. The title is stored from 0 and shown from 1, so title 3
    // ends in 4.
    EXPECT_EQ(sources.last()->name(), QStringLiteral("SYN_1_4"));
    EXPECT_TRUE(sources.last()->isDVD());
    // Without a reader nothing is read, and nothing crashes.
    uint8_t buffer[2048];
    EXPECT_EQ(sources.last()->readBlock(0, 1, buffer), 0);
    EXPECT_TRUE(sources.last()->createMedias().isEmpty());
}

TEST(DVDReaderSetUp, DvdcssEnvironmentIsSetBeforeMain)
{
    // The library's static initialiser has run before any test.
    EXPECT_EQ(qgetenv("DVDCSS_VERBOSE"), QByteArray("0"));
    // The variable holds bytes in the file system's encoding, so it is decoded before being
    // compared with the folder's QString.
    EXPECT_EQ(QFile::decodeName(qgetenv("DVDCSS_CACHE")), LMDVD::dvdcssCacheFolder());
    EXPECT_TRUE(LMDVD::dvdcssCacheFolder().endsWith(QStringLiteral("/org.korvane.studio/dvdcss")));
}

// --- Volumes made with dvdauthor -------------------------------------------------------------

class DVDReaderVolume : public ::testing::Test {
protected:
    // The volume is authored once for the whole suite because running the external tools is slow.
    // Tests share it and must not change it; the damage test works on copies.
    static void SetUpTestSuite()
    {
        dir_ = new kvtest::FixtureDir;
        fixture_ = new DvdFixture;
        ready_ = makeDvd(*dir_, fixture_);
    }
    static void TearDownTestSuite()
    {
        delete fixture_;
        delete dir_;
        fixture_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // Machines without the tools skip these tests instead of failing them. A skip in SetUp
        // also keeps the test body from running with an unfinished fixture.
        if (!ready_)
            GTEST_SKIP() << "dvdauthor or genisoimage could not make the fixture volume";
    }

    static inline kvtest::FixtureDir *dir_ = nullptr;
    static inline DvdFixture *fixture_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(DVDReaderVolume, FolderAndImageReadTheSameTitleSets)
{
    // The VIDEO_TS folder, its parent and the disc image are three ways to name one volume, and
    // all must give the same tables.
    for (const QString &path : {fixture_->videoTs, fixture_->folder, fixture_->iso}) {
        SCOPED_TRACE(path.toStdString());
        const auto dvd = LMDVD::open(path);
        ASSERT_TRUE(dvd);
        EXPECT_EQ(dvd->path(), path);
        ASSERT_EQ(dvd->title_sets().size(), 1);
        const auto set = dvd->title_sets()[0];
        EXPECT_EQ(set->title_set(), 1);
        EXPECT_EQ(set->dvdFormat(), QStringLiteral("ntsc"));
        EXPECT_EQ(set->display_aspect_ratio(), QStringLiteral("4:3"));
        // The second audio stream was authored without a language and is reported as English, so
        // it still has a name and the list keeps its stream order.
        EXPECT_EQ(set->audioLanguages(),
                  QStringList({LibMedia::displayStringForLanguage(QStringLiteral("de")),
                               LibMedia::displayStringForLanguage(QStringLiteral("en"))}));
        EXPECT_EQ(set->subtitleLanguages(), QStringList{LibMedia::displayStringForLanguage(QStringLiteral("fr"))});
        ASSERT_EQ(set->medias().size(), 3); // three video objects

        ASSERT_EQ(set->titles().size(), 2);
        const auto first = set->titles()[0];
        EXPECT_EQ(first->title(), 0);
        EXPECT_EQ(first->paletteList(), fixturePalette());
        ASSERT_EQ(first->medias().size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Each clip is a video object of its own, so the runs of the first title coincide with
            // the objects' spans and are numbered from 1.
            EXPECT_EQ(first->medias()[i]->vob_id(), i + 1);
            EXPECT_EQ(first->medias()[i]->start_sector(), set->medias()[i]->start_sector());
            EXPECT_EQ(first->medias()[i]->sector_count(), set->medias()[i]->sector_count());
        }
        EXPECT_EQ(set->titles()[1]->title(), 1);
        // The second title reuses the first clip, which is why the set has three objects and not
        // four.
        ASSERT_EQ(set->titles()[1]->medias().size(), 1);

        const auto sources = dvd->titleSources();
        ASSERT_EQ(sources.size(), 2);
        EXPECT_EQ(sources[0]->palette(), fixturePalette());
        EXPECT_EQ(sources[0]->audioNames(), set->audioLanguages());
        EXPECT_EQ(sources[0]->subtitleNames(), set->subtitleLanguages());
        EXPECT_EQ(sources[1]->path(), path);
        // Widened before multiplying: at 2048 bytes a sector, 32 bits overflow from 1048576
        // sectors on.
        EXPECT_EQ(sources[0]->filesize(), int64_t(first->sector_count()) * 2048);
    }
}

TEST_F(DVDReaderVolume, NamesComeFromTheVolumeIdOrTheFolder)
{
    // An image is named by its volume id. A folder is named by the directory that holds VIDEO_TS,
    // whether the path names VIDEO_TS, ends in a slash or stops at the parent.
    EXPECT_EQ(LMDVD::open(fixture_->iso)->volume(), QStringLiteral("KVDVD"));
    EXPECT_EQ(LMDVD::open(fixture_->videoTs)->volume(), QStringLiteral("MYDISC"));
    EXPECT_EQ(LMDVD::open(fixture_->videoTs + QStringLiteral("/"))->volume(), QStringLiteral("MYDISC"));
    EXPECT_EQ(LMDVD::open(fixture_->folder)->volume(), QStringLiteral("MYDISC"));
    const auto sources = LMDVD::open(fixture_->iso)->titleSources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[1]->name(), QStringLiteral("KVDVD_1_2"));

    // A path that cannot be opened and an empty path both give null, not an empty volume.
    EXPECT_EQ(LMDVD::open(dir_->file(QStringLiteral("missing"))), nullptr);
    EXPECT_EQ(LMDVD::open(QString()), nullptr);
}

TEST_F(DVDReaderVolume, SectorReadsMatchTheVideoObjectFile)
{
    // Start sectors count from the beginning of the title set's video data, and this small volume
    // keeps all of it in one file, so sector * 2048 is directly an offset in that file.
    const QString vob = fixture_->videoTs + QStringLiteral("/VTS_01_1.VOB");
    for (const QString &path : {fixture_->videoTs, fixture_->iso}) {
        SCOPED_TRACE(path.toStdString());
        const auto dvd = LMDVD::open(path);
        ASSERT_TRUE(dvd);
        const auto sources = dvd->titleSources();
        ASSERT_EQ(sources.size(), 2);
        const auto perRun = sources[0]->dvdMediaSources();
        ASSERT_EQ(perRun.size(), 3);
        // The last run starts well inside the file, so a read that forgot to add the run's start
        // would return the wrong bytes.
        const auto source = perRun[2];
        const int64_t base = int64_t(source->media()->start_sector()) * 2048;
        const int32_t count = source->sector_count();
        ASSERT_GT(count, 4);

        QByteArray block(3 * 2048, '\0');
        // The result is a number of sectors, not bytes, and positions are relative to the source.
        EXPECT_EQ(source->readBlock(1, 3, reinterpret_cast<uint8_t *>(block.data())), 3);
        EXPECT_EQ(block, fileBytes(vob, base + 2048, 3 * 2048));
        // Five sectors are asked for at the last one, and the count is cut to the one that exists.
        // A start at the end or before 0 reads nothing.
        EXPECT_EQ(source->readBlock(count - 1, 5, reinterpret_cast<uint8_t *>(block.data())), 1);
        EXPECT_EQ(source->readBlock(count, 1, reinterpret_cast<uint8_t *>(block.data())), 0);
        EXPECT_EQ(source->readBlock(-1, 1, reinterpret_cast<uint8_t *>(block.data())), 0);

        // 100 bytes at byte 4000: the rest of the second sector.
        QByteArray bytes(100, '\0');
        // Byte 4000 lies in sector 1, which ends at 4096, so a read that starts inside a sector
        // stops after 96 bytes and leaves the offset on a sector boundary.
        source->setRead_offset(4000);
        EXPECT_EQ(LMCustomSource::read_packet(source.get(), reinterpret_cast<uint8_t *>(bytes.data()), 100), 96);
        EXPECT_EQ(bytes.left(96), fileBytes(vob, base + 4000, 96));
        EXPECT_EQ(source->read_offset(), 4096);

        // Whole sectors go straight into the buffer.
        QByteArray big(5000, '\0');
        // 5000 bytes hold two whole sectors, 4096 bytes. The remaining 904 are left to the next
        // call, so the caller has to accept short reads.
        EXPECT_EQ(LMCustomSource::read_packet(source.get(), reinterpret_cast<uint8_t *>(big.data()), 5000), 4096);
        EXPECT_EQ(big.left(4096), fileBytes(vob, base + 4096, 4096));

        // The end answers AVERROR_EOF; negative positions are refused.
        EXPECT_EQ(LMCustomSource::seek(source.get(), 0, AVSEEK_SIZE), source->filesize());
        // Ten bytes before the end: the next read returns these 10, and only the one after it
        // reports the end.
        EXPECT_EQ(LMCustomSource::seek(source.get(), -10, SEEK_END), source->filesize() - 10);
        EXPECT_EQ(LMCustomSource::read_packet(source.get(), reinterpret_cast<uint8_t *>(bytes.data()), 100), 10);
        EXPECT_EQ(LMCustomSource::read_packet(source.get(), reinterpret_cast<uint8_t *>(bytes.data()), 100), AVERROR_EOF);
        EXPECT_LT(LMCustomSource::seek(source.get(), -1, SEEK_SET), 0);
        // Sets the position directly, past the check in seek, so the read itself has to cope with
        // a negative offset.
        source->setRead_offset(-4096);
        EXPECT_EQ(LMCustomSource::read_packet(source.get(), reinterpret_cast<uint8_t *>(bytes.data()), 100), AVERROR_EOF);

        // A whole-title source reads its runs one after another in playback order.
        const auto title = sources[1];
        const int64_t titleBase = int64_t(title->title()->medias()[0]->start_sector()) * 2048;
        EXPECT_EQ(title->readBlock(0, 1, reinterpret_cast<uint8_t *>(block.data())), 1);
        EXPECT_EQ(block.left(2048), fileBytes(vob, titleBase, 2048));
        const auto whole = sources[0];
        const int32_t firstRun = whole->title()->medias()[0]->sector_count();
        // Three sectors are asked for at the last sector of the first run. The read stops at the
        // run's end even though more runs follow, so a caller goes on from the returned count.
        EXPECT_EQ(whole->readBlock(firstRun - 1, 3, reinterpret_cast<uint8_t *>(block.data())), 1);
        EXPECT_EQ(whole->readBlock(firstRun, 1, reinterpret_cast<uint8_t *>(block.data())), 1);
        // Source sector firstRun is the first sector of the second run, found at that run's own
        // place in the file.
        EXPECT_EQ(block.left(2048), fileBytes(vob, int64_t(whole->title()->medias()[1]->start_sector()) * 2048, 2048));
    }
}

TEST_F(DVDReaderVolume, SourcesOfOneVolumeReadAtOnce)
{
    const auto dvd = LMDVD::open(fixture_->iso);
    ASSERT_TRUE(dvd);
    const auto sources = dvd->titleSources();
    ASSERT_EQ(sources.size(), 2);
    // Reading one sector per call gives the two threads many chances to interleave on the volume.
    auto readAll = [](const std::shared_ptr<LMDVDSource> &source) {
        QByteArray all(int(source->filesize()), '\0');
        for (int32_t s = 0; s < source->sector_count(); ++s)
            source->readBlock(s, 1, reinterpret_cast<uint8_t *>(all.data()) + int64_t(s) * 2048);
        return all;
    };
    // The reference bytes are read before any thread starts, so they cannot suffer from the same
    // interference.
    const QByteArray expected0 = readAll(sources[0]);
    const QByteArray expected1 = readAll(sources[1]);
    // Each thread gets its own source object, both made from the one opened image.
    auto copy0 = std::static_pointer_cast<LMDVDSource>(sources[0]->copy());
    auto copy1 = std::static_pointer_cast<LMDVDSource>(sources[1]->copy());
    QByteArray got0, got1;
    std::thread one([&] { got0 = readAll(copy0); });
    std::thread two([&] { got1 = readAll(copy1); });
    // Both threads write into local arrays by reference, so they must have ended before the
    // comparison and before those arrays go away.
    one.join();
    two.join();
    EXPECT_EQ(got0, expected0);
    EXPECT_EQ(got1, expected1);
}

TEST_F(DVDReaderVolume, TitleMediasFollowOneAnotherAndDropShortRuns)
{
    const auto dvd = LMDVD::open(fixture_->iso);
    ASSERT_TRUE(dvd);
    const auto sources = dvd->titleSources();
    ASSERT_EQ(sources.size(), 2);
    const auto medias = sources[0]->createMedias();
    // The one-frame run in the middle is too short to keep.
    ASSERT_EQ(medias.size(), 2);
    for (const auto &media : medias) {
        EXPECT_TRUE(media->hasVideo());
        EXPECT_TRUE(media->hasAudio());
        // The authored length need not be exactly 2 s, hence the wide margin; it still tells a
        // clip from the one-frame run.
        EXPECT_NEAR(lm_ff_time_to_double(media->duration()), 2.0, 0.3);
        EXPECT_TRUE(media->source()->isDVD());
    }
    EXPECT_EQ(medias[0]->movie_position(), 0);
    // The second media starts exactly where the first ends, so the dropped run leaves no gap in
    // the movie's time line.
    EXPECT_EQ(medias[1]->movie_position(), medias[0]->duration());
    EXPECT_EQ(medias[0]->audioNames(), dvd->title_sets()[0]->audioLanguages());

    // A picture decodes from the DVD's sectors.
    AVFrame *frame = medias[1]->videoFrameAtTime(500000);
    EXPECT_NE(frame, nullptr);
}

TEST_F(DVDReaderVolume, DiagnosticLogsAVolume)
{
    EXPECT_TRUE(LMDVDIO::test(fixture_->iso));
    EXPECT_FALSE(LMDVDIO::test(dir_->file(QStringLiteral("missing"))));
}

// Damaged information files: each copy of the volume opens to a clear result or none, and
// whatever opens can be read to its end without a crash.
TEST_F(DVDReaderVolume, DamagedInformationFilesNeverCrash)
{
    struct Damage {
        const char *file;
        int offset;     // byte to change, or -1 to truncate
        int value;      // new byte value, or the length kept when truncating
    };
    const QList<Damage> damages = {
        {"VIDEO_TS.IFO", -1, 0},    {"VIDEO_TS.IFO", -1, 100},   {"VIDEO_TS.IFO", 0x3e, 0xff},
        {"VIDEO_TS.IFO", 0x3f, 0xff}, {"VIDEO_TS.IFO", 0x0c, 0xff}, {"VTS_01_0.IFO", -1, 0},
        {"VTS_01_0.IFO", -1, 300},  {"VTS_01_0.IFO", -1, 2048},  {"VTS_01_0.IFO", -1, 4096},
        {"VTS_01_0.IFO", 0xe0, 0xff}, {"VTS_01_0.IFO", 0xe1, 0xff}, {"VTS_01_0.IFO", 0x203, 0xff},
        {"VTS_01_0.IFO", 0x201, 0x30}, {"VTS_01_0.IFO", 0x255, 0x40},
    };
    // Offsets inside the tables found from the file itself: the cell address table and the
    // first program chain's cell tables.
    const QByteArray vts = fileBytes(fixture_->videoTs + QStringLiteral("/VTS_01_0.IFO"), 0, 1 << 20);
    // Makes sure the table pointers read below lie inside the file.
    ASSERT_GT(vts.size(), 0x100);
    // Reads a big-endian 32-bit number, as DVD information files store them, and gives 0 outside
    // the file. Each byte goes through uint8_t first, since a signed char of 0xff would extend its
    // sign over the higher bytes.
    auto be32 = [&](int at) {
        return at + 4 <= vts.size() ? int(uint8_t(vts[at]) << 24 | uint8_t(vts[at + 1]) << 16
                                           | uint8_t(vts[at + 2]) << 8 | uint8_t(vts[at + 3]))
                                    : 0;
    };
    QList<Damage> all = damages;
    // The stored pointers are sector numbers, so they become byte offsets by multiplying with
    // 2048.
    const int cadt = be32(0xe0) * 2048;   // VTS_C_ADT sector
    const int pgcit = be32(0xcc) * 2048;  // VTS_PGCIT sector
    for (int delta : {0, 1, 4, 8, 9, 10, 11, 12, 13, 14, 20, 21, 24})
        all.append({"VTS_01_0.IFO", cadt + delta, 0xff});
    // The offset of a program chain is relative to the start of its table, not to the file.
    const int pgc = pgcit + be32(pgcit + 12);
    for (int delta : {2, 3, 0xe8, 0xe9, 0xea, 0xeb, 0xfa, 0xfb, 0x102, 0x103})
        all.append({"VTS_01_0.IFO", pgc + delta, 0xff});
    for (int delta : {0, 1})
        all.append({"VTS_01_0.IFO", pgcit + delta, 0xff});

    int index = 0;
    for (const Damage &damage : all) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 -> %3").arg(QLatin1String(damage.file)).arg(damage.offset).arg(damage.value).toStdString());
        // Each case gets a numbered folder of its own, so damage never adds up across cases.
        const QString copy = dir_->file(QStringLiteral("damaged%1/VIDEO_TS").arg(index++));
        ASSERT_TRUE(copyVideoTs(fixture_->videoTs, copy));
        // The backup copies hold the same tables undamaged; with them in place a reader could fall
        // back and the damage would go untested.
        for (const char *backup : {"VIDEO_TS.BUP", "VTS_01_0.BUP"})
            QFile::remove(copy + QLatin1Char('/') + QLatin1String(backup));
        QFile file(copy + QLatin1Char('/') + QLatin1String(damage.file));
        if (damage.offset < 0) {
            ASSERT_TRUE(file.resize(damage.value));
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Writing past the end would lengthen the file instead of changing a byte, so such a
            // case is skipped.
            if (damage.offset >= file.size())
                continue;
            file.seek(damage.offset);
            file.write(QByteArray(1, char(damage.value)));
            // Closing flushes the changed byte, so the reader sees it when it opens the copy.
            file.close();
        }
        // Null is a valid outcome for a damaged volume; only a crash or a hang would fail here.
        const auto dvd = LMDVD::open(copy);
        if (!dvd)
            continue;
        for (const auto &source : dvd->titleSources()) {
            QByteArray buffer(64 * 2048, '\0');
            int32_t sector = 0;
            while (sector < source->sector_count()) {
                const int got = source->readBlock(sector, 64, reinterpret_cast<uint8_t *>(buffer.data()));
                // A damaged table can claim more sectors than the files hold. Stopping when
                // nothing is read keeps the loop from running forever on such a count.
                if (got <= 0)
                    break;
                sector += got;
            }
            // The result does not matter: a damaged title may give no medias, and the call only
            // has to return.
            source->createMedias();
        }
        QDir(copy).removeRecursively();
    }
}
