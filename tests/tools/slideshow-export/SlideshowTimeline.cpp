/*
 * Turns parsed command-line options into a timeline that can be rendered frame by frame and mixed.
 * build() must succeed first: it finds the templates, opens the files, packs them into slots, and
 * only then knows the total duration against which titles and sounds are cut. Frames are then
 * requested by time from the photo player, and flushPlayImage() lays the title for that moment
 * over the photo frame. Sound takes a separate path, as clips collected per track and turned into
 * pieces by the export controller.
 */
#include "SlideshowTimeline.h"

#include "shell/ExportController.h"

#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/render/RenderController.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// These values go to the library's lookups as plain type numbers, so they must keep matching its
// numbering; they are not consecutive.
enum TemplateType { Slideshow = 0, Motion = 1, Transition = 3, Text = 4 };

// The template of that type named `name`, with or without its ".qtz".
std::optional<TemplateDicInfo> findTemplate(const RenderController &library, int type, const QString &name)
{
    // The name is tried as given first, so "Fade" matches an entry of exactly that name before
    // "Fade.qtz" is tried. A name that already ends in ".qtz" gets one lookup only.
    if (auto info = library.informationOfQuartzTypeQuartzName(type, name))
        return info;
    if (!name.endsWith(QLatin1String(".qtz")))
        return library.informationOfQuartzTypeQuartzName(type, name + QStringLiteral(".qtz"));
    return std::nullopt;
}

// Returns false in every case, so a bool function can record its reason and leave in one
// statement. A null error pointer just drops the message.
bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The template of that type named `name`; otherwise an error naming the ones there are.
std::optional<TemplateDicInfo> findTemplateOrSay(const RenderController &library, int type, const QString &kind,
                                                 const QString &name, QString *error)
{
    if (auto info = findTemplate(library, type, name))
        return info;
    QStringList known;
    for (int i = 0; i < library.countOfQuartzsForType(type); ++i) {
        QString known1 = library.informationOfQuartzTypeAtIndex(type, unsigned(i)).value(TemplateKeys::QuartzName).toString();
        // Listed without the suffix, a form findTemplate() accepts back as input.
        if (known1.endsWith(QLatin1String(".qtz")))
            known1.chop(4);
        known.append(known1);
    }
    failWith(error, QStringLiteral("unknown %1 template \"%2\" (known: %3)").arg(kind, name, known.join(QStringLiteral(", "))));
    return std::nullopt;
}

