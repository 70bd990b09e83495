/*
 * Supplies a photo's pictures from two files, a source and a preview, and saves and restores the
 * record that points to them. Pictures are loaded from disk on request; the record itself keeps
 * paths, names, a thumbnail and the colour filter. Motion pictures are turned and then filtered,
 * while slideshow pictures are also cropped and brought to the standard ratio. A restored record
 * knows just its file names, so updateProjectPathAfterIniting has to run before its pictures can
 * load. The mutex m_ guards the paths, names and filter pointers, and file work is done outside
 * it.
 */
#include "timeline/model/PhotoLineItemImage.h"

#include "timeline/model/ProjectMediaFiles.h"
#include "timeline/model/RecordImageLoader.h"
#include "timeline/model/RecordFilterArchive.h"
#include "timeline/model/PictureSteps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

KV_REGISTER_CODING_CLASS(PhotoLineItemImage);

namespace {

// The thumbnail fills its box: the fraction of the picture's sides that needs.
double thumbnailScale(const QString &path)
{
    // An empty size would mean dividing by zero below, so an unreadable file gets scale 1.
    const QSize size = RecordImageLoader::uprightSize(path);
    if (size.isEmpty())
        return 1.0;
    // The larger ratio makes both sides cover the box. With a box of 100 by 100, a 400 by 200
    // picture gives max(0.25, 0.5) = 0.5 and is read as 200 by 100. A picture smaller than the box
    // gives a value above 1.
    return std::max(double(PhotoLineItem::kThumbnailWidth) / size.width(),
                    double(PhotoLineItem::kThumbnailHeight) / size.height());
}
// encodeWithCoder writes under these keys and initWithCoder looks them up, so changing a string
// loses that field in archives already saved.
const QString kSourceName = QStringLiteral("IPI_SourceImageName");
const QString kSmallName = QStringLiteral("IPI_SmallImageName");
const QString kFilterItem = QStringLiteral("IPI_FilterItem");
const QString kFilter = QStringLiteral("IPI_Filter");
} // namespace

// Both filter objects exist from the start because the picture methods dereference oFilterItem()
// without a null check.
PhotoLineItemImage::PhotoLineItemImage()
    : oFilterItem_(FilterItem::create()), oFilter_(record_filter::newColorControls())
{
    setEnumPhotoLineType(PhotoLineType_Image);
}

// Fills in paths and names without opening either file; each caller adds the thumbnail in its own
// way. The name is the last part of the path, so "/a/b.jpg" gives "b.jpg".
std::shared_ptr<PhotoLineItemImage> PhotoLineItemImage::withPaths(const QString &sourcePath, const QString &smallPath)
{
    auto item = std::make_shared<PhotoLineItemImage>();
    std::lock_guard<std::mutex> lock(item->m_);
    item->strSourceImagePath_ = sourcePath;
    item->strSourceImageName_ = QFileInfo(sourcePath).fileName();
    item->strSmallImagePath_ = smallPath;
    item->strSmallImageName_ = QFileInfo(smallPath).fileName();
    return item;
}

std::shared_ptr<PhotoLineItemImage> PhotoLineItemImage::itemWithSourceImagePath(const QString &sourcePath,
                                                                                const QString &smallPath)
{
    // The source file is not opened here, and a failed preview read is not reported to the caller;
    // importedPhoto is the variant that checks the source.
    auto item = withPaths(sourcePath, smallPath);
    item->remakeThumbnail();
    return item;
}

std::shared_ptr<PhotoLineItemImage> PhotoLineItemImage::itemWithPreview(const QString &sourcePath,
                                                                        const QString &smallPath, const QImage &picture)
{
    auto item = withPaths(sourcePath, smallPath);
    // Averaged down to the size that fills the thumbnail first: the drawing samples, and from a
    // picture many times larger it would alias.
    const QSize fill = picture.size().scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatioByExpanding);
    // The margin of 1 spares a resampling when the sizes differ by mere rounding. With a box of
    // 100 by 100, a 4000 by 3000 picture has a fill size of 133 by 100 and is scaled down, while
    // one of 134 by 101 is passed on as it is. A null picture measures 0 by 0, so it is passed on
    // too.
    const bool larger = picture.width() > fill.width() + 1 && picture.height() > fill.height() + 1;
    item->setThumbnailFrom(larger ? picture.scaled(fill, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : picture);
    return item;
}

