/*
 * Makes photos whose pixels are stored turned or mirrored, with a tag that tells a reader how to
 * turn them back, and judges a decoded picture by the colours of its four quadrants.
 * quadrantPattern is the upright picture, storedFor applies the inverse of an orientation, and the
 * writers or outside tools encode the result and tag it. A reader that honours the tag gets a
 * picture for which quadrantColours returns "RGBY". Separate helpers write a CMYK JPEG, cut a file
 * short and find where a JPEG's coded data begins.
 */
#include "support/PhotoFixtures.h"

#include <QFile>
#include <QPainter>
#include <QTransform>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace kvtest {

// Four different colours make each turn or mirroring visible: mirrored left to right the pattern
// reads "GRYB", turned 90 degrees clockwise "BRYG".
QImage quadrantPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = width / 2;
    const int h = height / 2;
    painter.fillRect(0, 0, w, h, QColor(255, 0, 0));
    // The right and bottom parts take the odd pixel: width 5 splits into 2 and 3. QImage does not
    // clear its memory, so the four rectangles must cover it all.
    painter.fillRect(w, 0, width - w, h, QColor(0, 255, 0));
    painter.fillRect(0, h, w, height - h, QColor(0, 0, 255));
    painter.fillRect(w, h, width - w, height - h, QColor(255, 255, 0));
    return image;
}

// Gives one letter a quadrant, in the order top left, top right, bottom left, bottom right.
QString quadrantColours(const QImage &image)
{
    QString colours;
    // Four letters here too, so a picture that failed to load simply compares unequal to an
    // expected string.
    if (image.isNull())
        return QStringLiteral("????");
    // Samples the middle of each quadrant, away from borders where lossy coding mixes colours.
    for (const auto &[fx, fy] : {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
        const QColor c = image.pixelColor(int(fx * image.width()), int(fy * image.height()));
        // Values from 90 to 170 count as neither high nor low, so a washed-out colour gives '?'
        // instead of a near match: (250, 12, 8) is R, but (250, 130, 8) is '?'.
        const bool r = c.red() > 170, g = c.green() > 170, b = c.blue() > 170;
        const bool lowR = c.red() < 90, lowG = c.green() < 90, lowB = c.blue() < 90;
        if (r && lowG && lowB)
            colours += QLatin1Char('R');
        else if (g && lowR && lowB)
            colours += QLatin1Char('G');
        else if (b && lowR && lowG)
            colours += QLatin1Char('B');
        else if (r && g && lowB)
            colours += QLatin1Char('Y');
        else
            colours += QLatin1Char('?');
    }
    return colours;
}

QImage storedFor(const QImage &upright, int orientation)
{
    // Qt turns clockwise for positive angles (y down).
    switch (orientation) {
    // Mirroring is its own inverse, and so is the half turn below.
    case 2: return upright.mirrored(true, false);
    case 3: return upright.transformed(QTransform().rotate(180));
    // Orientation 6 asks the viewer for a quarter turn clockwise, so the stored pixels are turned
    // the other way: 640 x 480 becomes 480 x 640 and reads "GYRB".
    case 6: return upright.transformed(QTransform().rotate(-90));
    case 8: return upright.transformed(QTransform().rotate(90));
    default: return upright;
    }
}

bool setExifOrientation(const QString &path, int orientation)
{
    // The '#' makes exiftool take the value as a number instead of its text form, and
    // -overwrite_original avoids leaving a backup copy. Only the tag changes; the pixels stay as
    // stored.
    return runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                   QStringLiteral("-Orientation#=%1").arg(orientation), path});
}

