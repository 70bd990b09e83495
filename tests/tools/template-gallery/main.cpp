// template-gallery: draws the template browser's sample pictures, renders the thumbnails of the
// shipped template library with our composition renderer, writes contact sheets for review and
// checks the templates (end frames, index compositions, render times).
//
//   template-gallery samples    <images-folder>
//   template-gallery thumbnails <template-folder> <images-folder>
//   template-gallery sheets     <template-folder> <images-folder> <output-folder>
//   template-gallery check      <template-folder> <images-folder>
//
// tools/make-template-pictures runs the first three in order.
#include "SampleScenes.h"

#include "platform/composition/Composition.h"
#include "platform/composition/CompositionRenderer.h"
#include "platform/picture/PictureThreads.h"
#include "platform/picture/RasterBoundary.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// ------------------------------------------------------------------ property lists (XML)

QVariant readPlistValue(QXmlStreamReader &xml)
{
    // The reader must stand on the start tag of a value. On return it has passed the matching end
    // tag, whichever branch ran, and this is what lets the loops for dict and array go on to the
    // next sibling and call this function again for nested values.
    const QString tag = xml.name().toString();
    if (tag == QLatin1String("dict")) {
        QVariantMap map;
        QString key;
        while (xml.readNextStartElement()) {
            // A dict lists a key followed by its value as siblings, so the key is remembered until
            // the next element, which is its value. If a key occurs twice, the later value
            // replaces the earlier one.
            if (xml.name() == QLatin1String("key")) key = xml.readElementText();
            else map.insert(key, readPlistValue(xml));
        }
        return map;
    }
    if (tag == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) list.append(readPlistValue(xml));
        return list;
    }
    if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
        // The element is empty, but its end tag still has to be consumed.
        xml.skipCurrentElement();
        return tag == QLatin1String("true");
    }
    const QString text = xml.readElementText();
    // Text that is not a number gives 0 here and for "real". Tags without a branch of their own,
    // such as "string", come back as plain text.
    if (tag == QLatin1String("integer")) return text.toLongLong();
    if (tag == QLatin1String("real")) return text.toDouble();
    return text;
}

// Finds the plist element and returns the first value inside it. A file that cannot be opened
// gives an empty map, and so does a first value that is not a dict; listTemplates() then finds no
// name and skips the entry.
QVariantMap readPlist(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("plist")) {
            if (xml.readNextStartElement()) return readPlistValue(xml).toMap();
        }
    }
    if (xml.hasError()) std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(xml.errorString()));
    return {};
}

// ------------------------------------------------------------------ the library

struct Template {
    QString type;   // folder name: Slideshows, Motions, Subtitles, Transitions, Texts
    QString dir;    // folder of the property list
    // The property list as read. The accessors below look values up on each call, and a missing
    // key gives an empty string or 0.
    QVariantMap info;
    QString name() const { return info.value(QStringLiteral("QuartzName")).toString(); }
    QString title() const { return QFileInfo(name()).completeBaseName(); }
    // File names in the property list are relative to the folder it lies in, not to the library
    // root.
    QString file(const char *key) const { return QDir(dir).filePath(info.value(QLatin1String(key)).toString()); }
    double number(const char *key) const { return info.value(QLatin1String(key)).toDouble(); }
};

// These strings serve both as folder names under the library root and as the tags that
// rendererFor(), sheetTimes() and others compare with. The order is the order of work and of the
// printed output.
const QStringList kTypes = {QStringLiteral("Slideshows"), QStringLiteral("Motions"), QStringLiteral("Subtitles"),
                            QStringLiteral("Transitions"), QStringLiteral("Texts")};

// Searches the type's folder with its subfolders. A folder that does not exist gives an empty
// list, not an error. Entries without a QuartzName are reported and left out, so the callers can
// rely on name() being set.
QList<Template> listTemplates(const QString &root, const QString &type)
{
    const QDir base(QDir(root).absoluteFilePath(type));
    QStringList plists;
    QDirIterator it(base.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix() == u"plist") plists.append(base.relativeFilePath(path));
    }
    // QDirIterator promises no order. Sorting the relative paths keeps sheets and reports in the
    // same order from run to run.
    std::sort(plists.begin(), plists.end());
    QList<Template> out;
    for (const QString &rel : plists) {
        Template t;
        t.type = type;
        t.dir = QFileInfo(base.filePath(rel)).path();
        t.info = readPlist(base.filePath(rel));
        if (t.name().isEmpty()) {
            std::fprintf(stderr, "skipped %s: no QuartzName\n", qPrintable(rel));
            continue;
        }
        out.append(t);
    }
    return out;
}