std::shared_ptr<PhotoLineItemImage> PhotoLineItemImage::importedPhoto(const QString &sourcePath, const QString &smallPath,
                                                                      QString *error, QList<PhotoLoadWarning> *warnings)
{
    // The source read at the thumbnail's size: a JPEG then decodes reduced, and damage shows
    // at any size.
    const QImage source = RecordImageLoader::loadImage(sourcePath, error, thumbnailScale(sourcePath), warnings);
    // Checked before a record is made, so a failed import leaves nothing behind but the reason in
    // *error.
    if (source.isNull())
        return nullptr;
    auto item = withPaths(sourcePath, smallPath);
    // When one file serves as both, the picture just decoded is reused. A second read would cost
    // time and could append the same warnings again.
    if (smallPath == sourcePath)
        item->setThumbnailFrom(source);
    else
        item->remakeThumbnail(warnings);
    return item;
}
// The pointer is copied under m_, so a caller's item stays alive if another thread replaces it.
// The lock covers the pointer, not the values inside the item.
std::shared_ptr<FilterItem> PhotoLineItemImage::oFilterItem() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oFilterItem_;
}

std::shared_ptr<kv::Filter> PhotoLineItemImage::oFilter() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oFilter_;
}

void PhotoLineItemImage::setThumbnailFrom(const QImage &image)
{
    setImgPhotoLineThumb(thumbnailsOfImage(image));
}

void PhotoLineItemImage::remakeThumbnail(QList<PhotoLoadWarning> *warnings)
{
    // Read once, so that the scale and the load concern the same file even if the path changes in
    // between.
    const QString path = strSmallImagePath();
    setThumbnailFrom(RecordImageLoader::loadImage(path, nullptr, thumbnailScale(path), warnings));
}

kv::Picture PhotoLineItemImage::sourceCIImageAtTime(double) const
{
    return RecordImageLoader::loadPicture(strSourceImagePath());
}

QSizeF PhotoLineItemImage::sourceMotionImageSize()
{
    const QSizeF size = RecordImageLoader::uprightSize(strSourceImagePath());
    const qint32 rotation = oMotionStatusItem()->enumRotationDegree();
    // The values 1 and 3 swap the sides, so 4000 by 3000 is reported as 3000 by 4000. This has to
    // agree with the turn motionPicture applies for the same value.
    return rotation == 1 || rotation == 3 ? size.transposed() : size;
}

kv::Picture PhotoLineItemImage::smallCIImageAtTime(double) const
{
    return RecordImageLoader::loadPicture(strSmallImagePath());
}

// Looks at the source file alone; a preview that is missing or unreadable is not reported. An
// empty string means no problem was found.
QString PhotoLineItemImage::mediaFileProblem() const
{
    const QString path = strSourceImagePath();
    if (project_media::isMissing(path))
        return QStringLiteral("missing");
    if (RecordImageLoader::uprightSize(path).isEmpty())
        return QStringLiteral("not a picture that can be read");
    return {};
}

void PhotoLineItemImage::updateProjectPathAfterIniting(const QString &folder)
{
    // Turns the names restored by initWithCoder into paths. A name that is refused leaves an empty
    // path.
    setStrProjectPath(folder);
    {
        std::lock_guard<std::mutex> lock(m_);
        // Only plain names are joined to the folder: a damaged archive cannot point elsewhere.
        strSourceImagePath_ = project_media::isPlainFileName(strSourceImageName_) ? QDir(folder).filePath(strSourceImageName_) : QString();
        strSmallImagePath_ = project_media::isPlainFileName(strSmallImageName_) ? QDir(folder).filePath(strSmallImageName_) : QString();
    }
    // Has to follow the assignments above, because it loads from the new preview path.
    remakeThumbnail();
}

kv::Picture PhotoLineItemImage::smallFilterCIImageWith(qint32 rotationDegree)
{
    // Works from the source file in spite of the method's name, and turns by the caller's value
    // instead of the stored one.
    return filterCIImage(rotateCIImage(sourceCIImageAtTime(0), rotationDegree), *oFilterItem(), oFilter());
}

kv::Picture PhotoLineItemImage::motionPicture(const kv::Picture &picture)
{
    return filterCIImage(rotateCIImage(picture, oMotionStatusItem()->enumRotationDegree()), *oFilterItem(), oFilter());
}

kv::Picture PhotoLineItemImage::sourceMotionCIImageAtTime(double time)
{
    return motionPicture(sourceCIImageAtTime(time));
}

kv::Picture PhotoLineItemImage::reducedSourceMotionCIImageAtTime(double, double scale)
{
    // The scale goes to the loader, so the rotation and the filter work on the reduced picture.
    return motionPicture(RecordImageLoader::loadPicture(strSourceImagePath(), nullptr, scale));
}

kv::Picture PhotoLineItemImage::smallMotionCIImageAtTime(double time)
{
    return motionPicture(smallCIImageAtTime(time));
}

// The reads the three calls above make: loadPicture of the source at `scale` (1 for the whole
// picture) or of the preview file.
PictureFileRead PhotoLineItemImage::motionPictureRead(bool source, double scale)
{
    // The scale counts for the source alone; the preview is requested at 1.0 whatever the caller
    // passes.
    return source ? PictureFileRead::of(strSourceImagePath(), scale) : PictureFileRead::of(strSmallImagePath(), 1.0);
}