// The two orientations are independent: ownOrientation goes into the image's own HEIF properties,
// exifOrientation into a separate Exif block that is left out when it is 0. The pixels are written
// as given, so the caller must have turned them already.
bool writeHeic(const QImage &stored, const QString &path, int ownOrientation, int exifOrientation)
{
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    heif_image *raw = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code
        != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image, void (*)(const heif_image *)> image(raw, heif_image_release);
    if (heif_image_add_plane(raw, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
        return false;
    // libheif chooses its own row stride and QImage pads rows to 4 bytes, so the rows are copied
    // one by one, pixel bytes only.
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);

    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(rawEncoder, 90);
    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options *)> options(heif_encoding_options_alloc(),
                                                                                     heif_encoding_options_free);
    // libheif numbers its orientations like Exif, 1 to 8, so the value can be cast directly.
    options->image_orientation = heif_orientation(ownOrientation);
    heif_image_handle *handle = nullptr;
    if (heif_context_encode_image(context.get(), raw, rawEncoder, options.get(), &handle).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> owned(handle, heif_image_handle_release);
    if (exifOrientation != 0) {
        // The smallest TIFF block that carries an orientation: 26 bytes, being the 8-byte header,
        // the entry count, one 12-byte entry and the 4-byte link to the next directory. A SHORT
        // fills the first two bytes of the value field, low byte first.
        const unsigned char tiff[] = {
            'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,               // little-endian TIFF, IFD at 8
            0x01, 0x00,                                                 // one entry
            0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,             // Orientation, SHORT, 1 value
            uchar(exifOrientation), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // value; no next IFD
        };
        // The metadata is attached to the encoded image's handle, so this must come after encoding
        // and before the file is written.
        if (heif_context_add_exif_metadata(context.get(), handle, tiff, int(sizeof(tiff))).code != heif_error_Ok)
            return false;
    }
    return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code == heif_error_Ok;
}

// Stores inverted CMYK, where 255 means no ink, so that colour times K over 255 gives back the RGB
// value.
bool writeCmykJpeg(const QImage &rgb, const QString &path, int quality)
{
    const QImage source = rgb.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(QFile::encodeName(path).constData(), "wb"), std::fclose);
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard handler ends the process on a fatal libjpeg error, so the calls below have no
    // error results to check.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = JDIMENSION(source.width());
    info.image_height = JDIMENSION(source.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info); // CMYK in, CMYK coded, with the Adobe marker
    // Has to follow jpeg_set_defaults, which installs quantisation tables of its own.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(source.width()) * 4);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const uchar *in = source.constScanLine(int(info.next_scanline));
        for (int x = 0; x < source.width(); ++x, in += 3) {
            // Example: (200, 100, 0) gives K 200 and colours 255, 128, 0; reading back, 128 * 200
            // / 255 is 100 again. Adding k / 2 rounds to nearest, and black (K 0) is kept from
            // dividing by zero.
            const int k = std::max({in[0], in[1], in[2]});
            for (int c = 0; c < 3; ++c)
                row[size_t(4 * x + c)] = JSAMPLE(k ? (in[c] * 255 + k / 2) / k : 0);
            row[size_t(4 * x + 3)] = JSAMPLE(k);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The flush brings out write errors such as a full disk, which would be lost when the smart
    // pointer closes the file.
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

namespace {

// The pattern stored for `orientation`, as a PNG to convert from.
QString storedPng(const FixtureDir &dir, int orientation)
{
    const QString path = dir.file(QStringLiteral("stored-%1.png").arg(orientation));
    // Written once per folder and orientation, then reused by later conversions. PNG is lossless,
    // so each format starts from exact colours.
    if (!QFile::exists(path) && !storedFor(quadrantPattern(640, 480), orientation).save(path, "png"))
        return QString();
    return path;
}

} // namespace

QList<PhotoFile> photosOfEveryFormat(const FixtureDir &dir)
{
    QList<PhotoFile> files;
    // The file has been made, or has failed, before this runs, because the making is an argument
    // of the call. Passing the result on lets the && chain stop at the first failure.
    auto add = [&](const QString &label, const QString &name, bool made) {
        if (!made)
            return false;
        files.append({label, dir.file(name)});
        return true;
    };
    // The intermediate PNG holds turned pixels but no orientation tag, so the tag is written to
    // the finished file; orientation 1 needs none.
    auto ffmpeg = [&](int orientation, const QStringList &options, const QString &name) {
        const QString png = storedPng(dir, orientation);
        return !png.isEmpty()
               && runFfmpeg(QStringList{QStringLiteral("-i"), png} + options + QStringList{dir.file(name)}, dir.file(name))
               && (orientation == 1 || setExifOrientation(dir.file(name), orientation));
    };
    // Uncompressed RGB step for tiffcp, which recodes it as JPEG in strips of 16 rows and by
    // default stores YCbCr.
    const QString rawTiff = dir.file(QStringLiteral("raw-8.tif"));
    // The order matters: converted.heic is made from turned.jpg, and webp-photo.mov is a copy of
    // turned.webp. phone.heic carries orientation 6 twice, in its own properties and in Exif; a
    // reader that applied both would turn it once too often and show "BRYG".
    const bool ok =
        add(QStringLiteral("JPEG, EXIF 6"), QStringLiteral("turned.jpg"), ffmpeg(6, {}, QStringLiteral("turned.jpg")))
        && add(QStringLiteral("TIFF LZW, orientation 6"), QStringLiteral("lzw.tif"),
               ffmpeg(6, {QStringLiteral("-compression_algo"), QStringLiteral("lzw")}, QStringLiteral("lzw.tif")))
        && add(QStringLiteral("TIFF JPEG-coded YCbCr, orientation 8"), QStringLiteral("ycbcr-jpeg.tif"),
               runFfmpeg({QStringLiteral("-i"), storedPng(dir, 8), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                 QStringLiteral("-compression_algo"), QStringLiteral("raw"), rawTiff},
                                rawTiff)
                   && runProgram(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("jpeg"), QStringLiteral("-r"),
                                                            QStringLiteral("16"), QStringLiteral("-p"), QStringLiteral("contig"),
                                                            rawTiff, dir.file(QStringLiteral("ycbcr-jpeg.tif"))})
                   && setExifOrientation(dir.file(QStringLiteral("ycbcr-jpeg.tif")), 8))
        && add(QStringLiteral("TIFF YCbCr 4:2:0"), QStringLiteral("ycbcr-420.tif"),
               ffmpeg(1, {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}, QStringLiteral("ycbcr-420.tif")))
        && add(QStringLiteral("WebP, EXIF 6"), QStringLiteral("turned.webp"),
               ffmpeg(6, {QStringLiteral("-c:v"), QStringLiteral("libwebp")}, QStringLiteral("turned.webp")))
        && add(QStringLiteral("WebP lossless, EXIF 3"), QStringLiteral("lossless.webp"),
               runProgram(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), QStringLiteral("-lossless"), storedPng(dir, 3),
                                                    QStringLiteral("-o"), dir.file(QStringLiteral("lossless.webp"))})
                   && setExifOrientation(dir.file(QStringLiteral("lossless.webp")), 3))
        && add(QStringLiteral("HEIC from a turned JPEG, EXIF 6"), QStringLiteral("converted.heic"),
               runProgram(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), dir.file(QStringLiteral("turned.jpg")),
                                                       QStringLiteral("-o"), dir.file(QStringLiteral("converted.heic"))}))
        && add(QStringLiteral("HEIC turned by the file, camera EXIF 6"), QStringLiteral("phone.heic"),
               writeHeic(storedFor(quadrantPattern(640, 480), 6), dir.file(QStringLiteral("phone.heic")), 6, 6))
        && add(QStringLiteral("HEIC mirrored by the file"), QStringLiteral("mirrored.heic"),
               writeHeic(storedFor(quadrantPattern(640, 480), 2), dir.file(QStringLiteral("mirrored.heic")), 2, 0))
        && add(QStringLiteral("WebP named as a clip"), QStringLiteral("webp-photo.mov"),
               QFile::copy(dir.file(QStringLiteral("turned.webp")), dir.file(QStringLiteral("webp-photo.mov"))));
    // All or nothing: a failed step gives an empty list, so a format cannot drop out unnoticed.
    return ok ? files : QList<PhotoFile>();
}

bool writeCut(const QString &source, const QString &target, qint64 bytes)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray head = in.read(bytes);
    // False when the source holds fewer bytes than asked for; the target then exists but is empty.
    return head.size() == bytes && out.write(head) == bytes;
}

// Returns the offset of the first byte of coded picture data, or 0 when none is found, so a cut
// beyond it keeps all headers up to the scan.
qint64 jpegScanData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    // Start-of-scan marker. The first match in the file counts, so the JPEG should have no
    // embedded thumbnail ahead of its own scan.
    const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    if (scan < 0 || scan + 4 > bytes.size())
        return 0;
    // The big-endian length counts its own two bytes but not the marker. Example: a marker at 600
    // with length 12 gives 614. The uchar casts keep bytes above 127 from turning negative.
    return scan + 2 + (uchar(bytes[scan + 2]) << 8 | uchar(bytes[scan + 3]));
}

} // namespace kvtest