// ------------------------------------------------------------------ sample inputs

struct Samples {
    // textBackground and textCard are made by finish(), and textBackground comes from motion, so
    // finish() has to run after the pictures are set. Both drawAt() and load() end with it when
    // they succeed.
    QImage motion, transitionA, transitionB, textBackground, textCard;
    QList<QImage> previews;

    // Pictures drawn at the given size, as the timeline hands in frames of the output size.
    void drawAt(QSize size)
    {
        motion = gallery::motionScene(size.width(), size.height());
        transitionA = gallery::transitionSceneA(size.width(), size.height());
        transitionB = gallery::transitionSceneB(size.width(), size.height());
        previews.clear();
        for (int i = 0; i < gallery::kPreviewSceneCount; ++i) previews.append(gallery::previewScene(i, size.width(), size.height()));
        finish();
    }

    // Appends to previews without clearing it, so it expects a fresh object. It returns false
    // before finish() when a picture is missing, and the two text pictures are then not set.
    bool load(const QString &folder)
    {
        const QDir d(folder);
        motion = QImage(d.filePath(QStringLiteral("MotionImage.png")));
        transitionA = QImage(d.filePath(QStringLiteral("TransitionImageA.png")));
        transitionB = QImage(d.filePath(QStringLiteral("TransitionImageB.png")));
        for (int i = 0;; ++i) {
            QImage image(d.filePath(QStringLiteral("Preview%1.jpg").arg(i)));
            // The number of previews is not fixed; reading stops at the first number that cannot
            // be loaded. With Preview0, Preview1 and Preview3 in the folder, two are used.
            if (image.isNull()) break;
            previews.append(image);
        }
        if (motion.isNull() || transitionA.isNull() || transitionB.isNull() || previews.isEmpty()) {
            std::fprintf(stderr, "sample pictures missing in %s (run: template-gallery samples)\n", qPrintable(folder));
            return false;
        }
        finish();
        return true;
    }

    void finish()
    {
        // Titles are shown over a darkened sample picture.
        textBackground = motion.convertToFormat(QImage::Format_RGB32);
        {
            // The braces end the painter's life, and with it the painting, before the image is
            // used again. Black at alpha 110 leaves about 57% of the brightness (145 / 255).
            QPainter p(&textBackground);
            p.fillRect(textBackground.rect(), QColor(0, 0, 0, 110));
        }
        // A text card for the subtitle (text card motion) previews.
        textCard = QImage(480, 360, QImage::Format_RGB32);
        textCard.fill(QColor(18, 22, 34));
        {
            QPainter p(&textCard);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QColor(240, 236, 224));
            QFont f(QStringLiteral("DejaVu Serif"));
            // Sizes in pixels do not depend on the screen resolution, so the card looks the same
            // on different machines.
            f.setPixelSize(34);
            p.setFont(f);
            p.drawText(QRectF(0, 60, 480, 60), Qt::AlignCenter, QStringLiteral("Our Summer"));
            f.setPixelSize(20);
            p.setFont(f);
            const char *lines[] = {"by the sea", "in the mountains", "with friends", "and family"};
            for (int i = 0; i < 4; ++i)
                p.drawText(QRectF(0, 150 + i * 40, 480, 40), Qt::AlignCenter, QLatin1String(lines[i]));
        }
    }
};

QVariantMap numbersOf(const QVariant &v)
{
    QVariantMap out;
    const QVariantMap m = v.toMap();
    // A property list may hold a number as integer, real or text; here they all become double.
    // Text that is no number becomes 0, and a value that is not a dict gives an empty map.
    for (auto it = m.begin(); it != m.end(); ++it) out.insert(it.key(), it.value().toDouble());
    return out;
}

