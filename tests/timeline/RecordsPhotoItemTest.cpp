// The photo-track records: template routing, durations, thumbnails, notifications, still-image
// pictures and the image loader.
#include "RecordsTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/RecordImageLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace records_test;

namespace {

// Bitwise CRC-32 as PNG chunks carry it: the register starts as all ones, takes in each byte from
// its lowest bit, and is inverted at the end. The caller passes the chunk type and data together,
// without the length, because the checksum covers just those two.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise widen with
        // its upper 24 bits set and spoil the register.
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Builds a clip around a fake movie of the given length, so no video file is needed. The decoder
// has to be in place before fixDuration(), which has no other source for the length.
std::shared_ptr<PhotoLineItemVideo> clipOf(double seconds)
{
    auto clip = std::make_shared<PhotoLineItemVideo>();
    auto decoder = std::make_shared<VideoDecoding>();
    decoder->setMovie(std::make_shared<FakeMovie>(seconds));
    clip->setOVideoDecoder(decoder);
    clip->fixDuration();
    // Puts the motion limit at the general maximum, 120 by the checks below, so that a test can
    // see a template lower it to the clip's own length.
    clip->oMotionItem()->setDMaxDuration(PhotoLineItemVideo::kMaximumClipMotion);
    return clip;
}

// A motion template with a best duration of 7. Entries in extra are added after the defaults and
// replace those with the same key; they can't take a key away, so a test that needs one absent
// removes it from the result.
TemplateDicInfo motionTemplate(const QVariantMap &extra = {})
{
    TemplateDicInfo info{{"QuartzType", "QuartzType_Motion"}, {"QuartzName", "ZoomIn.qtz"}, {"BestDuration", 7.0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

} // namespace

TEST(PhotoLineItemRecord, TemplateRoutingTable)
{
    // The order here is the order of the flags in Row: index 0 is checked against image, 1 against
    // clip and 2 against card.
    const std::shared_ptr<PhotoLineItem> kinds[] = {std::make_shared<PhotoLineItemImage>(), clipOf(3),
                                                    std::make_shared<PhotoLineItemText>()};
    struct Row {
        const char *type;
        bool image, clip, card;
    };
    const Row rows[] = {
        {"QuartzType_Motion", true, true, true},        {"QuartzType_Subtitle", false, false, true},
        {"QuartzType_Transition", true, true, true},    {"QuartzType_Slideshow", false, false, false},
        {"QuartzType_Text", false, false, false},       {"QuartzType_Indexs", false, false, false},
        {"Something", false, false, false},
    };
    for (const Row &row : rows) {
        // The template name is the same in every row, so the answer can depend on nothing but the
        // type. An unknown type is refused by all three kinds, just as the slideshow and text
        // types are.
        const TemplateDicInfo info{{"QuartzType", row.type}, {"QuartzName", "X.qtz"}};
        EXPECT_EQ(kinds[0]->canAcceptInfoDic(info), row.image) << row.type;
        EXPECT_EQ(kinds[1]->canAcceptInfoDic(info), row.clip) << row.type;
        EXPECT_EQ(kinds[2]->canAcceptInfoDic(info), row.card) << row.type;
    }
    // The kinds also differ in what they render with before a template has been applied: an image
    // reports a motion, a text card a subtitle, although the card accepts motion templates too.
    EXPECT_EQ(kinds[0]->motionRenderInfoDic().value("QuartzType"), "QuartzType_Motion");
    EXPECT_EQ(kinds[2]->motionRenderInfoDic().value("QuartzType"), "QuartzType_Subtitle");
}

// One image takes three templates in turn, so the later checks rely on what the earlier ones left
// behind: the 7 seconds expected at the end come from the first template.
TEST(PhotoLineItemRecord, MotionTemplateApplied)
{
    auto image = std::make_shared<PhotoLineItemImage>();
    const QVariantMap args{{"FromInfo", QVariantMap{{"X", 0.2}, {"Y", -0.1}, {"Zoom", 0.5}}},
                           {"ToInfo", QVariantMap{{"X", 0}, {"Y", 0}, {"Zoom", 1}}},
                           {"MaskInfo", QVariantMap{{"X", 0.1}, {"Y", 0.2}, {"Width", 0.5}, {"Height", 0.6}}}};
    image->updateTheInfoDic(motionTemplate({{"DefaultArguments", args}}));
    EXPECT_EQ(image->oMotionItem()->strMotionName(), "ZoomIn.qtz");
    EXPECT_EQ(image->motionDuration(), 7);
    EXPECT_EQ(image->oMotionItem()->dUIMotionEndAt(), 7);
    // The start status is FromInfo in the order X, Y, Zoom.
    EXPECT_EQ(image->oMotionStatusItem()->sMotionStatusStart(), (_MotionStatus_{0.2, -0.1, 0.5}));
    EXPECT_EQ(image->oMaskItem()->snapshot().dHeight, 0.6);
    EXPECT_TRUE(image->isMasked());

    // Without "MaskInfo" the whole frame shows; without "BestDuration" the duration stays.
    TemplateDicInfo bare = motionTemplate();
    bare.remove("BestDuration");
    image->updateTheInfoDic(bare);
    EXPECT_FALSE(image->isMasked());
    EXPECT_EQ(image->motionDuration(), 7);
    TemplateDicInfo zero = motionTemplate();
    // A best duration of zero counts as none given. Taken literally, it would leave the image with
    // a motion of no length.
    zero.insert("BestDuration", 0.0);
    image->updateTheInfoDic(zero);
    EXPECT_EQ(image->motionDuration(), 7);

    // A clip takes its own length as motion duration.
    auto clip = clipOf(12);
    EXPECT_EQ(clip->motionDuration(), 12);
    EXPECT_EQ(clip->oMotionItem()->dMaxDuration(), 120);
    // The motion end is separate from the motion duration: it is still 5 here although the clip
    // runs for 12 seconds.
    EXPECT_EQ(clip->oMotionItem()->dMotionEndAt(), 5);
    clip->updateTheInfoDic(motionTemplate());
    EXPECT_EQ(clip->motionDuration(), 12);
    // The template asks for 7 seconds, yet the duration stays at 12 and the limit drops from 120
    // to 12, so the motion can't outlast the movie.
    EXPECT_EQ(clip->oMotionItem()->dMaxDuration(), 12);
}

TEST(PhotoLineItemRecord, TransitionDurations)
{
    auto image = std::make_shared<PhotoLineItemImage>();
    auto other = std::make_shared<PhotoLineItemImage>();
    image->updateTheInfoDic({{"QuartzType", "QuartzType_Transition"}, {"QuartzName", "Fade.qtz"}, {"BestDuration", 2.5}});
    EXPECT_EQ(image->transitionDuration(), 2.5);
    // The render duration is the image's own 5 seconds plus the transition: 5 + 2.5 = 7.5. With
    // the transition switched off below, the plain 5 remains.
    EXPECT_EQ(image->renderDuration(), 7.5);
    EXPECT_EQ(image->transitionRenderInfoDic().value("QuartzName"), "Fade.qtz");
    image->useTransitionOrNot(false);
    EXPECT_EQ(image->transitionDuration(), 0);
    EXPECT_EQ(image->renderDuration(), 5);

    // The notification names no record, and both images take the new value, including the one that
    // never received a transition template.
    kv::NotificationCenter::defaultCenter().postNotification("TransitionDurationApplyToAll", nullptr,
                                                             {{"TransitionDuration", 2.0}});
    EXPECT_EQ(image->oTransitionItem()->dDuration(), 2);
    EXPECT_EQ(other->oTransitionItem()->dDuration(), 2);
    // The stored duration is now 2, but the effective one stays 0 because the transition is still
    // switched off. Code that needs the time really used must ask the record, not its transition
    // item.
    EXPECT_EQ(image->transitionDuration(), 0);
    // A broken notification changes nothing.
    kv::NotificationCenter::defaultCenter().postNotification("TransitionDurationApplyToAll", nullptr,
                                                             {{"TransitionDuration", "soon"}});
    // A QVariant holding "soon" converts to the number 0, so a handler that skipped the check
    // would show up here as 0 instead of 2.
    EXPECT_EQ(other->oTransitionItem()->dDuration(), 2);
}

TEST(PhotoLineItemRecord, Thumbnails)
{
    PhotoLineItemImage image;
    PhotoLineItemText card;
    // At 100 x 200 the two ways of scaling differ clearly. Filling 80 x 70 scales by 0.8 to 80 x
    // 160 and cuts the height; fitting scales by 0.35 to 35 x 70 and leaves about 22 black columns
    // on either side.
    QImage portrait(100, 200, QImage::Format_RGB32);
    portrait.fill(Qt::white);
    const QImage filled = image.thumbnailsOfImage(portrait);
    ASSERT_EQ(filled.size(), QSize(80, 70));
    EXPECT_EQ(filled.pixelColor(0, 35), QColor(Qt::white)); // fills the width
    const QImage fitted = card.thumbnailsOfImage(portrait);
    EXPECT_EQ(fitted.pixelColor(0, 35), QColor(Qt::black)); // 35 wide, black bars
    EXPECT_EQ(fitted.pixelColor(40, 35), QColor(Qt::white));

    // The height already matches, so filling keeps the scale at 1 and drops 40 of the 160 columns
    // on each side. Had the picture been squeezed or aligned left, the red mark could show in
    // column 0.
    QImage wide(160, 70, QImage::Format_RGB32);
    wide.fill(Qt::white);
    wide.setPixel(0, 35, qRgb(255, 0, 0)); // cut off at x = -40
    const QImage cut = image.thumbnailsOfImage(wide);
    EXPECT_EQ(cut.pixelColor(0, 35), QColor(Qt::white));
    EXPECT_TRUE(image.thumbnailsOfImage(QImage()).isNull());

    // A picture one pixel wide gives a null image, just as a missing picture does, so callers have
    // to test the result before drawing it.
    EXPECT_TRUE(PhotoLineItem::NSImageFromCIImage(plainPicture(1, 500)).isNull());
    EXPECT_TRUE(PhotoLineItem::NSImageFromCIImage(kv::Picture()).isNull());
    EXPECT_EQ(PhotoLineItem::NSImageFromCIImage(plainPicture(30, 20)).size(), QSize(30, 20));
}

TEST(PhotoLineItemRecord, StillImagePictures)
{
    QTemporaryDir dir;
    const QString source = writeImage(dir.filePath("photo.png"), 1920, 1080);
    const QString small = writeImage(dir.filePath("photo_small.png"), 320, 180);
    auto item = PhotoLineItem::itemWithSourceImagePath(source, small);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->enumPhotoLineType(), 0);
    EXPECT_EQ(item->imgPhotoLineThumb().size(), QSize(80, 70));
    auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(item);
    EXPECT_EQ(image->strSourceImageName(), "photo.png");
    EXPECT_EQ(image->strSmallImageName(), "photo_small.png");

    // The source and small pictures come from their own files, each at its full pixel size.
    EXPECT_EQ(item->sourceMotionCIImageAtTime(0).extent(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(item->smallMotionCIImageAtTime(0).extent(), QRectF(0, 0, 320, 180));
    item->oMotionStatusItem()->setEnumRotationDegree(1);
    // Rotation 1 is a quarter turn, so the width of 1920 becomes the height. The tolerance allows
    // for rounding in the rotation.
    EXPECT_NEAR(item->sourceMotionCIImageAtTime(0).extent().height(), 1920, 1e-3);

    item->setBKeepStandardRatio(false);
    // Without the kept ratio the sides are cut to 4:3: 1080 * 4 / 3 = 1440 wide, starting at (1920
    // - 1440) / 2 = 240. The quarter turn set above is still in force but doesn't affect the
    // slideshow picture.
    EXPECT_EQ(item->sourceSlideshowCIImageAtTime(0).extent(), QRectF(240, 0, 1440, 1080));
    item->setBKeepStandardRatio(true);
    // With the kept ratio nothing is cut and the frame grows instead: 1920 * 3 / 4 = 1440 high.
    EXPECT_EQ(item->sourceSlideshowCIImageAtTime(0).extent(), QRectF(0, 0, 1920, 1440));

    image->setStrSourceImagePath(dir.filePath("missing.png"));
    // Changing the path takes effect at the next request: the picture loaded from the earlier file
    // must not be handed out again.
    EXPECT_TRUE(item->sourceSlideshowCIImageAtTime(0).isNull());
}

TEST(RecordImageLoading, ExifOrientationIsApplied)
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString path = dir.filePath("turned.jpg");
    QImageWriter writer(path, "jpeg");
    // Without an orientation stored in the file, the size check would say nothing about the
    // loader.
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        GTEST_SKIP() << "the JPEG writer cannot store an orientation";
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image));
    const QImage loaded = RecordImageLoader::loadImage(path);
    EXPECT_EQ(loaded.size(), QSize(20, 40));
}

// loadImage() may return fewer pixels than the file holds, while loadPicture() stretches them back
// over the full upright size. Callers can therefore lay out by the extent whatever scale was
// decoded.
TEST(RecordImageLoading, ReducedDecodingKeepsTheWholeUprightExtent)
{
    QTemporaryDir dir;
    // Left half red, right half blue, stored 640 x 480.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    const QString plain = dir.filePath("plain.jpg");
    ASSERT_TRUE(image.save(plain, "jpeg", 95));
    const QString png = dir.filePath("plain.png");
    ASSERT_TRUE(image.save(png, "png"));
    const QString turned = dir.filePath("turned.jpg");
    QImageWriter writer(turned, "jpeg");
    const bool canTurn = writer.supportsOption(QImageIOHandler::ImageTransformation);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image));

    struct Case {
        QString path;
        double scale;
        QSize decoded; // upright
        QSize whole;   // upright
    };
    // The JPEG sizes step through whole, half, quarter and eighth, and the step taken is never
    // smaller than the scale asked for unless the eighth is reached. So 0.6 stays whole, 0.2 gives
    // a quarter (160 x 120) and 0.01 stops at 80 x 60. The PNG is decoded whole, and the turned
    // file is quartered from its upright 480 x 640.
    const QList<Case> cases = {
        {plain, 1.0, {640, 480}, {640, 480}},   {plain, 0.6, {640, 480}, {640, 480}},
        {plain, 0.5, {320, 240}, {640, 480}},   {plain, 0.2, {160, 120}, {640, 480}},
        {plain, 0.01, {80, 60}, {640, 480}},    {png, 0.2, {640, 480}, {640, 480}},
        {turned, 0.2, {120, 160}, {480, 640}},
    };
    for (const Case &c : cases) {
        if (c.path == turned && !canTurn)
            continue;
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QFileInfo(c.path).fileName()).arg(c.scale).toStdString());
        EXPECT_EQ(RecordImageLoader::uprightSize(c.path), c.whole);
        EXPECT_EQ(RecordImageLoader::loadImage(c.path, nullptr, c.scale).size(), c.decoded);
        const kv::Picture picture = RecordImageLoader::loadPicture(c.path, nullptr, c.scale);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.extent(), QRectF(QPointF(0, 0), QSizeF(c.whole)));
    }

    // The reduced picture stands where the whole one does: sampled over the whole extent, its
    // halves keep their colours.
    const QImage drawn = PhotoLineItem::NSImageFromCIImage(RecordImageLoader::loadPicture(plain, nullptr, 0.2));
    ASSERT_EQ(drawn.size(), QSize(640, 480));
    // Both points lie well away from the seam at x = 320, and the limits of 200 and 60 leave room
    // for JPEG loss and for blending when 160 columns are stretched to 640.
    for (const QPoint at : {QPoint(100, 240), QPoint(540, 240)}) {
        const QColor colour = drawn.pixelColor(at);
        const bool left = at.x() < 320;
        EXPECT_GT(left ? colour.red() : colour.blue(), 200) << at.x();
        EXPECT_LT(left ? colour.blue() : colour.red(), 60) << at.x();
    }
    EXPECT_TRUE(RecordImageLoader::uprightSize(dir.filePath("none.jpg")).isEmpty());
}

