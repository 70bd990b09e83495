/*
 * Pins down the results of ToolControl's static helpers: fitted rectangles, time labels, text and
 * path rules, file sizes, still-image detection and image drawing. The table-driven tests hold a
 * local array of inputs with expected values and run every row, so several wrong rows can show in
 * one run. Tests that need real files write them into a QTemporaryDir of their own, which is
 * deleted when the test ends. The tests share no fixture, and the one process-wide setting changed
 * here, the current directory, is put back within its test.
 */
#include "shell/ToolControl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Compares with a tolerance because scaled sides such as 533.33... have no exact binary value.
// EXPECT rather than ASSERT lets all four numbers be reported for one wrong rectangle.
void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// The file is closed when the QFile goes out of scope, so the full size is on disk once this
// returns. A failed ASSERT leaves only this helper; the calling test goes on and its own checks
// then fail too.
void writeBytes(const QString &path, qint64 count)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(count, 'x')), count);
}

} // namespace

TEST(ToolControlTest, FittingRectangles)
{
    // Fitting takes the smaller of the two scales, filling the larger, and both centre the result.
    // For 1280x720 in 400x300 the scales are 0.3125 and 0.4167: fitting gives 400x225 with y =
    // (300 - 225) / 2 = 37.5, filling gives 533.33x300 with x = (400 - 533.33) / 2 = -66.67. Plain
    // centring never scales, so a size larger than the source gets a negative origin.
    struct Case {
        const char *what;
        QRectF (*fit)(const QRectF &, const QSizeF &);
        QRectF source;
        QSizeF size;
        QRectF expected;
    } cases[] = {
        {"fit wide into 4:3", ToolControl::sizeMaxInSourceRect, {0, 0, 400, 300}, {1280, 720}, {0, 37.5, 400, 225}},
        {"fit tall into 4:3", ToolControl::sizeMaxInSourceRect, {0, 0, 400, 300}, {720, 1280}, {115.625, 0, 168.75, 300}},
        {"fit equal proportions", ToolControl::sizeMaxInSourceRect, {10, 20, 400, 300}, {800, 600}, {10, 20, 400, 300}},
        {"fit keeps the origin", ToolControl::sizeMaxInSourceRect, {5, 7, 200, 100}, {100, 100}, {55, 7, 100, 100}},
        {"centre a square", ToolControl::sizeInMidSourceRect, {0, 15, 58, 40}, {36, 36}, {11, 17, 36, 36}},
        {"centre a larger size", ToolControl::sizeInMidSourceRect, {0, 0, 20, 10}, {40, 30}, {-10, -10, 40, 30}},
        {"fill wide over 4:3", ToolControl::sizeCenterFillSourceRect, {0, 0, 400, 300}, {1280, 720},
         {-66.66666666666666, 0, 533.3333333333334, 300}},
        {"fill tall over 4:3", ToolControl::sizeCenterFillSourceRect, {0, 0, 400, 300}, {720, 1280},
         {0, -205.55555555555554, 400, 711.1111111111111}},
        {"fill equal proportions", ToolControl::sizeCenterFillSourceRect, {3, 4, 400, 300}, {4, 3}, {3, 4, 400, 300}},
    };
    for (const Case &c : cases) {
        // expectRect reports its own lines, so the trace is what names the failing row.
        SCOPED_TRACE(c.what);
        expectRect(c.fit(c.source, c.size), c.expected);
    }
}

