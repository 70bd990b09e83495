// The DVD export end to end through the slideshow-export driver: generated photos and music
// become a PAL 4:3 DVD package and an NTSC 16:9 ISO image with menus, and a disc burned to a
// pseudo-drive; libdvdread reads them back (standard, aspect, AC-3 sound, the title as long as
// the timeline) and isoinfo shows the volume id. Bad DVD options are refused with one line.
#include "export/BurnWorkflowFixtures.h"
#include "export/ExportDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

namespace {

using exporttest::driverPath;
using exporttest::DriverRun;

// Supplies a default limit of 400000 ms, meant for whole exports; the refusal cases pass a shorter
// one.
DriverRun runDriver(const QStringList &arguments, int timeoutMs = 400000)
{
    return exporttest::runDriver(arguments, timeoutMs);
}

// What libdvdread says of the first title set.
struct TitleInfo {
    bool opened = false;
    int titles = 0;
    // The codes start at -1 because 0 is a real answer for the format, aspect and audio fields. A
    // disc that could not be read therefore cannot pass for NTSC, 4:3 or AC-3.
    int videoFormat = -1;  // 0 NTSC, 1 PAL
    int aspect = -1;       // 0 4:3, 3 16:9
    int audioFormat = -1;  // 0 AC-3
    int audioRate = -1;    // 0 48 kHz
    double seconds = 0;    // the title's playing time
    double fps = 0;
    bool menuVideo = false;
};

// DVD times store one decimal digit in each half byte, so 0x25 means 25: 2 * 10 + 5.
int bcd(uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0f);
}

// Gathers the facts from the disc's two IFO files and its menu VOB. A part that cannot be opened
// leaves its fields at their defaults, so the caller's expectations fail instead of the reader
// crashing.
TitleInfo readTitle(const QString &path)
{
    TitleInfo info;
    // The path may be a DVD folder, an ISO image or the file behind a pseudo-drive; the tests use
    // all three.
    dvd_reader_t *reader = DVDOpen(QFile::encodeName(path).constData());
    if (!reader)
        return info;
    info.opened = true;
    // Number 0 opens the disc's video manager, whose title table counts the titles of the whole
    // disc.
    if (ifo_handle_t *vmg = ifoOpen(reader, 0)) {
        info.titles = vmg->tt_srpt ? vmg->tt_srpt->nr_of_srpts : 0;
        ifoClose(vmg);
    }
    // Number 1 opens the first title set, which holds the stream attributes and the playing time.
    if (ifo_handle_t *vts = ifoOpen(reader, 1)) {
        if (vts->vtsi_mat) {
            info.videoFormat = vts->vtsi_mat->vts_video_attr.video_format;
            info.aspect = vts->vtsi_mat->vts_video_attr.display_aspect_ratio;
            // The first audio entry is read only when a stream is declared; otherwise both audio
            // fields stay at -1.
            if (vts->vtsi_mat->nr_of_vts_audio_streams > 0) {
                info.audioFormat = vts->vtsi_mat->vts_audio_attr[0].audio_format;
                info.audioRate = vts->vtsi_mat->vts_audio_attr[0].sample_frequency;
            }
        }
        // Only the first program chain is timed. Each pointer on the way is tested before use,
        // because a damaged or incomplete IFO may lack the table or the chain.
        if (vts->vts_pgcit && vts->vts_pgcit->nr_of_pgci_srp > 0 && vts->vts_pgcit->pgci_srp[0].pgc) {
            const dvd_time_t &t = vts->vts_pgcit->pgci_srp[0].pgc->playback_time;
            // The top two bits of the frame byte carry the rate: the pattern 0x40 means 25 frames
            // a second, and other patterns are taken as 30000/1001.
            info.fps = (t.frame_u & 0xc0) == 0x40 ? 25.0 : 30000.0 / 1001.0;
            // The low six bits are the frame count in BCD. For 1 minute 5 seconds with frame byte
            // 0x52, the rate is 25 and the count is 12, giving 65 + 12 / 25 = 65.48 seconds.
            info.seconds = bcd(t.hour) * 3600 + bcd(t.minute) * 60 + bcd(t.second) + bcd(t.frame_u & 0x3f) / info.fps;
        }
        ifoClose(vts);
    }
    if (dvd_file_t *menu = DVDOpenFile(reader, 1, DVD_READ_MENU_VOBS)) {
        // An empty menu VOB counts as no menu, and so does the negative size libdvdread returns on
        // an error.
        info.menuVideo = DVDFileSize(menu) > 0;
        DVDCloseFile(menu);
    }
    // The reader is closed last, after the IFO and file handles that were opened through it.
    DVDClose(reader);
    return info;
}

