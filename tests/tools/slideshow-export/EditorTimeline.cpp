/*
 * Holds a saved project's tracks and answers the export's requests for frames and sound from them.
 * Opening reads the project, sets the globals for project path, library, export size and zoom,
 * fills the tracks, and then puts the players over them. Frames come from the photo player, with
 * the title composited on top; sound is collected from the music and voice tracks plus a list of
 * clip sounds. That list has to be flushed before the audio tracks are asked for, because they
 * only copy what it holds at that moment.
 */
#include "EditorTimeline.h"

#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "editor/TextLineViewController.h"
#include "editor/TimelineAxisExtension.h"
#include "platform/foundation/KeyedArchive.h"
#include "shell/ProjectInfoItem.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/play/TextPlayControl.h"
#include "timeline/render/RenderController.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The result is always false, so a caller can report the reason and leave in one return statement.
bool failWith(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

ExportAudioClip exportClip(const AudioTrackClip &clip)
{
    ExportAudioClip c;
    c.audioPath = clip.audioPath;
    c.trimStart_ = clip.trimStart_;
    c.trimEnd_ = clip.trimEnd_;
    c.itemStartTime_ = clip.itemStartTime_;
    c.itemEndTime_ = clip.itemEndTime_;
    c.fadeInTime_ = clip.fadeInTime_;
    c.fadeOutTime_ = clip.fadeOutTime_;
    c.volumeValue = clip.volumeValue;
    return c;
}

} // namespace

EditorTimeline::EditorTimeline() = default;

EditorTimeline::~EditorTimeline()
{
    // The players and tracks hold this object as their delegate, so they are detached before the
    // members are destroyed and no callback can reach a half-destroyed object. The pointers are
    // null if opening failed before the tracks were made.
    if (play_)
        play_->setDelegate(nullptr);
    if (photo_)
        photo_->setDelegate(nullptr);
    for (ClipTrackController *track : {static_cast<ClipTrackController *>(text_.get()),
                                       static_cast<ClipTrackController *>(music_.get()),
                                       static_cast<ClipTrackController *>(voice_.get())})
        if (track)
            track->setDelegate(nullptr);
}

int EditorTimeline::slotCount() const
{
    return photo_ ? photo_->slotCount() : 0;
}

bool EditorTimeline::loadLibrary(QString *error)
{
    library_ = RenderController::create();
    // A library without a motion template counts as not loaded, and the global then keeps its
    // earlier value.
    if (!library_ || library_->countOfQuartzsForType(QuartzType_Motion) == 0)
        return failWith(error, QStringLiteral("the template library cannot be loaded"));
    g_renderController = library_;
    return true;
}

// The four tracks, owned as the main window owns them.
void EditorTimeline::makeTracks()
{
    photo_ = std::make_shared<PhotoLineViewController>();
    photo_->setDelegate(this);
    text_ = std::make_shared<TextLineViewController>();
    text_->setDelegate(this);
    music_ = std::make_unique<MusicLineViewController>();
    music_->setDelegate(this);
    voice_ = std::make_unique<MusicLineViewController>();
    // Music and voice-over use the same class and later read the same project data; this flag is
    // what sets the voice track apart, so it is set before any reading.
    voice_->setIsRecordViewControl_(true);
    voice_->setDelegate(this);
}

bool EditorTimeline::startPlayers()
{
    duration_ = photo_->getPhotoLineTimeLength();
    // Written as a negated comparison so that a NaN length is refused along with lengths up to
    // 0.1. The duration is taken once here and does not follow later changes to the photo track.
    if (!(duration_ > 0.1))
        return false;
    textPlay_ = std::make_unique<TextPlayControl>();
    textPlay_->setTextTimeLineViewController(text_);
    play_ = std::make_unique<PlayControl>();
    play_->setDelegate(this);
    play_->setPhotoLineViewController(photo_);
    return true;
}