TEST(ToolControlTest, TimeLabels)
{
    // 3725 s is 1 h 2 min 5 s: forMin drops the hours (02:05), total lets the minutes run on
    // (62:05) and hour holds the hours alone (01). Two digits are a minimum width, not a limit, as
    // the 100-hour row shows.
    struct Case {
        int64_t seconds;
        const char *forMin, *total, *hour;
    } cases[] = {
        {0, "00:00", "00:00", "00"},
        {59, "00:59", "00:59", "00"},
        {60, "01:00", "01:00", "00"},
        {3725, "02:05", "62:05", "01"},
        {36000 * 10 + 7, "00:07", "6000:07", "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ToolControl::getTimeStringForMin(c.seconds), QLatin1String(c.forMin));
        EXPECT_EQ(ToolControl::getTimeString(c.seconds), QLatin1String(c.total));
        EXPECT_EQ(ToolControl::getTimeStringMinute(c.seconds), QLatin1String(c.total));
        EXPECT_EQ(ToolControl::getHourTimeString(c.seconds), QLatin1String(c.hour));
    }
    // Negative counts keep the "%d" text: no zero goes before a two-character "-5".
    EXPECT_EQ(ToolControl::getTimeString(-5), QLatin1String("00:-5"));
}

TEST(ToolControlTest, RulerLabels)
{
    // Fractions are cut towards zero, so 59.9 stays 59s and -3.5 becomes -3s, not -4s. Minutes
    // appear from 60 s on, without a leading zero, and never turn into hours: 3600 s is 60:00s.
    struct Case {
        float seconds;
        const char *label;
    } cases[] = {{0.0f, "0s"},      {59.9f, "59s"},  {60.0f, "1:00s"},  {65.7f, "1:05s"},
                 {125.0f, "2:05s"}, {600.0f, "10:00s"}, {3600.0f, "60:00s"}, {-3.5f, "-3s"}};
    for (const Case &c : cases)
        EXPECT_EQ(ToolControl::getTimeStringForLineScale(c.seconds), QLatin1String(c.label)) << c.seconds;
}

TEST(ToolControlTest, DigitTexts)
{
    // Null and empty texts pass, so a caller that needs a number must test for emptiness itself.
    // Full-width digits must fail although QChar::isDigit accepts them.
    struct Case {
        QString text;
        bool allDigits;
    } cases[] = {{QString(), true},
                 {QStringLiteral(""), true},
                 {QStringLiteral("0720"), true},
                 {QStringLiteral("12.5"), false},
                 {QStringLiteral("-3"), false},
                 {QStringLiteral(" 7"), false},
                 {QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), false}}; // full-width 1 2
    for (const Case &c : cases)
        EXPECT_EQ(ToolControl::isAllNumber(c.text), c.allDigits) << qPrintable(c.text);
}

TEST(ToolControlTest, IndexListsSortStably)
{
    EXPECT_EQ(ToolControl::sequAryByFrame(QList<int>{3, 1, 2, 1}), (QList<int>{1, 1, 2, 3}));
    EXPECT_TRUE(ToolControl::sequAryByFrame(QList<int>{}).isEmpty());
    // Equal integer values keep their input order: 1.7 and 1.2 are both 1.
    const QVariantList sorted = ToolControl::sequAryByFrame(QVariantList{3, 1.7, 0, 1.2});
    ASSERT_EQ(sorted.size(), 4);
    EXPECT_EQ(sorted[0].toDouble(), 0);
    // This order depends on cutting the fraction: rounding would make 1.7 a 2 and put it after
    // 1.2, as would comparing the full values. The elements themselves come back unchanged.
    EXPECT_EQ(sorted[1].toDouble(), 1.7);
    EXPECT_EQ(sorted[2].toDouble(), 1.2);
    EXPECT_EQ(sorted[3].toDouble(), 3);
}

TEST(ToolControlTest, StillImageTest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A real picture under a movie extension: the list decides without opening it.
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("photo.png")), "PNG"));
    // The format is named because QImage::save would otherwise choose it from the extension.
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("clip.MOV")), "PNG"));
    // The extension list is matched by exact case: MOV is on it, Mov is not. A .Mov file is
    // therefore judged by its content, which makes this one an image and broken.Mov none.
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("clip.Mov")), "PNG"));
    writeBytes(dir.filePath(QStringLiteral("broken.Mov")), 100);
    writeBytes(dir.filePath(QStringLiteral("notes.jpg")), 100);
    struct Case {
        const char *name;
        bool image;
    } cases[] = {{"photo.png", true},  {"clip.MOV", false},  {"clip.Mov", true},
                 {"broken.Mov", false}, {"notes.jpg", false}, {"missing.png", false}};
    for (const Case &c : cases)
        EXPECT_EQ(ToolControl::isImageFromPath(dir.filePath(QLatin1String(c.name))), c.image) << c.name;
}