// The progress lines climb to 1 through the half-way mark (the converted movie).
void expectProgressToTheEnd(const QList<double> &progress)
{
    // A fatal failure here leaves this helper, not the calling test. It must come before last(),
    // which may not be called on an empty list.
    ASSERT_FALSE(progress.isEmpty());
    // Equal neighbours are allowed, so a repeated value passes, but a step back does not.
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]) << "at line " << i;
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // One value must lie above 0.45 and up to 0.5, and another strictly between 0.5 and 1. A run
    // that jumps from 0.4 straight to 1 climbs correctly but fails both checks.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.45 && p <= 0.5; }));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.5 && p < 1.0; }));
}

} // namespace

// The photos and the music are made once and shared by the suite. GoogleTest builds a new fixture
// object for each test, so dir_ and the outputs in it belong to one test alone.
class DVDExportTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that the shared folder object ends in TearDownTestSuite instead of at
        // program exit.
        fixtures_ = new kvtest::FixtureDir;
        // One landscape and one portrait photo, so the exports that take both get two different
        // picture shapes. A failed creation is caught in SetUp.
        photos_ = {kvtest::makeImage(*fixtures_, QStringLiteral("a.jpg"), 640, 480),
                   kvtest::makeImage(*fixtures_, QStringLiteral("b.png"), 480, 640)};
        music_ = kvtest::makeTone(*fixtures_, QStringLiteral("music.wav"), 4.0, 440);
    }
    static void TearDownTestSuite()
    {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests may
        // use the driver and the fixture paths without checking them again.
        if (driverPath().isEmpty())
            GTEST_SKIP() << "slideshow-export is not built";
        for (const QString &photo : photos_)
            ASSERT_FALSE(photo.isEmpty()) << "ffmpeg could not make the photos";
        ASSERT_FALSE(music_.isEmpty());
    }

    static kvtest::FixtureDir *fixtures_;
    static QStringList photos_;
    static QString music_;
    kvtest::FixtureDir dir_;
};

kvtest::FixtureDir *DVDExportTool::fixtures_ = nullptr;
QStringList DVDExportTool::photos_;
QString DVDExportTool::music_;