// Loads the template's composition and fills in the sample inputs for its type. The result is null
// when loading fails, so callers test it before use. Thumbnails, sheets and checks all come
// through here and therefore start from the same inputs.
std::shared_ptr<kv::CompositionRenderer> rendererFor(const Template &t, const Samples &s, QString *error)
{
    auto r = kv::CompositionRenderer::fromFile(t.file("QuartzName"), error);
    if (!r) return r;
    if (t.type == u"Transitions") {
        r->setImage(QStringLiteral("ImageA"), s.transitionA);
        r->setImage(QStringLiteral("ImageB"), s.transitionB);
    } else if (t.type == u"Motions" || t.type == u"Subtitles") {
        // Motions move a photo and subtitles move the text card; otherwise the two types are set
        // up alike.
        r->setImage(QStringLiteral("Image"), t.type == u"Motions" ? s.motion : s.textCard);
        const QVariantMap args = t.info.value(QStringLiteral("DefaultArguments")).toMap();
        for (const char *key : {"FromInfo", "ToInfo", "MaskInfo"})
            if (args.contains(QLatin1String(key))) r->setInputValue(QLatin1String(key), numbersOf(args.value(QLatin1String(key))));
    } else if (t.type == u"Slideshows") {
        QList<kv::Picture> pictures;
        // A missing BestCount reads as 0 and is raised to 1. When more photos are wanted than
        // there are previews they repeat: ten photos from eight previews use 0 to 7, then 0 and 1.
        // previews must not be empty, or the remainder would divide by zero.
        const int count = std::max(1, int(t.number("BestCount")));
        for (int i = 0; i < count; ++i) pictures.append(kv::pictureFromQImage(s.previews[i % s.previews.size()]));
        r->setPictureList(QStringLiteral("Images"), pictures);
    } else if (t.type == u"Texts") {
        r->setString(QStringLiteral("Content"), QStringLiteral("Title"));
        r->setString(QStringLiteral("FontName"), QStringLiteral("DejaVu Sans"));
        r->setNumber(QStringLiteral("FontSize"), 64);
        r->setColor(QStringLiteral("FontColor"), QColor(255, 255, 255));
        // MoveIn and MoveOut are the times sheetTimes() and thumbnailTime() are matched to; change
        // them together.
        r->setNumber(QStringLiteral("MoveIn"), 0.25);
        r->setNumber(QStringLiteral("MoveOut"), 0.75);
        r->setNumber(QStringLiteral("X"), 0.5);
        r->setNumber(QStringLiteral("Y"), 0.5);
    }
    return r;
}

// The frame at `time`, titles laid over their background picture.
QImage frameAt(kv::CompositionRenderer &r, const Template &t, const Samples &s, QSize size, double time)
{
    QImage frame = r.renderImage(size, time);
    // A failed render is passed on as a null image, so the caller can tell it from a black frame.
    if (frame.isNull()) return frame;
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    if (t.type == u"Texts") {
        // The background keeps its proportions (cover).
        const QSizeF bg = QSizeF(s.textBackground.size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF((size.width() - bg.width()) / 2, (size.height() - bg.height()) / 2, bg.width(), bg.height()),
                    s.textBackground);
    }
    p.drawImage(0, 0, frame);
    return out;
}

// The times a template is shown at in the contact sheets.
QList<double> sheetTimes(const Template &t)
{
    // Slideshow times run from 0 to BestDuration, those of the other types from 0 to 1. The result
    // must have five entries: writeSheet() has five columns, and commandCheck() reads entries up
    // to index 4.
    if (t.type == u"Slideshows") {
        const double d = t.number("BestDuration");
        return {0, d * 0.25, d * 0.5, d * 0.75, d};
    }
    // The first two times lie before MoveIn (0.25) and the last two after MoveOut (0.75), so the
    // sheet shows the title on its way in, at rest and on its way out.
    if (t.type == u"Texts") return {0.08, 0.17, 0.5, 0.83, 0.92};
    return {0, 0.25, 0.5, 0.75, 1};
}

// --- thumbnails ----------------------------------------------------------------------------

constexpr int kThumbW = 120, kThumbH = 90;

// x and y run from -1 to 1 with y pointing up, hence the flip for cy; size is the fraction of the
// area shown. For an area of 240 x 180, the position (0, 0) with size 0.5 gives a 120 x 90
// rectangle at (60, 45).
QRectF framingRect(double x, double y, double size, QSizeF area)
{
    const double w = area.width() * size, h = area.height() * size;
    const double cx = (x + 1) * 0.5 * area.width(), cy = (1 - (y + 1) * 0.5) * area.height();
    return QRectF(cx - w / 2, cy - h / 2, w, h);
}