// A large JPEG is decoded into memory of the loader's own; the pixels are those Qt's reader gives
// on its own, whole, reduced, turned by its EXIF orientation and cut short (then with the
// warning and the unread rows grey, as for a small photo).
TEST(RecordImageLoading, LargeDecodesGiveTheReadersOwnPixels)
{
    QTemporaryDir dir;
    QImage image(2400, 1800, QImage::Format_RGB32);
    // Red grows to the right, green grows downwards and blue changes every 40 pixels, so shifted,
    // swapped or turned rows can't match by chance.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 255 / 2400, y * 255 / 1800, (x / 40 + y / 40) % 2 ? 230 : 20);
    }
    const QString plain = dir.filePath("large.jpg");
    ASSERT_TRUE(image.save(plain, "jpeg", 90));
    const QString turned = dir.filePath("turned.jpg");
    QImageWriter writer(turned, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image));
    QFile whole(plain);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = dir.filePath("cut.jpg");
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    // Half of the bytes keeps the header, so the full size is still known while the lower rows
    // have no data.
    ASSERT_EQ(cutFile.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    cutFile.close();

    struct Case {
        QString path;
        double scale;
        QSize scaledTo; // what Qt's reader is asked for (empty: the whole picture)
        bool warned;
    };
    const Case cases[] = {
        {plain, 1.0, {}, false},
        {plain, 0.5, {1200, 900}, false},
        {turned, 1.0, {}, false},
        {cut, 1.0, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QFileInfo(c.path).fileName()).arg(c.scale).toStdString());
        QImageReader reader(c.path);
        // The reader ignores the orientation unless told otherwise, and the turned file would then
        // differ from the loader's upright result.
        reader.setAutoTransform(true);
        if (!c.scaledTo.isEmpty())
            reader.setScaledSize(c.scaledTo);
        // Both sides are brought to one format, so the comparison is about pixels and not about
        // the format each decoder chose. A failed read stays null through the conversion and is
        // caught next.
        const QImage expected = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull());
        QList<PhotoLoadWarning> warnings;
        const QImage loaded = RecordImageLoader::loadImage(c.path, nullptr, c.scale, &warnings);
        EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_EQ(warnings.size(), c.warned ? 1 : 0);
    }
}