TEST_F(DVDExportTool, BadDVDOptionsAreRefusedWithOneLine)
{
    const QString photo = photos_.first();
    const QString iso = dir_.file(QStringLiteral("o.iso"));
    // This file stands at an output path before the driver runs; its content is compared at the
    // end to show that the refusal did not touch it.
    const QString existing = dir_.file(QStringLiteral("mine.iso"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    // These options are valid, as are those in the image list below. A case adds, changes or
    // leaves out something, so the reported reason can be traced to that one difference.
    const QStringList base{QStringLiteral("--dvd"), QStringLiteral("ntsc"), QStringLiteral("--aspect"), QStringLiteral("4:3")};
    const QStringList image{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"),
                            QStringLiteral("Trip"), QStringLiteral("--out"), iso};
    // The reason is a fragment looked for inside the error line, so the rest of the wording may
    // change without breaking the case.
    struct Case {
        QStringList args;
        const char *reason;
    };
    // The cases cover DVD options without --dvd, bad values, options that clash, missing options,
    // names holding a slash and output paths that do not suit the chosen output. The suffix test
    // is case-sensitive: o.ISO is refused where o.iso would do.
    const QList<Case> cases{
        {QStringList{QStringLiteral("--aspect"), QStringLiteral("4:3"), QStringLiteral("--out"), dir_.file(QStringLiteral("o.mov")), photo},
         "--aspect needs --dvd"},
        {QStringList{QStringLiteral("--no-menu"), QStringLiteral("--out"), dir_.file(QStringLiteral("o.mov")), photo}, "--no-menu needs --dvd"},
        {QStringList{QStringLiteral("--dvd-name"), QStringLiteral("X"), QStringLiteral("--out"), dir_.file(QStringLiteral("o.mov")), photo},
         "--dvd-name needs --dvd"},
        {QStringList{QStringLiteral("--dvd"), QStringLiteral("secam"), QStringLiteral("--aspect"), QStringLiteral("4:3")} + image + QStringList{photo},
         "bad TV standard"},
        {QStringList{QStringLiteral("--dvd"), QStringLiteral("pal"), QStringLiteral("--aspect"), QStringLiteral("5:4")} + image + QStringList{photo},
         "bad aspect"},
        {QStringList{QStringLiteral("--dvd"), QStringLiteral("pal")} + image + QStringList{photo}, "needs --aspect"},
        {base + QStringList{QStringLiteral("--menu"), QStringLiteral("Cartoon"), QStringLiteral("--no-menu")} + image + QStringList{photo},
         "exclude each other"},
        {base + QStringList{QStringLiteral("--menu"), QStringLiteral("NoSuchMenu")} + image + QStringList{photo}, "unknown menu template"},
        {base + QStringList{QStringLiteral("--menu-duration"), QStringLiteral("0")} + image + QStringList{photo}, "bad menu duration"},
        {base + QStringList{QStringLiteral("--no-menu"), QStringLiteral("--menu-duration"), QStringLiteral("2")} + image + QStringList{photo},
         "needs a menu"},
        {base + QStringList{QStringLiteral("--size"), QStringLiteral("640x360")} + image + QStringList{photo}, "does not go with --dvd"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("cd"), QStringLiteral("--dvd-name"), QStringLiteral("T"),
                            QStringLiteral("--out"), iso, photo},
         "bad DVD output"},
        {base + QStringList{QStringLiteral("--dvd-name"), QStringLiteral("T"), QStringLiteral("--out"), iso, photo}, "needs --dvd-output"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--out"), iso, photo}, "needs --dvd-name"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"), QStringLiteral("../x"),
                            QStringLiteral("--out"), iso, photo},
         "bad DVD name"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"), QStringLiteral("a/b"),
                            QStringLiteral("--out"), iso, photo},
         "bad DVD name"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"), QString(),
                            QStringLiteral("--out"), iso, photo},
         "bad DVD name"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"), QStringLiteral("   "),
                            QStringLiteral("--out"), iso, photo},
         "bad DVD name"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("disc"), QStringLiteral("--dvd-name"), QStringLiteral("T"), photo},
         "needs --burn-device"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("disc"), QStringLiteral("--dvd-name"), QStringLiteral("T"),
                            QStringLiteral("--burn-device"), QStringLiteral("stdio:") + dir_.file(QStringLiteral("d.img")),
                            QStringLiteral("--out"), iso, photo},
         "--out is not used"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("disc"), QStringLiteral("--dvd-name"), QStringLiteral("T"),
                            QStringLiteral("--burn-device"), QStringLiteral("sr0"), photo},
         "bad burn device"},
        {base + image + QStringList{QStringLiteral("--burn-device"), QStringLiteral("stdio:") + dir_.file(QStringLiteral("d.img")), photo},
         "goes only with --dvd-output disc"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"), QStringLiteral("T"),
                            QStringLiteral("--out"), dir_.file(QStringLiteral("o.ISO")), photo},
         "must be a .iso"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("package"), QStringLiteral("--dvd-name"), QStringLiteral("T"),
                            QStringLiteral("--out"), dir_.file(QStringLiteral("o")), photo},
         "must be a .dvdmedia"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("folder"), QStringLiteral("--dvd-name"), QStringLiteral("T"),
                            QStringLiteral("--out"), iso, photo},
         "cannot be named"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"), QStringLiteral("T")} + QStringList{photo},
         "--out PATH is required"},
        {base + QStringList{QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"), QStringLiteral("T"),
                            QStringLiteral("--out"), existing, photo},
         "already exists"},
        {base + image + QStringList{dir_.file(QStringLiteral("missing.jpg"))}, "cannot read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const DriverRun run = runDriver(c.args, 60000);
        // Exit code 2 means the request was refused; a burn that is turned down because of the
        // drive's content ends with 1, as the pseudo-drive test shows.
        EXPECT_EQ(run.exitCode, 2);
        // This must be fatal because the next lines index the first entry. It also ends the loop,
        // so later cases are not tried after such a failure.
        ASSERT_EQ(run.errorLines.size(), 1) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.errorLines[0].startsWith(QLatin1String("slideshow-export: ")));
        EXPECT_TRUE(run.errorLines[0].contains(QLatin1String(c.reason))) << run.errorLines[0].toStdString();
        // Most cases name this same path, so a file left behind by one case would also fail those
        // after it.
        EXPECT_FALSE(QFileInfo::exists(iso));
    }
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}