// The length of a file's sound (seconds); 0 when it has none or cannot be read.
double soundLength(const QString &path)
{
    // Callers read the 0 differently: music and voice-over files are refused for it, while a video
    // clip without sound is simply left silent.
    const auto clip = VCMovie::movieWithPath(path);
    if (!clip || !clip->movie() || !clip->movie()->hasAudio())
        return 0;
    return lm_ff_time_to_double(clip->movie()->duration());
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

// Both tracks exist from construction on, so slotCount() can be called before build(), or after it
// failed.
SlideshowTimeline::SlideshowTimeline()
    : photoTrack_(std::make_shared<PhotoTrackRecords>()), textTrack_(std::make_shared<TextTrackRecords>())
{
}

// The player holds a bare pointer to this object as its delegate, so the link is cut before the
// members are destroyed.
SlideshowTimeline::~SlideshowTimeline()
{
    if (play_)
        play_->setDelegate(nullptr);
}

// Meant to run once per object, since warnings and sound clips are appended and never cleared. The
// players are made last, so after a failure there are none and getVideoImageAtTime() gives a null
// picture.
bool SlideshowTimeline::build(const ExportOptions &options, QString *error)
{
    library_ = RenderController::create();
    // At least one motion template is required because index 0 serves as the default below.
    if (!library_ || library_->countOfQuartzsForType(Motion) == 0)
        return failWith(error, QStringLiteral("the template library cannot be loaded"));
    g_renderController = library_;
    g_exportSize = QSizeF(options.size);

    std::optional<TemplateDicInfo> motion, transition, slideshow, titleStyle;
    // In each of these tests an empty option leaves its template unset without an error, while a
    // name that is not found ends the build with the list of known names.
    if (!options.motion.isEmpty() && !(motion = findTemplateOrSay(*library_, Motion, QStringLiteral("motion"), options.motion, error)))
        return false;
    if (!options.transition.isEmpty()
        && !(transition = findTemplateOrSay(*library_, Transition, QStringLiteral("transition"), options.transition, error)))
        return false;
    if (!options.slideshow.isEmpty()
        && !(slideshow = findTemplateOrSay(*library_, Slideshow, QStringLiteral("slideshow"), options.slideshow, error)))
        return false;
    if (!options.titleTemplate.isEmpty()
        && !(titleStyle = findTemplateOrSay(*library_, Text, QStringLiteral("title"), options.titleTemplate, error)))
        return false;
    // Without a choice, the first motion and transition of the library, as a new item gets.
    if (!motion)
        motion = library_->informationOfQuartzTypeAtIndex(Motion, 0);
    // Unlike motion, a transition is optional: with none in the library it stays unset and the
    // items are left without one.
    if (!transition && library_->countOfQuartzsForType(Transition) > 0)
        transition = library_->informationOfQuartzTypeAtIndex(Transition, 0);

    // Photos and clips, each a record with the chosen motion and transition.
    struct Media {
        std::shared_ptr<PhotoLineItem> item;
        QString clipPath; // a clip's file, for its sound
    };
    QList<Media> media;
    for (const QString &path : options.media) {
        if (!isReadableFile(path))
            return failWith(error, QStringLiteral("cannot read \"%1\"").arg(path));
        Media entry;
        // Judged by content: a photo whatever its name; a file named as a picture that holds
        // none is a damaged photo, not a clip.
        if (RecordImageLoader::isPhotoFile(path) || RecordImageLoader::hasPhotoName(path)) {
            QString reason;
            QList<PhotoLoadWarning> photoWarnings;
            entry.item = PhotoLineItemImage::importedPhoto(path, path, &reason, &photoWarnings);
            for (const PhotoLoadWarning &warning : photoWarnings)
                warnings_.append(warning.message);
            if (!entry.item) {
                // The loader's log line, said of "the file" after the driver has named it.
                QString why = reason.startsWith(QLatin1String("Image: ")) ? reason.mid(7) : reason;
                // "Image: " is the seven characters cut above. A reason such as `Image: "/a.jpg"
                // is damaged` thus becomes `the file is damaged`, and the path is not printed
                // twice.
                why.replace(QStringLiteral("\"%1\"").arg(path), QStringLiteral("the file"));
                return failWith(error, QStringLiteral("cannot read the picture \"%1\": %2").arg(path, why));
            }
        } else {
            // Opened as a plain movie first, so a sound-only or unrelated file gets this message
            // and not one about a broken clip.
            const auto clip = VCMovie::movieWithPath(path);
            if (!clip || !clip->movie() || !clip->movie()->hasVideo())
                return failWith(error, QStringLiteral("\"%1\" is neither a picture nor a video clip that can be read").arg(path));
            auto video = PhotoLineItemVideo::itemWithVideoPath(path);
            const ClipReadReport report = video ? video->readReport() : ClipReadReport();
            // Checked before the general test below, so that a specific refusal reaches the user.
            if (report.refused())
                return failWith(error, QStringLiteral("cannot read the video clip \"%1\": %2").arg(path, report.refusal));
            // Written as !(x > 0) so that a NaN length fails too. Fetching the first picture
            // proves that the clip really decodes.
            if (!video || !(video->videoLength() > 0) || video->sourceCIImageAtTime(0).isNull())
                return failWith(error, QStringLiteral("cannot read the video clip \"%1\"").arg(path));
            if (report.partial())
                warnings_.append(report.message());
            entry.item = video;
            entry.clipPath = path;
        }
        if (!entry.item)
            return failWith(error, QStringLiteral("cannot read \"%1\"").arg(path));
        if (motion && entry.item->canAcceptInfoDic(*motion))
            entry.item->updateTheInfoDic(*motion);
        if (transition && entry.item->canAcceptInfoDic(*transition))
            entry.item->updateTheInfoDic(*transition);
        media.append(entry);
    }

    // Slots: single photos, or slideshows of `group` items each.
    QList<std::shared_ptr<PhotoTemplateSlot>> slots;
    double start = 0;
    QList<std::pair<double, Media>> clipSounds; // slot start, clip
    if (slideshow) {
        // Seven files in groups of 3 give slots of 3, 3 and 1. The group size is also the loop's
        // step, so it must be at least 1. No clip sounds are noted in this branch, so clips inside
        // a slideshow add none.
        for (qsizetype i = 0; i < media.size(); i += options.group) {
            auto slide = SlideLineItem::create();
            slide->updateTheInfoDic(*slideshow);
            if (transition && slide->canAcceptInfoDic(*transition))
                slide->updateTheInfoDic(*transition);
            QList<std::shared_ptr<PhotoLineItem>> photos;
            for (qsizetype j = i; j < std::min(media.size(), i + options.group); ++j)
                photos.append(media[j].item);
            slide->setMtAryPhotoLineItems(photos);
            auto slot = PhotoTemplateSlot::slideshow(slide);
            start += slot->renderDuration();
            slots.append(slot);
        }
    } else {
        for (const Media &entry : media) {
            auto slot = PhotoTemplateSlot::singlePhoto(entry.item);
            // A clip plays once the slot's transition has run.
            if (!entry.clipPath.isEmpty())
                clipSounds.append({start + entry.item->transitionDuration(), entry});
            // Advanced only after the clip's sound was placed: after a 5 s slot, a clip with a 1 s
            // transition is heard from 5 + 1 = 6 s.
            start += slot->renderDuration();
            slots.append(slot);
        }
    }
    photoTrack_->setSlots(slots);
    duration_ = photoTrack_->totalDuration();
    // Needs more than a tenth of a second; the negated form also rejects NaN.
    if (!(duration_ > 0.1))
        return failWith(error, QStringLiteral("the timeline is empty"));

    // Titles.
    if (!options.titles.isEmpty()) {
        const TemplateDicInfo text = titleStyle ? *titleStyle : library_->informationOfQuartzTypeAtIndex(Text, 0);
        QList<std::shared_ptr<TextTrackClip>> clips;
        for (const auto &title : options.titles) {
            auto item = TextLineItem::itemWithText(title.text);
            if (item->canAcceptInfoDic(text))
                item->updateTheInfoDic(text);
            // A title's end is cut to the timeline: one asked to last until 12 s on a 10 s
            // timeline ends at 10.
            clips.append(TextTrackClip::withItem(item, float(title.start), float(std::min(title.end, duration_))));
        }
        // Ordered by start time; the stable sort keeps titles with equal starts in command-line
        // order.
        std::stable_sort(clips.begin(), clips.end(),
                         [](const auto &a, const auto &b) { return a->startTime_() < b->startTime_(); });
        textTrack_->setClips(clips);
    }

    // Sound: music from 0, one file after another, the last looping to the end.
    double at = 0;
    // With 20 s to fill, files of 8 s and 5 s span 0 to 8 and 8 to 20, the second repeating. Files
    // that would start at or after the end are neither opened nor checked.
    for (qsizetype i = 0; i < options.music.size() && at < duration_; ++i) {
        const QString &path = options.music[i];
        if (!isReadableFile(path))
            return failWith(error, QStringLiteral("cannot read \"%1\"").arg(path));
        const double length = soundLength(path);
        if (!(length > 0))
            return failWith(error, QStringLiteral("\"%1\" has no sound that can be read").arg(path));
        const bool last = i + 1 == options.music.size();
        const double end = last ? duration_ : std::min(duration_, at + length);
        addSoundClip(tracks_.music, path, at, end, length);
        at = end;
    }
    // Every voice-over file is checked, even one that starts past the end and is then dropped. The
    // span is at most the file's length, so a voice never repeats.
    for (const auto &voice : options.voices) {
        if (!isReadableFile(voice.path))
            return failWith(error, QStringLiteral("cannot read \"%1\"").arg(voice.path));
        const double length = soundLength(voice.path);
        if (!(length > 0))
            return failWith(error, QStringLiteral("\"%1\" has no sound that can be read").arg(voice.path));
        if (voice.start < duration_)
            addSoundClip(tracks_.voiceOver, voice.path, voice.start, std::min(duration_, voice.start + length), length);
    }
    for (const auto &[slotStart, entry] : clipSounds) {
        const double length = soundLength(entry.clipPath);
        // The shorter of the two wins, so a 4 s sound under a 6 s clip stops after 4 s and does
        // not repeat. The slotStart used here already includes the transition.
        const double span = std::min(entry.item->motionDuration(), length);
        if (span > 0)
            addSoundClip(tracks_.clipSound, entry.clipPath, slotStart, slotStart + span, length);
    }

    // The players, set up for an export.
    textPlay_ = std::make_unique<TextPlayControl>();
    textPlay_->setTextTimeLineViewController(textTrack_);
    play_ = std::make_unique<PlayControl>();
    play_->setDelegate(this);
    play_->setPhotoLineViewController(photoTrack_);
    // Set before the players are cleared, so both resets already run in converting mode.
    g_isConverting = true;
    play_->clearPlay();
    textPlay_->clearPlay();
    return true;
}

// The trim values count seconds within the file, the item times seconds on the timeline.
void SlideshowTimeline::addSoundClip(QList<ExportAudioClip> &track, const QString &path, double start, double end,
                                     double mediaLength)
{
    ExportAudioClip clip;
    clip.audioPath = path;
    clip.trimStart_ = 0;
    clip.trimEnd_ = float(mediaLength);
    clip.itemStartTime_ = float(start);
    clip.itemEndTime_ = float(end);
    track.append(clip);
}

QList<std::shared_ptr<TimelineOutputMusicItem>> SlideshowTimeline::getMusicItemArrays()
{
    return ExportController::musicPieces(tracks_);
}

kv::Picture SlideshowTimeline::getVideoImageAtTime(double time)
{
    return play_ ? play_->getVideoImageAtTime(time) : kv::Picture();
}

// No time is passed in, so the title is looked up at the photo player's own current time. If
// either picture is null the other is returned unchanged.
kv::Picture SlideshowTimeline::flushPlayImage(const kv::Picture &image)
{
    if (!textPlay_ || !play_)
        return image;
    const kv::Picture title = textPlay_->getImageForTextAtTime(play_->videoConvertedTime());
    if (title.isNull())
        return image;
    if (image.isNull())
        return title;
    return title.sourceOver(image);
}