// A motion thumbnail: the whole picture with the start framing (dashed) and the end framing
// (solid), an arrow from the one to the other.
QImage motionThumbnail(const Template &t, const Samples &s, QString *error)
{
    auto r = rendererFor(t, s, error);
    if (!r) return {};
    // Replaces the framings rendererFor() has set. With equal, centred framings at zoom 1 the
    // frame shows the whole picture, which the rectangles below are measured against.
    r->setInputValue(QStringLiteral("FromInfo"), QVariantMap{{"X", 0.0}, {"Y", 0.0}, {"Zoom", 1.0}});
    r->setInputValue(QStringLiteral("ToInfo"), QVariantMap{{"X", 0.0}, {"Y", 0.0}, {"Zoom", 1.0}});
    const QSize size(kThumbW * 2, kThumbH * 2);
    QImage image = frameAt(*r, t, s, size, 0);
    const QVariantMap args = t.info.value(QStringLiteral("DefaultArguments")).toMap();
    const QVariantMap from = args.value(QStringLiteral("FromInfo")).toMap(), to = args.value(QStringLiteral("ToInfo")).toMap();
    // Framings are stored crosswise: the start framing's size is ToInfo's "Zoom".
    const QRectF start = framingRect(from.value("X").toDouble(), from.value("Y").toDouble(), to.value("Zoom").toDouble(), QSizeF(size));
    // The sizes are swapped, but the positions stay with their own entry. With FromInfo at zoom
    // 0.5, ToInfo at zoom 1 and both centred, the start covers all of 240 x 180 and the end the
    // middle 120 x 90, which is a zoom in.
    const QRectF end = framingRect(to.value("X").toDouble(), to.value("Y").toDouble(), from.value("Zoom").toDouble(), QSizeF(size));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Darken what lies outside the end framing.
    QPainterPath outside;
    // QPainterPath fills by the odd-even rule by default, so a point inside both rectangles counts
    // as outside and the end framing stays bright.
    outside.addRect(QRectF(image.rect()));
    outside.addRect(end);
    p.fillPath(outside, QColor(0, 0, 0, 90));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 230), 3, Qt::DashLine));
    // Drawn 2 pixels further in, so the stroke is not cut off when the framing is as large as the
    // picture.
    p.drawRect(start.adjusted(2, 2, -2, -2));
    p.setPen(QPen(QColor(255, 210, 60), 4));
    p.drawRect(end.adjusted(2, 2, -2, -2));
    const QPointF a = start.center(), b = end.center();
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    // Centres up to 8 pixels apart count as a pure zoom, where one arrow between them would be too
    // short to read. The test also keeps the division by len away from zero.
    if (len > 8) {
        const QPointF u((b.x() - a.x()) / len, (b.y() - a.y()) / len), n(-u.y(), u.x());
        p.setPen(QPen(QColor(255, 210, 60), 4, Qt::SolidLine, Qt::RoundCap));
        // The shaft stops 6 pixels short, so its round end stays hidden under the arrow head and
        // does not blunt the tip. u is the direction and n is at right angles to it; the head is
        // 16 long and 18 wide.
        p.drawLine(a, b - u * 6);
        QPainterPath head;
        head.moveTo(b);
        head.lineTo(b - u * 16 + n * 9);
        head.lineTo(b - u * 16 - n * 9);
        head.closeSubpath();
        p.fillPath(head, QColor(255, 210, 60));
    } else {
        // Zooms: arrows from the start framing's corners towards the end framing's.
        p.setPen(QPen(QColor(255, 210, 60), 3, Qt::SolidLine, Qt::RoundCap));
        const QPointF sc[4] = {start.topLeft(), start.topRight(), start.bottomRight(), start.bottomLeft()};
        const QPointF ec[4] = {end.topLeft(), end.topRight(), end.bottomRight(), end.bottomLeft()};
        for (int k = 0; k < 4; ++k) {
            // Covers the stretch from 20% to 85% of the way between the corners, which keeps the
            // arrows clear of both frames.
            const QPointF from0 = sc[k] + (ec[k] - sc[k]) * 0.2, to0 = sc[k] + (ec[k] - sc[k]) * 0.85;
            p.drawLine(from0, to0);
            const double l = std::hypot(to0.x() - from0.x(), to0.y() - from0.y());
            // Where the two framings share a corner there is no direction, and the division below
            // would be by zero.
            if (l < 1) continue;
            const QPointF u((to0.x() - from0.x()) / l, (to0.y() - from0.y()) / l), n(-u.y(), u.x());
            QPainterPath head;
            head.moveTo(to0 + u * 4);
            head.lineTo(to0 - u * 10 + n * 7);
            head.lineTo(to0 - u * 10 - n * 7);
            head.closeSubpath();
            p.fillPath(head, QColor(255, 210, 60));
        }
    }
    p.end();
    // Halves the 240 x 180 drawing, which smooths the lines; the pen widths above are therefore
    // twice what is seen.
    return image.scaled(kThumbW, kThumbH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double thumbnailTime(const Template &t)
{
    // By the timing rule in commandCheck(), the first photo's share lasts FirstRatio *
    // NormalDuration and the next one's NormalDuration. The chosen moment is 0.3 after both have
    // passed: ratio 0.5 and duration 4 give 6.3.
    if (t.type == u"Slideshows") return (t.number("FirstRatio") + 1) * t.number("NormalDuration") + 0.3;
    // Before MoveIn at 0.25, so the title is caught while it is still coming in.
    if (t.type == u"Texts") return 0.14;
    if (t.type == u"Subtitles") return 0.5;
    return 0.5;
}

QImage thumbnail(const Template &t, const Samples &s, QString *error)
{
    // Motions need the framings drawn in, since a single frame would not show where the picture
    // moves.
    if (t.type == u"Motions") return motionThumbnail(t, s, error);
    auto r = rendererFor(t, s, error);
    if (!r) return {};
    // Rendered at twice the size and reduced, for smooth edges.
    const QImage big = frameAt(*r, t, s, QSize(kThumbW * 2, kThumbH * 2), thumbnailTime(t));
    return big.scaled(kThumbW, kThumbH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Writes each thumbnail into the template's own folder under the name from its property list,
// replacing the file there. A template that fails is reported and counted, and the rest are still
// done; one failure is enough for exit code 1.
int commandThumbnails(const QString &root, const QString &images)
{
    Samples s;
    if (!s.load(images)) return 1;
    int failures = 0;
    for (const QString &type : kTypes) {
        for (const Template &t : listTemplates(root, type)) {
            QString error;
            const QImage image = thumbnail(t, s, &error);
            const QString path = t.file("ThumbnailName");
            if (image.isNull() || !image.save(path, "JPEG", 88)) {
                std::fprintf(stderr, "%s: no thumbnail: %s\n", qPrintable(t.name()), qPrintable(error));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(QDir(root).relativeFilePath(path)));
        }
    }
    return failures ? 1 : 0;
}

// --- contact sheets -----------------------------------------------------------------------

bool writeSheet(const QList<Template> &list, const Samples &s, const QString &type, QSize cell, const QString &path,
                bool fullColour = false)
{
    // An empty type counts as success and writes no file.
    if (list.isEmpty()) return true;
    constexpr int kLabel = 130, kGap = 4, kHeader = 22;
    // Must match the number of times sheetTimes() returns, because times[c] is read for every
    // column.
    const int cols = 5;
    // One row per template, with a gap before each column and after each row. Ten templates with
    // 128 x 96 cells make 130 + 5 * 132 + 4 = 794 by 22 + 10 * 100 + 4 = 1026 pixels.
    const QSize sheet(kLabel + cols * (cell.width() + kGap) + kGap, kHeader + int(list.size()) * (cell.height() + kGap) + kGap);
    QImage image(sheet, QImage::Format_RGB32);
    image.fill(QColor(38, 38, 38));
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(230, 230, 230));
    p.drawText(QRect(6, 0, kLabel, kHeader), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("%1  %2x%3").arg(type).arg(cell.width()).arg(cell.height()));
    for (int row = 0; row < list.size(); ++row) {
        const Template &t = list[row];
        const int y = kHeader + row * (cell.height() + kGap);
        p.setPen(QColor(230, 230, 230));
        p.drawText(QRect(6, y, kLabel - 10, cell.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, t.title());
        QString error;
        auto r = rendererFor(t, s, &error);
        const QList<double> times = sheetTimes(t);
        for (int c = 0; c < cols; ++c) {
            const int x = kLabel + kGap + c * (cell.width() + kGap);
            // A template that cannot be loaded gets a row of dark red cells and a message after
            // the row. The sheet is still written, and the return value depends on the saving
            // alone.
            if (!r) {
                p.fillRect(QRect(QPoint(x, y), cell), QColor(120, 0, 0));
                continue;
            }
            p.drawImage(x, y, frameAt(*r, t, s, cell, times[c]));
            p.setPen(QColor(255, 255, 255, 200));
            QFont small = font;
            small.setPixelSize(9);
            p.setFont(small);
            p.drawText(QRect(x + 2, y + cell.height() - 12, cell.width() - 4, 12), Qt::AlignRight,
                       QString::number(times[c], 'g', 3));
            // Back to the large font, which the title of the next row is drawn with.
            p.setFont(font);
        }
        if (!r) std::fprintf(stderr, "%s: %s\n", qPrintable(t.name()), qPrintable(error));
    }
    p.end();
    // A palette picture keeps the committed sheets small.
    const QImage indexed = fullColour ? image : image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::AutoColor);
    if (!indexed.save(path, "PNG", 9)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// The sample pictures side by side.
bool writeSamplesSheet(const Samples &s, const QString &path)
{
    QList<QImage> all = s.previews;
    all << s.motion << s.transitionA << s.transitionB;
    const QSize cell(200, 150);
    // Rounds up to whole rows: eight previews and three other pictures are 11, and (11 + 3) / 4
    // gives 3 rows.
    const int cols = 4, rows = int((all.size() + cols - 1) / cols);
    QImage image(cols * (cell.width() + 4) + 4, rows * (cell.height() + 4) + 4, QImage::Format_RGB32);
    image.fill(QColor(38, 38, 38));
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < all.size(); ++i)
        p.drawImage(QRect(4 + (i % cols) * (cell.width() + 4), 4 + (i / cols) * (cell.height() + 4), cell.width(), cell.height()), all[i]);
    p.end();
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AutoColor);
    if (!indexed.save(path, "PNG", 9)) return false;
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// Works in two modes. With a positive reviewWidth it writes one large sheet per template;
// otherwise it writes the samples sheet and then one sheet per type. Both need the sample pictures
// and an output folder that exists or can be created, or they return 1 before drawing.
int commandSheets(const QString &root, const QString &images, const QString &out, int reviewWidth)
{
    if (reviewWidth > 0) {
        // Large full-colour sheets for a closer look (not for committing).
        Samples s;
        if (!s.load(images) || !QDir().mkpath(out)) return 1;
        bool ok = true;
        for (const QString &type : kTypes)
            for (const Template &t : listTemplates(root, type))
                if (qEnvironmentVariableIsEmpty("GALLERY_ONLY") || t.title().contains(qEnvironmentVariable("GALLERY_ONLY")))
                ok = writeSheet({t}, s, type, QSize(reviewWidth, reviewWidth * 3 / 4),
                                QDir(out).filePath(type + QLatin1Char('-') + t.title() + QStringLiteral(".png")), true) && ok;
        return ok ? 0 : 1;
    }
    Samples s;
    if (!s.load(images) || !QDir().mkpath(out)) return 1;
    bool ok = writeSamplesSheet(s, QDir(out).filePath(QStringLiteral("Samples.png")));
    for (const QString &type : kTypes) {
        // As in the other loops, writeSheet() comes before "&& ok", so one failed sheet does not
        // stop the next.
        ok = writeSheet(listTemplates(root, type), s, type, QSize(128, 96), QDir(out).filePath(type + QStringLiteral(".png"))) && ok;
        if (type == u"Motions" || type == u"Subtitles") continue; // previews only, drawn at 4:3
        ok = writeSheet(listTemplates(root, type), s, type, QSize(160, 90), QDir(out).filePath(type + QStringLiteral("-16x9.png"))) && ok;
    }
    return ok ? 0 : 1;
}

// --- checks ------------------------------------------------------------------------------

double meanDifference(const QImage &a, const QImage &b)
{
    // Images that cannot be compared count as 255, the largest possible difference, so a missing
    // frame fails the caller's threshold instead of passing unnoticed.
    if (a.size() != b.size() || a.isNull()) return 255;
    // Both images get the same layout of four bytes per pixel, so the bytes can be compared one by
    // one.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar *p = x.constScanLine(r), *q = y.constScanLine(r);
        for (int i = 0; i < x.width() * 4; ++i) sum += std::abs(int(p[i]) - int(q[i]));
    }
    // The mean covers alpha as well. Two opaque images that differ by 4 in red, green and blue
    // come out at 3, not 4, as alpha adds nothing.
    return sum / (double(x.width()) * x.height() * 4);
}

QImage coverReference(const QImage &image, QSize size)
{
    // The plain picture goes through the same renderer as the transitions. The comparison in
    // commandCheck() then measures what the transition adds, not a different way of scaling.
    const QByteArray json = R"({"format": "korvane-composition", "version": 1, "background": "#000000",
        "inputs": {"Image": {"type": "image"}}, "layers": [{"type": "image", "source": "Image", "fit": "cover"}]})";
    QString error;
    auto c = kv::Composition::fromJson(json, QString(), &error);
    kv::CompositionRenderer r(c);
    r.setImage(QStringLiteral("Image"), image);
    return r.renderImage(size, 0);
}