TEST(RecordImageLoading, DecompressionBombAndBrokenFiles)
{
    QTemporaryDir dir;
    // A PNG whose header claims 40000 x 40000 pixels (a few bytes on disk).
    auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        const quint32 len = quint32(data.size());
        // PNG stores its numbers with the highest byte first. The length counts the data alone,
        // whereas the checksum below also covers the type.
        out.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
        const QByteArray body = type + data;
        out.append(body);
        const quint32 crc = pngCrc(body);
        out.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        return out;
    };
    QByteArray ihdr;
    // 40000 x 40000 is 1.6 billion pixels, over 6 GB at four bytes each, so the refusal has to
    // come from the header before memory is reserved.
    const quint32 side = 40000;
    for (int i = 0; i < 2; ++i)
        ihdr.append(char(side >> 24)).append(char(side >> 16)).append(char(side >> 8)).append(char(side));
    // The rest of the header: 8 bits per channel, RGB colour, then the standard compression and
    // filter methods and no interlacing.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(16, '\0')) + chunk("IEND", QByteArray());
    const QString bomb = dir.filePath("bomb.png");
    QFile file(bomb);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    QString error;
    EXPECT_TRUE(RecordImageLoader::loadImage(bomb, &error).isNull());
    // The pixel data is unusable as well, so a null image alone wouldn't show why the file was
    // refused. The message proves that it was the size.
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();

    const QString junk = dir.filePath("junk.jpg");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("not a picture at all");
    j.close();
    // Cleared so that the message left by the large PNG can't satisfy the check for this file.
    error.clear();
    EXPECT_TRUE(RecordImageLoader::loadImage(junk, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(RecordImageLoader::loadPicture(dir.filePath("none.png")).isNull());

    // A record over such files has no pictures and no thumbnail, and nothing crashes.
    auto item = PhotoLineItem::itemWithSourceImagePath(bomb, junk);
    // The record itself is still created when neither file can be read, so callers learn of the
    // failure from the null thumbnail and pictures, not from a null item.
    EXPECT_TRUE(item->imgPhotoLineThumb().isNull());
    EXPECT_TRUE(item->sourceSlideshowCIImageAtTime(0).isNull());
    EXPECT_TRUE(item->smallFilterCIImageWith(1).isNull());
}
