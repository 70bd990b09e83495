// The control texts and subpictures through the real tools: spumux multiplexes the buttons into
// a menu video, dvdauthor builds the DVD structure, and libdvdread reads the result back.
#include "DVDTestSupport.h"

#include "dvdmake/DVDLibraryResource.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>

#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// A button's corners, in the form shared by the control text and the navigation packets, so that
// both sides can be compared directly.
struct ButtonBox {
    int x0, y0, x1, y1;
    bool operator==(const ButtonBox &o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// Lets a failed comparison print the corners; GoogleTest finds it through the type's namespace.
std::ostream &operator<<(std::ostream &out, const ButtonBox &b)
{
    return out << "(" << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1 << ")";
}

// Collects the buttons in text order. The pattern needs x0, y0, x1 and y1 next to one another, in
// that order and with single spaces, so a change in how the control text is laid out would give an
// empty list here.
QList<ButtonBox> buttonsOfControlText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("x0=\"(\\d+)\" y0=\"(\\d+)\" x1=\"(\\d+)\" y1=\"(\\d+)\""));
    QList<ButtonBox> out;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()});
    }
    return out;
}

// Runs a tool process to its end; true on exit status 0.
bool run(QProcess &process, QString *log)
{
    // The caller must have set the program, folder and redirections already. Starting may take 10
    // seconds and running 120, so a hanging tool fails the test instead of blocking it.
    process.start();
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) {
        // Waiting after the kill lets the process end before the caller destroys its QProcess.
        process.kill();
        process.waitForFinished();
        *log = QStringLiteral("did not run: ") + process.errorString();
        return false;
    }
    *log = QString::fromLocal8Bit(process.readAllStandardError());
    // Both tests are needed, as the exit code means nothing after a crash.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Makes a one-second clip with silent stereo sound in the wanted DVD format. The result is its
// path, or an empty string when ffmpeg fails, which callers must check.
QString dvdClip(const kvtest::FixtureDir &dir, const QString &name, const QString &source, bool pal, bool wide)
{
    const QString out = dir.file(name);
    const QString size = pal ? QStringLiteral("720x576") : QStringLiteral("720x480");
    const QString rate = pal ? QStringLiteral("25") : QStringLiteral("30000/1001");
    // The character joining source and options depends on the source: "testsrc2" has no options
    // yet and becomes "testsrc2=size=...", while "color=c=0x203060" has one and continues with
    // ":size=...".
    const bool ok = kvtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("%1%2size=%3:rate=%4:duration=1").arg(source, source.contains(u'=') ? QStringLiteral(":") : QStringLiteral("="), size, rate),
                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("anullsrc=r=48000:cl=stereo"), QStringLiteral("-t"), QStringLiteral("1"),
                                       QStringLiteral("-target"), pal ? QStringLiteral("pal-dvd") : QStringLiteral("ntsc-dvd"),
                                       QStringLiteral("-aspect"), wide ? QStringLiteral("16:9") : QStringLiteral("4:3"), out},
                                      out);
    return ok ? out : QString();
}

// The button rectangles of the first navigation packet with highlight information in a menu.
QList<ButtonBox> buttonsOfMenuVob(dvd_reader_t *dvd, int titleset)
{
    QList<ButtonBox> out;
    // With a title set number this opens that set's menu video, not its title video.
    dvd_file_t *file = DVDOpenFile(dvd, titleset, DVD_READ_MENU_VOBS);
    if (!file)
        return out;
    // The size is counted in 2048-byte blocks. An error gives -1, so the loop below does not run
    // and the list stays empty.
    const ssize_t blocks = DVDFileSize(file);
    unsigned char block[DVD_VIDEO_LB_LEN];
    // Stops at the first packet that yields buttons, since later packets of the same menu would
    // repeat them.
    for (ssize_t b = 0; b < blocks && out.isEmpty(); ++b) {
        if (DVDReadBlocks(file, int(b), 1, block) != 1)
            break;
        // A navigation pack: pack header, system header, then the PCI private stream 2 packet.
        if (block[0x26] == 0 && block[0x27] == 0 && block[0x28] == 1 && block[0x29] == 0xbf && block[0x2c] == 0x00) {
            pci_t pci;
            // The PCI data starts at 0x2d, just after the start code at 0x26, the two length bytes
            // at 0x2a and the substream number at 0x2c.
            navRead_PCI(&pci, block + 0x2d);
            // Zero means that this packet carries no highlight information, so its button table
            // must not be read.
            if (pci.hli.hl_gi.hli_ss == 0)
                continue;
            // btn_ns is the number of buttons in use; the table itself has a fixed, larger size.
            for (int k = 0; k < pci.hli.hl_gi.btn_ns; ++k) {
                const btni_t &btn = pci.hli.btnit[k];
                out.append({int(btn.x_start), int(btn.y_start), int(btn.x_end), int(btn.y_end)});
            }
        }
    }
    DVDCloseFile(file);
    return out;
}

} // namespace

