/*
 * Supplies the pictures of a video clip by asking its decoder for single frames, then turns, crops
 * and filters them as the photo track needs. The decoder offers source and preview frames, and
 * without one the methods return empty pictures and a length of 0. Restoring takes two steps:
 * initWithCoder reads the name and filters, and updateProjectPathAfterIniting then opens the file.
 * The mutex m_ guards the path, name, decoder and filter pointers; since the getters lock it
 * themselves, it must not be held when calling them.
 */
#include "timeline/model/PhotoLineItemVideo.h"

#include "timeline/model/ProjectMediaFiles.h"
#include "timeline/model/RecordFilterArchive.h"
#include "timeline/model/PictureSteps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

KV_REGISTER_CODING_CLASS(PhotoLineItemVideo);

namespace {
// Written by encodeWithCoder and looked up by initWithCoder; a changed string loses that field in
// archives already saved.
const QString kVideoName = QStringLiteral("VPI_VideoName");
const QString kFilterItem = QStringLiteral("VPI_FilterItem");
const QString kFilter = QStringLiteral("VPI_Filter");
} // namespace

// No decoder is made here, but both filter objects are, because the picture methods dereference
// oFilterItem() without a check.
PhotoLineItemVideo::PhotoLineItemVideo()
    : oFilterItem_(FilterItem::create()), oFilter_(record_filter::newColorControls())
{
    setEnumPhotoLineType(PhotoLineType_Video);
}

std::shared_ptr<PhotoLineItemVideo> PhotoLineItemVideo::itemWithVideoPath(const QString &path)
{
    auto item = std::make_shared<PhotoLineItemVideo>();
    auto decoder = std::make_shared<VideoDecoding>();
    // Loaded before the lock is taken, so opening the file does not hold up users of m_.
    decoder->loadMovieFromPath(path);
    {
        std::lock_guard<std::mutex> lock(item->m_);
        item->strVideoPath_ = path;
        item->strVideoName_ = QFileInfo(path).fileName();
        item->oVideoDecoder_ = decoder;
    }
    // Called after the lock is released, because it reaches oVideoDecoder(), which locks m_ again.
    item->fixDuration();
    // Must follow fixDuration, which sets the same maximum to the clip's length and would
    // overwrite this value.
    item->oMotionItem()->setDMaxDuration(kMaximumClipMotion);
    item->remakeThumbnail();
    return item;
}

// The copied pointer keeps the decoder alive while a caller reads a frame, even if
// updateProjectPathAfterIniting replaces it meanwhile.
std::shared_ptr<VideoDecoding> PhotoLineItemVideo::oVideoDecoder() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oVideoDecoder_;
}

void PhotoLineItemVideo::setOVideoDecoder(const std::shared_ptr<VideoDecoding> &decoder)
{
    std::lock_guard<std::mutex> lock(m_);
    oVideoDecoder_ = decoder;
}

ClipReadReport PhotoLineItemVideo::readReport() const
{
    const std::shared_ptr<VideoDecoding> decoder = oVideoDecoder();
    return decoder ? decoder->readReport() : ClipReadReport();
}

std::shared_ptr<FilterItem> PhotoLineItemVideo::oFilterItem() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oFilterItem_;
}

std::shared_ptr<kv::Filter> PhotoLineItemVideo::oFilter() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oFilter_;
}

void PhotoLineItemVideo::remakeThumbnail()
{
    // Uses the preview frame at time 0.
    setImgPhotoLineThumb(thumbnailsOfImage(NSImageFromCIImage(smallCIImageAtTime(0))));
}

kv::Picture PhotoLineItemVideo::sourceCIImageAtTime(double time)
{
    const std::shared_ptr<VideoDecoding> decoder = oVideoDecoder();
    return decoder ? decoder->getSourceImageForTime(time) : kv::Picture();
}

kv::Picture PhotoLineItemVideo::smallCIImageAtTime(double time)
{
    const std::shared_ptr<VideoDecoding> decoder = oVideoDecoder();
    return decoder ? decoder->getPreviewImageForTime(time) : kv::Picture();
}

void PhotoLineItemVideo::fixDuration()
{
    const double length = videoLength();
    const std::shared_ptr<MotionItem> motion = oMotionItem();
    // A clip without a usable length (unreadable file, not yet re-pathed) keeps a positive
    // duration, so nothing divides by zero.
    const double duration = std::max(length, record_support::kMinimumDuration);
    // The motion ends after 5 at the latest: a clip of length 12 gets duration 12 and end 5, one
    // of length 3 gets 3 for both.
    const double end = std::min(5.0, duration);
    motion->setDDuration(duration);
    motion->setDMaxDuration(duration);
    motion->setDMotionEndAt(end);
    motion->setDUIDuration(duration);
    motion->setDUIMotionEndAt(end);
}

double PhotoLineItemVideo::videoLength() const
{
    const std::shared_ptr<VideoDecoding> decoder = oVideoDecoder();
    return decoder ? double(decoder->videoLength()) : 0.0;
}

// A missing file is reported first; otherwise the decoder's refusal is passed on. An empty string
// means there is nothing to report.
QString PhotoLineItemVideo::mediaFileProblem() const
{
    if (project_media::isMissing(strVideoPath()))
        return QStringLiteral("missing");
    const ClipReadReport report = readReport();
    return report.refused() ? report.refusal : QString();
}