// Share of pixels within 24 of the colour on every channel.
double shareOfColour(const QImage &image, QColor c)
{
    // One known format, so a scan line can be read as an array of QRgb values.
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    int hits = 0;
    for (int r = 0; r < x.height(); ++r) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
        for (int i = 0; i < x.width(); ++i)
            if (std::abs(qRed(p[i]) - c.red()) < 24 && std::abs(qGreen(p[i]) - c.green()) < 24 && std::abs(qBlue(p[i]) - c.blue()) < 24)
                ++hits;
    }
    return hits / double(x.width() * x.height());
}

// Runs through the library and tests each template for a thumbnail, frames at several sizes, rules
// specific to its type and render time. Problems are printed and counted and the run goes on, so
// one pass reports as much as it can; the exit code is 1 if there were any.
int commandCheck(const QString &root, const QString &images)
{
    Samples s;
    if (!s.load(images)) return 1;
    int problems = 0;
    auto problem = [&](const Template &t, const QString &what) {
        std::printf("  PROBLEM %s: %s\n", qPrintable(t.name()), qPrintable(what));
        ++problems;
    };
    const QList<QSize> sizes = {{100, 75}, {720, 480}, {720, 576}, {1920, 1080}};
    Samples full;
    // Pictures at the size of the large timing frame. They are used for the timings alone; the
    // other checks use the loaded samples.
    full.drawAt(QSize(1280, 720));
    for (const QString &type : kTypes) {
        std::printf("%s\n", qPrintable(type));
        for (const Template &t : listTemplates(root, type)) {
            if (!qEnvironmentVariableIsEmpty("GALLERY_ONLY") && !t.title().contains(qEnvironmentVariable("GALLERY_ONLY")))
                continue;
            QString error;
            auto r = rendererFor(t, s, &error);
            // Without a renderer nothing else can be tested, so this counts as one problem and the
            // next template follows.
            if (!r) { problem(t, error); continue; }
            if (QImage(t.file("ThumbnailName")).isNull()) problem(t, QStringLiteral("thumbnail missing"));
            for (QSize size : sizes)
                if (r->renderImage(size, sheetTimes(t)[2]).isNull()) problem(t, QStringLiteral("no frame at %1x%2").arg(size.width()).arg(size.height()));
            QString notes;
            if (type == u"Transitions") {
                const QSize size(160, 120);
                // Time 0 has to look like picture A and time 1 like picture B, so that no jump
                // shows where a transition meets the clips around it. A mean difference of up to 3
                // is accepted.
                const double da = meanDifference(r->renderImage(size, 0), coverReference(s.transitionA, size));
                const double db = meanDifference(r->renderImage(size, 1), coverReference(s.transitionB, size));
                notes += QStringLiteral(" A@0 %1 B@1 %2").arg(da, 0, 'f', 2).arg(db, 0, 'f', 2);
                if (da > 3 || db > 3) problem(t, QStringLiteral("end frames differ from ImageA/ImageB"));
            }
            if (type == u"Slideshows") {
                const int n = std::max(1, int(t.number("BestCount")));
                const double d = t.number("NormalDuration"), f = t.number("FirstRatio"), l = t.number("LastRatio");
                // The first and last photos last FirstRatio and LastRatio times the normal
                // duration, those between last it in full. Five photos with d = 4 and both ratios
                // 0.5 give (0.5 + 3 + 0.5) * 4 = 16. A single photo has the first share alone.
                const double expect = n == 1 ? f * d : (f + (n - 2) + l) * d;
                if (std::fabs(expect - t.number("BestDuration")) > 1e-6) problem(t, QStringLiteral("BestDuration %1, expected %2").arg(t.number("BestDuration")).arg(expect));
                // Flat photos of distinct colours.
                QList<kv::Picture> flat;
                QList<QColor> colours;
                for (int i = 0; i < n; ++i) {
                    // Hues spread evenly around the colour circle, so a photo can be recognised by
                    // its colour: five photos get 0, 72, 144, 216 and 288.
                    const QColor c = QColor::fromHsv((i * 360 / n) % 360, 200, 230);
                    QImage img(160, 120, QImage::Format_RGB32);
                    img.fill(c);
                    colours.append(c);
                    flat.append(kv::pictureFromQImage(img));
                }
                r->setPictureList(QStringLiteral("Images"), flat);
                const QSize size(160, 120);
                const double first = shareOfColour(r->renderImage(size, 0), colours.first());
                const double last = shareOfColour(r->renderImage(size, t.number("BestDuration")), colours.last());
                notes += QStringLiteral(" photo0@0 %1%% last@end %2%%").arg(first * 100, 0, 'f', 0).arg(last * 100, 0, 'f', 0);
                // The photo need not fill the frame, as a template may place it inside a border or
                // background; 30% of the pixels is enough.
                if (first < 0.3 || last < 0.3) problem(t, QStringLiteral("first or last photo hardly shown"));
                // Only the photos the index composition names may be drawn during [T, T + 1].
                auto index = kv::CompositionRenderer::fromFile(t.file("QuartzIndex"), &error);
                if (!index) { problem(t, QStringLiteral("index: ") + error); continue; }
                index->setNumber(QStringLiteral("Count"), n);
                int mismatches = 0;
                // Starts before the beginning and goes on past the end, so the edges are tested as
                // well. Steps of 0.5 are exact in binary, so T does not drift.
                for (double T = -0.5; T <= t.number("BestDuration") + 0.5; T += 0.5) {
                    const QVariantMap idx = index->evaluateOutputs(T);
                    QList<kv::Picture> partial;
                    QSet<int> named;
                    for (const QVariant &v : idx) named.insert(v.toInt());
                    // Photos that are not named become empty pictures but keep their place in the
                    // list, so the numbers of the others stay right. If a frame uses one of them
                    // after all, it differs from the frame with the full set.
                    for (int i = 0; i < n; ++i) partial.append(named.contains(i) ? flat[i] : kv::Picture());
                    // Five moments, 0 to 1 in steps of 0.25, cover the interval an index result
                    // stands for. Both lists go through the same renderer, so the list is set anew
                    // before each render.
                    for (double dt = 0; dt <= 1.0001; dt += 0.25) {
                        r->setPictureList(QStringLiteral("Images"), flat);
                        const QImage all = r->renderImage(size, T + dt);
                        r->setPictureList(QStringLiteral("Images"), partial);
                        const QImage some = r->renderImage(size, T + dt);
                        if (meanDifference(all, some) > 0.01) ++mismatches;
                    }
                }
                if (mismatches) problem(t, QStringLiteral("%1 frames draw photos the index composition does not name").arg(mismatches));
                r = rendererFor(t, s, &error);
            }
            // Render times on one core (after one frame that fills the caches), from pictures of
            // the frame size as the timeline hands them in.
            r = rendererFor(t, full, &error);
            kv::setPictureThreadCount(1);
            auto timeAt = [&](QSize size, int frames) {
                const QList<double> times = sheetTimes(t);
                // The warm-up frame is rendered before the clock starts, so loading and caching do
                // not count.
                r->renderImage(size, times[1]);
                QElapsedTimer clock;
                clock.start();
                // Spreads the frames over the run from 10% to below 90% of it, away from the still
                // ends where less may be drawn. The result is the mean time per frame in
                // milliseconds.
                for (int k = 0; k < frames; ++k) r->renderImage(size, times[0] + (times[4] - times[0]) * (0.1 + 0.8 * k / double(frames)));
                return clock.nsecsElapsed() / 1e6 / frames;
            };
            const double big = timeAt(QSize(1280, 720), 12), small = timeAt(QSize(100, 75), 20);
            kv::setPictureThreadCount(0);
            const double limit = type == u"Slideshows" ? 12 : 8;
            // Times for motions and subtitles are printed below but not judged. Slideshows may
            // take 12 ms per frame, transitions and texts 8.
            if (big > limit && type != u"Motions" && type != u"Subtitles") problem(t, QStringLiteral("slow: %1 ms").arg(big, 0, 'f', 1));
            std::printf("  %-24s 1280x720 %6.2f ms  100x75 %5.2f ms%s\n", qPrintable(t.name()), big, small, qPrintable(notes));
        }
    }
    std::printf("%d problem(s)\n", problems);
    return problems ? 1 : 0;
}

// Returns 2, which tells a wrong call apart from a command that ran and failed with 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: template-gallery samples <images-folder>\n"
                 "       template-gallery thumbnails <template-folder> <images-folder>\n"
                 "       template-gallery sheets <template-folder> <images-folder> <output-folder> [review-cell-width]\n"
                 "       template-gallery check <template-folder> <images-folder>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when it is
    // constructed. Offscreen lets the tool run without a display; a platform set by the user is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text with QPainter needs the font system that this object sets up, so it is created
    // for all commands.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == u"samples") return gallery::writeSamplePictures(args[1]) ? 0 : 1;
    if (args.size() == 3 && args[0] == u"thumbnails") return commandThumbnails(args[1], args[2]);
    // The optional fifth argument is the review cell width. Without it, or when it is not a
    // number, the width is 0 and commandSheets() writes the normal sheets.
    if ((args.size() == 4 || args.size() == 5) && args[0] == u"sheets")
        return commandSheets(args[1], args[2], args[3], args.size() == 5 ? args[4].toInt() : 0);
    if (args.size() == 3 && args[0] == u"check") return commandCheck(args[1], args[2]);
    return usage();
}