// PAL 4:3 with a chosen menu into a ".dvdmedia" package.
TEST_F(DVDExportTool, PalFourThreeWithMenuIntoPackage)
{
    // The package output demands this suffix; the refusal cases show a plain name being turned
    // down.
    const QString package = dir_.file(QStringLiteral("Holiday.dvdmedia"));
    const DriverRun run = runDriver(QStringList{QStringLiteral("--dvd"), QStringLiteral("pal"), QStringLiteral("--aspect"),
                                                QStringLiteral("4:3"), QStringLiteral("--menu"), QStringLiteral("Classic/Blue"),
                                                QStringLiteral("--menu-duration"), QStringLiteral("1"), QStringLiteral("--dvd-output"),
                                                QStringLiteral("package"), QStringLiteral("--dvd-name"), QStringLiteral("Holiday"),
                                                QStringLiteral("--music"), music_, QStringLiteral("--out"), package}
                                    + photos_);
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    // Without this check a timeline of 0 would match the 0 seconds that readTitle leaves when it
    // finds no playing time.
    ASSERT_GT(run.timelineSeconds, 1.0);
    // The error stream also carries the driver's report on success, and its first line states the
    // stored frame size. That size is 720x576 for PAL, whatever the display aspect.
    EXPECT_TRUE(run.errorLines.first().contains(QLatin1String("720x576"))) << run.errorLines.first().toStdString();
    expectProgressToTheEnd(run.progress);
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")).isFile());
    const TitleInfo info = readTitle(package);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.titles, 1);
    // Format 1 is PAL and aspect 0 is 4:3; the two audio zeros below mean AC-3 at 48 kHz.
    EXPECT_EQ(info.videoFormat, 1);
    EXPECT_EQ(info.aspect, 0);
    EXPECT_EQ(info.audioFormat, 0);
    EXPECT_EQ(info.audioRate, 0);
    EXPECT_TRUE(info.menuVideo);
    EXPECT_DOUBLE_EQ(info.fps, 25.0);
    // The title may differ from the timeline by two frames, 2 / 25 = 0.08 seconds, plus 5 ms for
    // rounding.
    EXPECT_NEAR(info.seconds, run.timelineSeconds, 2.0 / 25 + 0.005);
}