void PhotoLineItemVideo::updateProjectPathAfterIniting(const QString &folder)
{
    setStrProjectPath(folder);
    const QString name = strVideoName();
    QString path;
    // A new decoder is made even when the name is refused. The record then has an empty path and a
    // decoder with nothing loaded, not the previous clip.
    auto decoder = std::make_shared<VideoDecoding>();
    if (project_media::isPlainFileName(name)) {
        path = QDir(folder).filePath(name);
        decoder->loadMovieFromPath(path);
    }
    {
        // Path and decoder are replaced under one lock, so they change together.
        std::lock_guard<std::mutex> lock(m_);
        strVideoPath_ = path;
        oVideoDecoder_ = decoder;
    }
    // Runs outside the lock, since fetching the frame locks m_. fixDuration is not called here, so
    // the motion's durations stay as they are.
    remakeThumbnail();
}

kv::Picture PhotoLineItemVideo::smallFilterCIImageWith(qint32 rotationDegree)
{
    // Picks one frame to stand for the clip, falling back when the decoder returns none. A length
    // of 12 tries 5, then 11.8, then 0; a length of 3 tries 2.8, then 0; a length of 0.1 goes
    // straight to 0. Staying 0.2 before the end avoids asking for a time at the very end, and the
    // length checks keep the time from going negative.
    const double length = videoLength();
    kv::Picture frame;
    if (length >= 5) {
        frame = smallCIImageAtTime(5);
        if (frame.isNull())
            frame = smallCIImageAtTime(length - 0.2);
        if (frame.isNull())
            frame = smallCIImageAtTime(0);
    } else if (length >= 0.2) {
        frame = smallCIImageAtTime(length - 0.2);
        if (frame.isNull())
            frame = smallCIImageAtTime(0);
    } else {
        frame = smallCIImageAtTime(0);
    }
    return filterCIImage(rotateCIImage(frame, rotationDegree), *oFilterItem(), oFilter());
}

kv::Picture PhotoLineItemVideo::sourceMotionCIImageAtTime(double time)
{
    // The frame is turned by the stored motion rotation, then filtered; the crop belongs to the
    // slideshow and is not applied.
    return filterCIImage(rotateCIImage(sourceCIImageAtTime(time), oMotionStatusItem()->enumRotationDegree()),
                         *oFilterItem(), oFilter());
}

kv::Picture PhotoLineItemVideo::smallMotionCIImageAtTime(double time)
{
    return filterCIImage(rotateCIImage(smallCIImageAtTime(time), oMotionStatusItem()->enumRotationDegree()),
                         *oFilterItem(), oFilter());
}

kv::Picture PhotoLineItemVideo::slideshowPicture(const kv::Picture &picture)
{
    // Rotation and crop come from one snapshot, so they belong together. The crop is applied to
    // the turned frame, and the rotation is the crop's own, not the one used for motion.
    const CropValues crop = oImageCropItem()->snapshot();
    kv::Picture result = filterCIImage(cropCIImage(rotateCIImage(picture, crop.enumRotationDegree), crop),
                                       *oFilterItem(), oFilter());
    // Either pads with black to the slideshow's proportion or cuts the frame to it.
    if (bKeepStandardRatio())
        return standardRatioFilledCIImage(result, Qt::black, kStandardSlideshowRatio);
    return standardRatioCuttedCIImage(result, kStandardSlideshowRatio);
}

kv::Picture PhotoLineItemVideo::sourceSlideshowCIImageAtTime(double time)
{
    return slideshowPicture(sourceCIImageAtTime(time));
}

kv::Picture PhotoLineItemVideo::smallSlideshowCIImageAtTime(double time)
{
    return slideshowPicture(smallCIImageAtTime(time));
}

void PhotoLineItemVideo::encodeWithCoder(kv::KeyedArchiver &coder)
{
    PhotoLineItem::encodeWithCoder(coder);
    // Taken before the file is placed, so a failed save uses up its number: 7 stands in the name
    // Video7.
    const qint64 number = ++Static_Video_Save_Index;
    QString path;
    std::shared_ptr<FilterItem> filterItem;
    std::shared_ptr<kv::Filter> filter;
    {
        // Copied out so that m_ is free while the file is placed, which can take long for a video.
        std::lock_guard<std::mutex> lock(m_);
        path = strVideoPath_;
        filterItem = oFilterItem_;
        filter = oFilter_;
    }
    const QString name = project_media::numberedName("Video%ld", number);
    QString error;
    if (project_media::isMissing(path)) // kept under the new name, with no file there
        qWarning().noquote() << project_media::missingFileMessage(QStringLiteral("Video"), path);
    else if (!project_media::placeFile(path, strProjectPath(), name, &error)) {
        // Returns before the name changes or this class's keys are written; the base class has
        // already written its part.
        failPlacing(coder, QStringLiteral("Video"), error);
        return;
    }
    // Set once the file is in place or known to be missing. strVideoPath_ is not changed in this
    // method.
    setStrVideoName(name);
    markPlacedInCurrentSave();
    coder.encodeObject(name, kVideoName);
    coder.encodeObject(filterItem, kFilterItem);
    coder.encodeObject(QVariant(record_filter::archiveForm(filter)), kFilter);
}

bool PhotoLineItemVideo::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!PhotoLineItem::initWithCoder(coder))
        return false;
    const QString name = coder.decodeString(kVideoName);
    auto filterItem = coder.decodeObjectOfClass<FilterItem>(kFilterItem);
    const QVariantMap filterForm = coder.decodeDictionary(kFilter);
    // Checked before the fields are assigned, so a failed decode leaves this class's values
    // untouched.
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    strVideoName_ = name;
    // Without an archived filter item the constructor's one stays, which keeps the pointer from
    // becoming null.
    if (filterItem)
        oFilterItem_ = filterItem;
    oFilter_ = record_filter::fromArchiveForm(filterForm);
    return true;
}