TEST(ToolControlTest, FileAndFolderSizes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeBytes(dir.filePath(QStringLiteral("ten")), 10);
    writeBytes(dir.filePath(QStringLiteral("eleven")), 11);
    writeBytes(dir.filePath(QStringLiteral("million")), 1000000);
    writeBytes(dir.filePath(QStringLiteral("big")), 2500000);
    // Sizes count in units of 1,000,000 bytes with the fraction dropped, so 2,500,000 gives 2.
    // Below one unit the result is still 1 for 11 bytes but 0 for 10, so 0 can mean a tiny file as
    // well as a missing one.
    EXPECT_EQ(ToolControl::getDirectorySize(dir.filePath(QStringLiteral("ten"))), 0);
    EXPECT_EQ(ToolControl::getDirectorySize(dir.filePath(QStringLiteral("eleven"))), 1);
    EXPECT_EQ(ToolControl::getDirectorySize(dir.filePath(QStringLiteral("million"))), 1);
    EXPECT_EQ(ToolControl::getDirectorySize(dir.filePath(QStringLiteral("big"))), 2);
    EXPECT_EQ(ToolControl::getDirectorySize(dir.filePath(QStringLiteral("missing"))), 0);
    EXPECT_EQ(ToolControl::getFileSize(dir.filePath(QStringLiteral("eleven"))), 11);
    EXPECT_EQ(ToolControl::getFileSize(dir.filePath(QStringLiteral("missing"))), 0);

    // A folder adds up everything below it: 999,990 bytes in files plus the folders' own entries.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("tree/sub")));
    writeBytes(dir.filePath(QStringLiteral("tree/a")), 500000);
    writeBytes(dir.filePath(QStringLiteral("tree/sub/b")), 499990);
    EXPECT_EQ(ToolControl::getDirectorySize(dir.filePath(QStringLiteral("tree"))), 1);
    EXPECT_GT(ToolControl::getLocalSize(dir.path()), 0);
    EXPECT_EQ(ToolControl::getLocalSize(dir.filePath(QStringLiteral("missing"))), 0);
}

TEST(ToolControlTest, PathRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("disc/VIDEO_TS")));
    const QString disc = dir.filePath(QStringLiteral("disc"));
    // Both the disc folder and the VIDEO_TS folder itself lead to the same path. Only the level
    // directly below is searched: from the temporary folder, VIDEO_TS is two levels down and the
    // answer is a null string.
    EXPECT_EQ(ToolControl::isVIDEO_TS(disc), disc + QStringLiteral("/VIDEO_TS"));
    EXPECT_EQ(ToolControl::isVIDEO_TS(disc + QStringLiteral("/VIDEO_TS")), disc + QStringLiteral("/VIDEO_TS"));
    EXPECT_TRUE(ToolControl::isVIDEO_TS(dir.path()).isNull());

    // The test creates none of these paths; the extension decides, in any case, and the path comes
    // back as it was given.
    EXPECT_EQ(ToolControl::isISO(QStringLiteral("/a/b.ISO")), QStringLiteral("/a/b.ISO"));
    EXPECT_TRUE(ToolControl::isISO(QStringLiteral("/a/b.dmg")).isNull());
    EXPECT_EQ(ToolControl::isDMG(QStringLiteral("/a/b.Dmg")), QStringLiteral("/a/b.Dmg"));
    // List order decides between the two image types, so the .dmg wins here by standing before the
    // .iso.
    EXPECT_EQ(ToolControl::getFirstImageFile({QStringLiteral("a.mov"), QStringLiteral("b.dmg"), QStringLiteral("c.iso")}),
              QStringLiteral("b.dmg"));
    EXPECT_TRUE(ToolControl::getFirstImageFile({QStringLiteral("a.mov")}).isNull());
    EXPECT_TRUE(ToolControl::isDVDpath(QStringLiteral("/Volumes/DVD")));
    EXPECT_FALSE(ToolControl::isDVDpath(QStringLiteral("/volumes/DVD")));
    EXPECT_TRUE(ToolControl::isAvailable(QStringLiteral("My Movie")));
    for (const char *bad : {"a:b", "a\\b", "a/b"})
        EXPECT_FALSE(ToolControl::isAvailable(QLatin1String(bad))) << bad;
}