// The first value of the pair selects PAL over NTSC, the second 16:9 over 4:3.
class DVDTools : public ::testing::TestWithParam<std::pair<bool, bool>> {};

TEST_P(DVDTools, SpumuxAndDvdauthorBuildAReadableDisc)
{
    if (DVDLibrary::toolPath(QStringLiteral("spumux")).isEmpty() || DVDLibrary::toolPath(QStringLiteral("dvdauthor")).isEmpty())
        GTEST_SKIP() << "dvdauthor and spumux are not installed";
    const auto [pal, wide] = GetParam();

    kvtest::FixtureDir dir;
    // The file names matter. dvdauthor is later given just author.xml and an output folder, so it
    // has to find its videos under the names in that text.
    const QString menuVideo = dvdClip(dir, QStringLiteral("menu-temp-0.dvd"), QStringLiteral("color=c=0x203060"), pal, wide);
    const QString titleVideo = dvdClip(dir, QStringLiteral("title0.dvd"), QStringLiteral("testsrc2"), pal, wide);
    ASSERT_FALSE(menuVideo.isEmpty());
    ASSERT_FALSE(titleVideo.isEmpty());

    DVDLibrary dvd;
    dvd.setFormat(pal ? 1 : 0);
    dvd.setAspectType(wide ? 1 : 0);
    dvd.setDvdBitrate(8000);
    dvd.setLoopVideo(true);
    // The last part of the identifier is the aspect, so the page has to be chosen to match
    // setAspectType() above.
    const auto page = DVDLibraryResource::share()->dvdMenuForIdentifier(QStringLiteral("Cartoon:10:%1").arg(wide ? 1 : 0));
    ASSERT_NE(page, nullptr);
    dvd.setCurrentMenu(page);
    dvd.setTitles(makeTitles(1));
    // Builds the pages from the settings, page and titles above, so it comes after them and before
    // menus() is read.
    dvd.updateDVDMenu();
    ASSERT_EQ(dvd.menus().size(), 1);
    const auto menu = dvd.menus().first();

    // Menu step: control text and pictures, spumux from the menu video to "menu0.dvd".
    const QString control = menu->menuContent();
    {
        // The inner block closes the file, and so writes it out, before spumux opens it.
        QFile file(dir.file(QStringLiteral("menu.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(control.toUtf8());
    }
    ASSERT_TRUE(menu->writeSubpictureImages(dir.path()));
    // spumux works as a filter: the menu video goes in on standard input, the pictures and buttons
    // named in menu.xml are added, and the result leaves on standard output. Its relative names
    // resolve in the folder passed to task().
    auto spumux = dvd.task(QStringLiteral("spumux"), dir.path(), {QStringLiteral("menu.xml")});
    spumux->setStandardInputFile(menuVideo);
    spumux->setStandardOutputFile(dir.file(QStringLiteral("menu0.dvd")));
    QString log;
    ASSERT_TRUE(run(*spumux, &log)) << log.toStdString();

    // File-system step.
    {
        QFile file(dir.file(QStringLiteral("author.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dvd.authorContent().toUtf8());
    }
    // Must follow the spumux step, whose menu0.dvd is one of the inputs.
    auto author = dvd.task(QStringLiteral("dvdauthor"), dir.path(),
                           {QStringLiteral("-x"), QStringLiteral("author.xml"), QStringLiteral("-o"), QStringLiteral("dvd.dvdmedia")});
    ASSERT_TRUE(run(*author, &log)) << log.toStdString();

    // Read it back.
    dvd_reader_t *reader = DVDOpen(dir.file(QStringLiteral("dvd.dvdmedia")).toLocal8Bit().constData());
    ASSERT_NE(reader, nullptr);
    // Number 0 is the disc's own manager, which holds the table of titles; title sets count from
    // 1.
    ifo_handle_t *vmg = ifoOpen(reader, 0);
    ASSERT_NE(vmg, nullptr);
    ASSERT_NE(vmg->tt_srpt, nullptr);
    EXPECT_EQ(vmg->tt_srpt->nr_of_srpts, 1);
    ifoClose(vmg);

    ifo_handle_t *vts = ifoOpen(reader, 1);
    ASSERT_NE(vts, nullptr);
    ASSERT_NE(vts->pgci_ut, nullptr);
    ASSERT_GE(vts->pgci_ut->nr_of_lus, 1);
    // Menus are grouped by language, and the first language unit is the one checked.
    const pgcit_t *menus = vts->pgci_ut->lu[0].pgcit;
    ASSERT_EQ(menus->nr_of_pgci_srp, 2); // the page, then the root menu
    EXPECT_EQ(menus->pgci_srp[1].entry_id & 0x0f, 3); // root menu entry
    // In the IFO file 3 stands for 16:9 and 0 for 4:3; in the next check 0 is NTSC and 1 is PAL.
    EXPECT_EQ(vts->vtsi_mat->vts_video_attr.display_aspect_ratio, wide ? 3 : 0);
    EXPECT_EQ(vts->vtsi_mat->vts_video_attr.video_format, pal ? 1 : 0);
    ifoClose(vts);

    // The buttons in the menu's navigation packets sit where the control text put them.
    const QList<ButtonBox> expected = buttonsOfControlText(control);
    ASSERT_EQ(expected.size(), 2); // the first title frame and the play button
    // Taken from the finished disc, so the positions have passed through both tools. The sizes are
    // asserted equal before the loop indexes both lists.
    QList<ButtonBox> actual = buttonsOfMenuVob(reader, 1);
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype k = 0; k < expected.size(); ++k)
        EXPECT_EQ(actual[k], expected[k]) << k;
    DVDClose(reader);
}

// Two of the four combinations are enough to cover both video formats and both aspects once. They
// appear as NtscWide and PalStandard in the test names.
INSTANTIATE_TEST_SUITE_P(Formats, DVDTools,
                         ::testing::Values(std::make_pair(false, true), std::make_pair(true, false)),
                         [](const auto &info) {
                             return std::string(info.param.first ? "Pal" : "Ntsc") + (info.param.second ? "Wide" : "Standard");
                         });

// No current menu is set, so no spumux step is needed, yet the disc must still have a root menu.
TEST(DVDToolsNoMenu, DvdauthorBuildsADiscWithoutMenu)
{
    if (DVDLibrary::toolPath(QStringLiteral("dvdauthor")).isEmpty())
        GTEST_SKIP() << "dvdauthor is not installed";
    kvtest::FixtureDir dir;
    ASSERT_FALSE(dvdClip(dir, QStringLiteral("title0.dvd"), QStringLiteral("testsrc2"), false, false).isEmpty());
    DVDLibrary dvd;
    dvd.setLoopVideo(true);
    dvd.setTitles(makeTitles(1));
    dvd.updateDVDMenu();
    {
        QFile file(dir.file(QStringLiteral("author.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dvd.authorContent().toUtf8());
    }
    auto author = dvd.task(QStringLiteral("dvdauthor"), dir.path(),
                           {QStringLiteral("-x"), QStringLiteral("author.xml"), QStringLiteral("-o"), QStringLiteral("dvd.dvdmedia")});
    QString log;
    ASSERT_TRUE(run(*author, &log)) << log.toStdString();
    dvd_reader_t *reader = DVDOpen(dir.file(QStringLiteral("dvd.dvdmedia")).toLocal8Bit().constData());
    ASSERT_NE(reader, nullptr);
    ifo_handle_t *vmg = ifoOpen(reader, 0);
    ASSERT_NE(vmg, nullptr);
    EXPECT_EQ(vmg->tt_srpt->nr_of_srpts, 1);
    ifoClose(vmg);
    ifo_handle_t *vts = ifoOpen(reader, 1);
    ASSERT_NE(vts, nullptr);
    ASSERT_NE(vts->pgci_ut, nullptr);
    const pgcit_t *menus = vts->pgci_ut->lu[0].pgcit;
    int roots = 0;
    // Bit 7 marks an entry program chain and the low four bits give the menu kind, 3 being root.
    // So 0x83 counts, while 0x03, a root chain that is not an entry, does not.
    for (int k = 0; k < menus->nr_of_pgci_srp; ++k)
        roots += (menus->pgci_srp[k].entry_id & 0x8f) == 0x83 ? 1 : 0;
    EXPECT_EQ(roots, 1); // the root menu (dvdauthor may add entries of its own)
    ifoClose(vts);
    DVDClose(reader);
}
