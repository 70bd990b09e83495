/*
 * Opens a saved project folder and serves its frames and sounds to an export. open() reads the
 * project's info, sets the shared globals, fills the photo, text, music and voice tracks from one
 * dictionary, then connects the play controls to them. After that getVideoImageAtTime gives
 * pictures, and audioTracks gathers the sound, including the clip sound collected since the last
 * flushPhotoAudioPlay.
 */
#include "ProjectTimeline.h"

#include "SlideshowTimeline.h"

#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "editor/TextLineViewController.h"
#include "platform/foundation/KeyedArchive.h"
#include "shell/ProjectInfoItem.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"
#include "timeline/play/TextPlayControl.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool failWith(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Copies the values one by one, so the export's clip does not depend on the track's record
// afterwards.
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

ProjectTimeline::ProjectTimeline() = default;

// Both objects hold a plain pointer to this one as their delegate. photo_ is shared and may
// outlive it, so the pointers are cleared first.
ProjectTimeline::~ProjectTimeline()
{
    if (play_)
        play_->setDelegate(nullptr);
    if (photo_)
        photo_->setDelegate(nullptr);
}

// Gives 0 until open() has created the photo track.
int ProjectTimeline::slotCount() const
{
    return photo_ ? photo_->slotCount() : 0;
}

bool ProjectTimeline::open(const QString &folder, const QSize &renderSize, QString *error)
{
    const QDir dir(folder);
    QString why;
    const auto info = kv::objectFromVariant<ProjectInfoItem>(
        kv::KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath(QStringLiteral("ProjectInfo")), &why));
    if (!info)
        return failWith(error, QStringLiteral("\"%1\" holds no readable project (%2)").arg(folder, why.isEmpty() ? QStringLiteral("no ProjectInfo") : why));
    const QSizeF size = info->usableResolution();
    // Clearing the lowest bit rounds each side down to an even number: 853.3 becomes 853, then
    // 852.
    resolution_ = QSize(int(size.width()) & ~1, int(size.height()) & ~1);

    // The records find their media in the project folder as they are read.
    g_ProjectPath = QFileInfo(folder).absoluteFilePath();
    const QVariant root = kv::KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath(QStringLiteral("ProjectData")), &why);
    if (root.metaType().id() != QMetaType::QVariantMap)
        return failWith(error, QStringLiteral("the project in \"%1\" has no readable tracks").arg(folder));
    const QVariantMap data = root.toMap();

    library_ = RenderController::create();
    if (!library_)
        return failWith(error, QStringLiteral("the template library cannot be loaded"));
    g_renderController = library_;
    // An empty renderSize means the project's own resolution.
    g_exportSize = QSizeF(renderSize.isEmpty() ? resolution_ : renderSize);
    g_TimeLineRate = info->dSlideZoomValue > 0 ? info->dSlideZoomValue : 1.0;

    photo_ = std::make_shared<PhotoLineViewController>();
    photo_->setDelegate(this);
    photo_->readAllDateFromDic(data);
    text_ = std::make_shared<TextLineViewController>();
    text_->readAllDateFromDic(data);
    music_ = std::make_unique<MusicLineViewController>();
    music_->readAllDateFromDic(data);
    voice_ = std::make_unique<MusicLineViewController>();
    // Both music controllers read the same dictionary, and this flag is what sets the voice-over
    // one apart, so it goes before the read.
    voice_->setIsRecordViewControl_(true);
    voice_->readAllDateFromDic(data);
    duration_ = photo_->getPhotoLineTimeLength();
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(duration_ > 0.1))
        return failWith(error, QStringLiteral("the project in \"%1\" has nothing on its photo track").arg(folder));

    textPlay_ = std::make_unique<TextPlayControl>();
    textPlay_->setTextTimeLineViewController(text_);
    play_ = std::make_unique<PlayControl>();
    play_->setDelegate(this);
    play_->setPhotoLineViewController(photo_);
    return true;
}

// Empties the list before the photo track goes through its sound again; otherwise a second flush
// would leave duplicates.
void ProjectTimeline::flushPhotoAudioPlay()
{
    clipSound_.clear();
    if (photo_)
        photo_->flushPhotoLineAudioItem();
}

// Start trim, fades and volume keep the defaults of ExportAudioClip.
void ProjectTimeline::addPhotoLineMusicItem(const QString &path, float audioLength, float startTime, float endTime)
{
    ExportAudioClip clip;
    clip.audioPath = path;
    clip.trimEnd_ = audioLength;
    clip.itemStartTime_ = startTime;
    clip.itemEndTime_ = endTime;
    clipSound_.append(clip);
}

void ProjectTimeline::clearPlay()
{
    if (play_)
        play_->clearPlay();
    if (textPlay_)
        textPlay_->clearPlay();
}

kv::Picture ProjectTimeline::getVideoImageAtTime(float time)
{
    return play_ ? play_->getVideoImageAtTime(time) : kv::Picture();
}

// Needs a successful open(), since music_ and voice_ are used without a null test.
ExportAudioTracks ProjectTimeline::audioTracks()
{
    ExportAudioTracks tracks;
    for (const AudioTrackClip &clip : music_->aryMusicItems())
        tracks.music.append(exportClip(clip));
    for (const AudioTrackClip &clip : voice_->aryMusicItems())
        tracks.voiceOver.append(exportClip(clip));
    tracks.clipSound = clipSound_;
    return tracks;
}

// Passes both play controls along with the frame, using the same title drawing as
// SlideshowTimeline.
kv::Picture ProjectTimeline::flushPlayImage(const kv::Picture &image)
{
    return SlideshowTimeline::titleOverFrame(textPlay_.get(), play_.get(), image);
}