// Second half of motionPictureRead: once the caller has read the file, this adds the turn and the
// filter. Both are looked up now, so a change made since the read was described takes effect.
kv::Picture PhotoLineItemImage::motionPictureFromRead(const kv::Picture &picture)
{
    return motionPicture(picture);
}

kv::Picture PhotoLineItemImage::slideshowPicture(const kv::Picture &picture)
{
    // One snapshot supplies both the rotation and the crop, so an edit made meanwhile cannot mix
    // old and new values. The picture is turned first, so the crop applies to the turned picture.
    const CropValues crop = oImageCropItem()->snapshot();
    kv::Picture result = filterCIImage(cropCIImage(rotateCIImage(picture, crop.enumRotationDegree), crop),
                                       *oFilterItem(), oFilter());
    // Keeping the ratio pads the picture with black to the slideshow's proportion; otherwise what
    // exceeds that proportion is cut off.
    if (bKeepStandardRatio())
        return standardRatioFilledCIImage(result, Qt::black, kStandardSlideshowRatio);
    return standardRatioCuttedCIImage(result, kStandardSlideshowRatio);
}

kv::Picture PhotoLineItemImage::sourceSlideshowCIImageAtTime(double time)
{
    return slideshowPicture(sourceCIImageAtTime(time));
}

kv::Picture PhotoLineItemImage::smallSlideshowCIImageAtTime(double time)
{
    return slideshowPicture(smallCIImageAtTime(time));
}

void PhotoLineItemImage::encodeWithCoder(kv::KeyedArchiver &coder)
{
    PhotoLineItem::encodeWithCoder(coder);
    // Source and preview share one number: 7 stands in both SourceImage7 and SmallImage7. It is
    // used up even when placing a file fails.
    const qint64 number = ++Static_Image_Save_Index;
    QString sourcePath, sourceName, smallPath, smallName, folder;
    std::shared_ptr<FilterItem> filterItem;
    std::shared_ptr<kv::Filter> filter;
    {
        // Values are copied out so that m_ is not held while files are placed.
        std::lock_guard<std::mutex> lock(m_);
        sourcePath = strSourceImagePath_;
        sourceName = strSourceImageName_;
        smallPath = strSmallImagePath_;
        smallName = strSmallImageName_;
        filterItem = oFilterItem_;
        filter = oFilter_;
    }
    folder = strProjectPath();
    // Compared before the names are replaced below. Equal names are taken to mean that one file
    // serves as both.
    const bool sameNames = sourceName == smallName;

    QString error;
    const QString newSource = project_media::numberedName("SourceImage%ld", number);
    // A missing photo keeps its record under the new name, with no file there.
    if (project_media::isMissing(sourcePath))
        qWarning().noquote() << project_media::missingFileMessage(QStringLiteral("SourceImage"), sourcePath);
    else if (!project_media::placeFile(sourcePath, folder, newSource, &error)) {
        // Leaving here skips the new names and the keys below, so the record keeps its old names,
        // though the base class has already written its part.
        failPlacing(coder, QStringLiteral("SourceImage"), error);
        return;
    }
    // The preview shares the source's new name when both had the same name or when the preview
    // file is missing; no second file is placed then.
    QString newSmall = newSource;
    if (!sameNames && !project_media::isMissing(smallPath)) {
        newSmall = project_media::numberedName("SmallImage%ld", number);
        if (!project_media::placeFile(smallPath, folder, newSmall, &error)) {
            failPlacing(coder, QStringLiteral("SmallImage"), error);
            return;
        }
    }
    {
        // Names change once both files are dealt with. The two paths are not touched in this
        // method.
        std::lock_guard<std::mutex> lock(m_);
        strSourceImageName_ = newSource;
        strSmallImageName_ = newSmall;
    }
    markPlacedInCurrentSave();
    coder.encodeObject(newSource, kSourceName);
    coder.encodeObject(newSmall, kSmallName);
    coder.encodeObject(filterItem, kFilterItem);
    coder.encodeObject(QVariant(record_filter::archiveForm(filter)), kFilter);
}

bool PhotoLineItemImage::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!PhotoLineItem::initWithCoder(coder))
        return false;
    const QString sourceName = coder.decodeString(kSourceName);
    const QString smallName = coder.decodeString(kSmallName);
    auto filterItem = coder.decodeObjectOfClass<FilterItem>(kFilterItem);
    const QVariantMap filterForm = coder.decodeDictionary(kFilter);
    // Everything is decoded into locals first, so a failure leaves this class's fields as they
    // were.
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    strSourceImageName_ = sourceName;
    strSmallImageName_ = smallName;
    // An archive without a filter item keeps the one made by the constructor, so the pointer never
    // becomes null here.
    if (filterItem)
        oFilterItem_ = filterItem;
    oFilter_ = record_filter::fromArchiveForm(filterForm);
    return true;
}