bool EditorTimeline::open(const QString &folder, const QSize &renderSize, QString *error)
{
    const QDir dir(folder);
    QString why;
    const auto info = kv::objectFromVariant<ProjectInfoItem>(
        kv::KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath(QStringLiteral("ProjectInfo")), &why));
    if (!info)
        return failWith(error, QStringLiteral("\"%1\" holds no readable project (%2)").arg(folder, why.isEmpty() ? QStringLiteral("no ProjectInfo") : why));
    const QSizeF size = info->usableResolution();
    // Clearing the lowest bit rounds each side down to an even number: 1281.5 becomes 1281, then
    // 1280.
    resolution_ = QSize(int(size.width()) & ~1, int(size.height()) & ~1);

    // The records find their media in the project folder as they are read.
    g_ProjectPath = QFileInfo(folder).absoluteFilePath();
    const QVariant root = kv::KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath(QStringLiteral("ProjectData")), &why);
    if (root.metaType().id() != QMetaType::QVariantMap)
        return failWith(error, QStringLiteral("the project in \"%1\" has no readable tracks").arg(folder));
    const QVariantMap data = root.toMap();

    if (!loadLibrary(error))
        return false;
    // A size with either side zero or negative counts as empty, so 640 by 0 falls back to the
    // project's size. The stored resolution stays the project's own in both cases.
    g_exportSize = QSizeF(renderSize.isEmpty() ? resolution_ : renderSize);
    g_TimeLineRate = info->dSlideZoomValue > 0 ? info->dSlideZoomValue : 1.0;

    makeTracks();
    // The photo track is filled first because the time axis offered to the other tracks is
    // computed from its length.
    photo_->readAllDateFromDic(data);
    text_->readAllDateFromDic(data);
    music_->readAllDateFromDic(data);
    voice_->readAllDateFromDic(data);
    if (!startPlayers())
        return failWith(error, QStringLiteral("the project in \"%1\" has nothing on its photo track").arg(folder));
    return true;
}

// --- the time axis the other tracks place their clips on, as the main window answers ---------

float EditorTimeline::getTimeForScalePixel(float x)
{
    const float pixels = allSlideshowLength();
    const float length = photo_ ? photo_->getPhotoLineTimeLength() : 0;
    // The photo track is only asked about positions within its own length; the extension gets the
    // unclamped position as well. With 1000 pixels of photos and x at 1200, the track converts
    // 1000 and the extension receives both 1200 and that time.
    const float photoTime = photo_ && pixels > 0 ? photo_->getTimeForScalePixel(std::min(x, pixels)) : 0;
    return TimelineAxisExtension::timeForPixel(x, photoTime, pixels, length, float(g_TimeLineRate.get()));
}

float EditorTimeline::getScalePixelForTime(float seconds)
{
    const float length = photo_ ? photo_->getPhotoLineTimeLength() : 0;
    // Clamped in the same way as the opposite conversion, so the two must be changed together. An
    // empty photo track contributes 0 instead of being asked.
    const float photoPixel = photo_ && length > 0 ? photo_->getScalePixelForTime(std::min(seconds, length)) : 0;
    return TimelineAxisExtension::pixelForTime(seconds, photoPixel, allSlideshowLength(), length, float(g_TimeLineRate.get()));
}

float EditorTimeline::allSlideshowLength()
{
    return photo_ ? photo_->getPhotoLinePixelLength() : 0;
}

// --- what the export asks ------------------------------------------------------------------

void EditorTimeline::flushPhotoAudioPlay()
{
    // Without this, a second export would append every clip's sound again.
    clipSound_.clear();
    if (photo_)
        photo_->flushPhotoLineAudioItem();
}

void EditorTimeline::addPhotoLineMusicItem(const QString &path, float audioLength, float startTime, float endTime)
{
    // The trim start, fades and volume are not set here and keep the defaults of the clip type.
    ExportAudioClip clip;
    clip.audioPath = path;
    clip.trimEnd_ = audioLength;
    clip.itemStartTime_ = startTime;
    clip.itemEndTime_ = endTime;
    clipSound_.append(clip);
}

void EditorTimeline::clearPlay()
{
    if (play_)
        play_->clearPlay();
    if (textPlay_)
        textPlay_->clearPlay();
}

void EditorTimeline::readAheadForExport()
{
    if (play_)
        play_->readAheadForExport(0);
}

kv::Picture EditorTimeline::getVideoImageAtTime(float time)
{
    return play_ ? play_->getVideoImageAtTime(time) : kv::Picture();
}

ExportAudioTracks EditorTimeline::audioTracks()
{
    ExportAudioTracks tracks;
    // Before the tracks exist the result is entirely empty, clip sounds included.
    if (!music_ || !voice_)
        return tracks;
    for (const AudioTrackClip &clip : music_->aryMusicItems())
        tracks.music.append(exportClip(clip));
    for (const AudioTrackClip &clip : voice_->aryMusicItems())
        tracks.voiceOver.append(exportClip(clip));
    tracks.clipSound = clipSound_;
    return tracks;
}

// The title the text player shows at the photo player's time, laid over the frame.
kv::Picture EditorTimeline::flushPlayImage(const kv::Picture &image)
{
    if (!textPlay_ || !play_)
        return image;
    // The time comes from the photo player, not from the caller, so title and frame belong to the
    // same moment. With no title the frame passes through unchanged, and with no frame the title
    // alone is returned.
    const kv::Picture title = textPlay_->getImageForTextAtTime(play_->videoConvertedTime());
    if (title.isNull())
        return image;
    if (image.isNull())
        return title;
    return title.sourceOver(image);
}