// NTSC 16:9 with the default menu into an ISO image whose volume id is the DVD's name.
TEST_F(DVDExportTool, NtscWideWithDefaultMenuIntoImage)
{
    // The space in the name runs through the whole export: the driver's arguments, the output path
    // and the volume id.
    const QString iso = dir_.file(QStringLiteral("Summer Trip.iso"));
    const DriverRun run = runDriver(QStringList{QStringLiteral("--dvd"), QStringLiteral("ntsc"), QStringLiteral("--aspect"),
                                                QStringLiteral("16:9"), QStringLiteral("--menu-duration"), QStringLiteral("1"),
                                                QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"),
                                                QStringLiteral("Summer Trip"), QStringLiteral("--music"), music_,
                                                QStringLiteral("--out"), iso}
                                    + photos_);
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(run.errorLines.first().contains(QLatin1String("720x480"))) << run.errorLines.first().toStdString();
    // No --menu option is given, so the report must name the template the driver chose by itself.
    EXPECT_TRUE(run.errorLines.first().contains(QLatin1String("menu Cartoon/10"))) << run.errorLines.first().toStdString();
    expectProgressToTheEnd(run.progress);
    EXPECT_EQ(burntest::isoVolumeId(iso), QStringLiteral("Summer Trip"));
    const TitleInfo info = readTitle(iso);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.titles, 1);
    EXPECT_EQ(info.videoFormat, 0);
    EXPECT_EQ(info.aspect, 3);
    EXPECT_EQ(info.audioFormat, 0);
    EXPECT_TRUE(info.menuVideo);
    // 30000 / 1001 is about 29.97. This check also guards the next one, where a rate of 0 would
    // make the tolerance infinite.
    EXPECT_NEAR(info.fps, 29.97, 0.01);
    EXPECT_NEAR(info.seconds, run.timelineSeconds, 2.0 / info.fps + 0.005);
}

// Without a menu, burned to a pseudo-drive; a drive holding data is erased only with --force.
TEST_F(DVDExportTool, BurnsToPseudoDriveErasingOnlyWithForce)
{
    const QString drive = dir_.file(QStringLiteral("disc.img"));
    QFile disc(drive);
    ASSERT_TRUE(disc.open(QIODevice::WriteOnly));
    // The 4096 bytes make the pseudo-drive count as holding data, which is what the first run must
    // refuse to erase.
    disc.write(QByteArray(4096, 'x'));
    disc.close();
    // Both runs use this same list, so --force is the only difference between the refusal and the
    // burn.
    const QStringList args = QStringList{QStringLiteral("--dvd"), QStringLiteral("ntsc"), QStringLiteral("--aspect"),
                                         QStringLiteral("4:3"), QStringLiteral("--no-menu"), QStringLiteral("--dvd-output"),
                                         QStringLiteral("disc"), QStringLiteral("--dvd-name"), QStringLiteral("Family"),
                                         QStringLiteral("--burn-device"), QStringLiteral("stdio:") + drive, photos_.first()};
    const DriverRun refused = runDriver(args);
    // The options themselves are valid, so the code is 1 and not the 2 of a refused command line.
    EXPECT_EQ(refused.exitCode, 1);
    // The lines are joined because the hint may stand on any of them, not just the first.
    EXPECT_TRUE(refused.errorLines.join(QLatin1Char('\n')).contains(QLatin1String("--force")))
        << refused.errorLines.join(QLatin1Char('\n')).toStdString();
    // The size is compared, not the bytes: a written disc image would be far larger than 4096.
    EXPECT_EQ(QFileInfo(drive).size(), 4096);

    const DriverRun run = runDriver(args + QStringList{QStringLiteral("--force")});
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    expectProgressToTheEnd(run.progress);
    EXPECT_EQ(burntest::isoVolumeId(drive), QStringLiteral("Family"));
    const TitleInfo info = readTitle(drive);
    // readTitle leaves 0 titles when the drive cannot be opened, so this also proves that the disc
    // was read. The menu check below could not, since false is its default.
    EXPECT_EQ(info.titles, 1);
    EXPECT_FALSE(info.menuVideo);
    EXPECT_NEAR(info.seconds, run.timelineSeconds, 2.0 / 29.97 + 0.005);
}
