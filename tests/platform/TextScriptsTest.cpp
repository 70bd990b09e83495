// Text of other scripts than Latin through the text raster (titles, text cards, DVD menus and
// watermarks all draw with it): the named font falls back to an installed font that has the
// letters, so they are real glyphs rather than the empty boxes of a missing glyph, and Arabic
// is shaped (letters joined) and runs right to left.
#include "platform/picture/TextRaster.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace {

// The text in white on transparent at 48 px in the given family (missing: a fallback).
QImage draw(const QString &text, const QString &family = QStringLiteral("Lucida Grande"))
{
    kv::TextStyle style;
    style.font = kv::fontWithName(family, 48);
    style.color = kv::Color::white();
    style.wrap = false;
    const QSizeF size = kv::measureText(text, style);
    const int w = int(std::ceil(size.width())), h = int(std::ceil(size.height()));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    const kv::Picture p = kv::textPicture(text, style, QSizeF(w, h));
    if (!p.isNull())
        p.render(kv::PixelRect{0, 0, image.width(), image.height()}, image.bits(), image.bytesPerLine());
    return image;
}

// The bounding box of the ink (alpha above a quarter).
QRect inkBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The ink alone, cut to its box: the glyph's shape whatever its advance.
QImage inkOf(const QImage &image)
{
    const QRect box = inkBox(image);
    return box.isEmpty() ? QImage() : image.copy(box);
}

} // namespace

// Every letter of a Japanese and an Arabic title is a glyph of its own: none draws the shape a
// missing glyph draws, and different letters draw different shapes.
TEST(TextScripts, LettersOfOtherScriptsAreRealGlyphs)
{
    // A private-use letter no font covers: what a missing glyph looks like.
    const QImage missing = inkOf(draw(QString::fromUcs4(U"\U0010FFFD")));
    struct Case {
        const char *name;
        QString letters;
    };
    const Case cases[] = {
        {"Japanese", QStringLiteral("日本語のタイトル")},
        {"Arabic", QStringLiteral("عنوان")},
        {"Chinese", QStringLiteral("中文标题")},
        {"Korean", QStringLiteral("한국어")},
        {"Hebrew", QStringLiteral("כותרת")},
        {"Devanagari", QStringLiteral("शीर्षक")},
        {"Greek", QStringLiteral("Τίτλος")},
        {"Cyrillic", QStringLiteral("Заголовок")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<QString> distinctLetters;
        std::set<QByteArray> distinctShapes;
        for (const QChar letter : c.letters) {
            if (letter.isMark())
                continue;
            const QImage ink = inkOf(draw(QString(letter)));
            ASSERT_FALSE(ink.isNull()) << "no ink for U+" << std::hex << int(letter.unicode());
            EXPECT_NE(ink, missing) << "U+" << std::hex << int(letter.unicode()) << " draws the missing-glyph box";
            distinctLetters.insert(QString(letter));
            distinctShapes.insert(QByteArray(reinterpret_cast<const char *>(ink.constBits()), ink.sizeInBytes())
                                  + QByteArray::number(ink.width()));
        }
        EXPECT_EQ(distinctShapes.size(), distinctLetters.size());
    }
}

TEST(TextScripts, ArabicIsJoinedAndRunsRightToLeft)
{
    kv::TextStyle style;
    style.font = kv::fontWithName(QStringLiteral("Lucida Grande"), 48);
    // Joined letters take their narrow connected forms: four behs in a row are far narrower
    // than four behs standing alone.
    const double alone = kv::measureText(QStringLiteral("ب"), style).width();
    const double joined = kv::measureText(QStringLiteral("بببب"), style).width();
    EXPECT_LT(joined, 0.8 * 4 * alone);
    // Alef (a tall stroke) written first stands on the right of the beh written after it.
    const QImage pair = draw(QStringLiteral("ا ب"));
    const QRect box = inkBox(pair);
    ASSERT_FALSE(box.isEmpty());
    int tallestX = -1;
    for (int y = box.top(); y <= box.bottom() && tallestX < 0; ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qAlpha(pair.pixel(x, y)) > 64) {
                tallestX = x;
                break;
            }
    EXPECT_GT(tallestX, box.center().x()) << "the first letter is not on the right";
}