TEST(ToolControlTest, FileToolDescriptions)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/file")))
        GTEST_SKIP() << "no /usr/bin/file";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    writeBytes(path, 20);
    const QString info = ToolControl::getFileInfoForFileCMD(path);
    // The file tool prints "name: description"; what follows the colon is kept as it is, with its
    // leading space and closing newline.
    EXPECT_TRUE(info.startsWith(QLatin1Char(' '))) << qPrintable(info);
    EXPECT_TRUE(info.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(info.contains(QLatin1String("text"), Qt::CaseInsensitive)) << qPrintable(info);
    // A name that looks like an option is still a file name to the tools.
    const QString before = QDir::currentPath();
    // Only a bare relative name can begin with a dash, so the test must stand in the folder that
    // holds it. Read as an option, -v would print the tool's version and its magic file, hence the
    // check for "magic" below.
    QDir::setCurrent(dir.path());
    writeBytes(dir.filePath(QStringLiteral("-v")), 20);
    const QString optionLike = ToolControl::getFileInfoForFileCMD(QStringLiteral("-v"));
    // Restored before the checks, since the current directory belongs to the whole process and
    // this one is about to be deleted.
    QDir::setCurrent(before);
    EXPECT_FALSE(optionLike.contains(QLatin1String("magic"))) << qPrintable(optionLike);
    EXPECT_FALSE(ToolControl::hasDRMFile(dir.path()));
    EXPECT_FALSE(ToolControl::hasDRMFile(dir.filePath(QStringLiteral("text.txt"))));
}

TEST(ToolControlTest, Images)
{
    QImage source(4, 2, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::blue);
    source.setPixel(0, 0, qRgb(255, 0, 0)); // top-left marker
    // Turns run counter-clockwise: at 90 degrees the top-left pixel of the 4x2 picture lands at
    // the bottom left of a 2x4 one, (0, 3), and at 270 at its top right, (1, 0).
    struct Case {
        int degrees;
        QSize size;
        QPoint marker; // where the top-left pixel lands
    } cases[] = {{0, {4, 2}, {0, 0}}, {90, {2, 4}, {0, 3}}, {180, {4, 2}, {3, 1}}, {270, {2, 4}, {1, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        const QImage turned = ToolControl::rotateImage(c.degrees, source);
        // Must be an ASSERT: with a wrong size the marker could lie outside the picture, where
        // pixel() has no valid result.
        ASSERT_EQ(turned.size(), c.size);
        EXPECT_EQ(QColor(turned.pixel(c.marker)), QColor(Qt::red));
    }
    // An angle that is no quarter turn gives an empty image, not the unturned source.
    EXPECT_TRUE(ToolControl::rotateImage(45, source).size().isEmpty());

    EXPECT_TRUE(ToolControl::createImageForImage(QImage(), QSizeF(10, 10)).isNull());
    // Letter-boxed: a wide picture in a square keeps black bars above and below.
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::white);
    // The 40x20 picture already fits the width, so it keeps its size and covers rows 10 to 29;
    // rows 2 and 37 fall in the bars.
    const QImage boxed = ToolControl::createImageForImage(wide, QSizeF(40, 40));
    ASSERT_EQ(boxed.size(), QSize(40, 40));
    EXPECT_EQ(QColor(boxed.pixel(20, 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(boxed.pixel(20, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(boxed.pixel(20, 37)), QColor(Qt::black));

    EXPECT_EQ(ToolControl::createResetAllBtnImage(QSizeF(80, 24)).size(), QSize(80, 24));
    const QImage text = ToolControl::creatorImageFromStr(QStringLiteral("Reset"), QFont(), Qt::white);
    // The exact width depends on the installed fonts, so only a lower bound can hold everywhere.
    EXPECT_GT(text.width(), 10);
}
