// Filling the editor's tracks from the command line (EditorTimeline::build).
#include "EditorTimeline.h"

#include "conversion/VCMovie.h"
#include "editor/MusicItemRecord.h"
#include "editor/MusicItemView.h"
#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTemplateView.h"
#include "editor/TextItemView.h"
#include "editor/TextLineViewController.h"
#include "media/LMFFCommon.h"
#include "platform/picture/PictureThreads.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/RecordImageLoader.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/render/RenderController.h"

#include <QFileInfo>

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

namespace {

bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The template of that type named `name`, with or without its ".qtz".
std::optional<TemplateDicInfo> findTemplate(const RenderController &library, int type, const QString &name)
{
    if (auto info = library.informationOfQuartzTypeQuartzName(type, name))
        return info;
    if (!name.endsWith(QLatin1String(".qtz")))
        return library.informationOfQuartzTypeQuartzName(type, name + QStringLiteral(".qtz"));
    return std::nullopt;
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
        if (known1.endsWith(QLatin1String(".qtz")))
            known1.chop(4);
        known.append(known1);
    }
    failWith(error, QStringLiteral("unknown %1 template \"%2\" (known: %3)").arg(kind, name, known.join(QStringLiteral(", "))));
    return std::nullopt;
}

// The templates the command line names (motion: the library's first without a choice).
struct Templates {
    TemplateDicInfo motion;
    std::optional<TemplateDicInfo> transition, slideshow, title;
};

bool findTemplates(const RenderController &library, const ExportOptions &options, Templates *found, QString *error)
{
    std::optional<TemplateDicInfo> motion;
    if (!options.motion.isEmpty()
        && !(motion = findTemplateOrSay(library, QuartzType_Motion, QStringLiteral("motion"), options.motion, error)))
        return false;
    if (!options.transition.isEmpty()
        && !(found->transition = findTemplateOrSay(library, QuartzType_Transition, QStringLiteral("transition"), options.transition, error)))
        return false;
    if (!options.slideshow.isEmpty()
        && !(found->slideshow = findTemplateOrSay(library, QuartzType_Slideshow, QStringLiteral("slideshow"), options.slideshow, error)))
        return false;
    if (!options.titleTemplate.isEmpty()
        && !(found->title = findTemplateOrSay(library, QuartzType_Text, QStringLiteral("title"), options.titleTemplate, error)))
        return false;
    // Without a choice, the library's first motion, transition and title style, so a command
    // line always gives the same movie (a new slot in the window gets a random pick).
    found->motion = motion ? *motion : library.informationOfQuartzTypeAtIndex(QuartzType_Motion, 0);
    if (!found->transition && library.countOfQuartzsForType(QuartzType_Transition) > 0)
        found->transition = library.informationOfQuartzTypeAtIndex(QuartzType_Transition, 0);
    if (!found->title)
        found->title = library.informationOfQuartzTypeAtIndex(QuartzType_Text, 0);
    return true;
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// Whether `path` is a photo or a clip the timeline can show, with the loaders' own reasons;
// what they found wrong with a file they can still show goes to `warnings`.
bool checkMedia(const QString &path, QStringList *warnings, QString *error)
{
    if (!isReadableFile(path))
        return failWith(error, QStringLiteral("cannot read \"%1\"").arg(path));
    // Judged by content: a photo whatever its name; a file named as a picture that holds none
    // is a damaged photo, not a clip.
    if (RecordImageLoader::isPhotoFile(path) || RecordImageLoader::hasPhotoName(path)) {
        QString reason;
        QList<PhotoLoadWarning> photoWarnings;
        const auto photo = PhotoLineItemImage::importedPhoto(path, path, &reason, &photoWarnings);
        for (const PhotoLoadWarning &warning : photoWarnings)
            warnings->append(warning.message);
        if (photo)
            return true;
        // The loader's log line, said of "the file" after the driver has named it.
        QString why = reason.startsWith(QLatin1String("Image: ")) ? reason.mid(7) : reason;
        why.replace(QStringLiteral("\"%1\"").arg(path), QStringLiteral("the file"));
        return failWith(error, QStringLiteral("cannot read the picture \"%1\": %2").arg(path, why));
    }
    const auto clip = VCMovie::movieWithPath(path);
    if (!clip || !clip->movie() || !clip->movie()->hasVideo())
        return failWith(error, QStringLiteral("\"%1\" is neither a picture nor a video clip that can be read").arg(path));
    const auto video = PhotoLineItemVideo::itemWithVideoPath(path);
    const ClipReadReport report = video ? video->readReport() : ClipReadReport();
    if (report.refused())
        return failWith(error, QStringLiteral("cannot read the video clip \"%1\": %2").arg(path, report.refusal));
    if (!video || !(video->videoLength() > 0) || video->sourceCIImageAtTime(0).isNull())
        return failWith(error, QStringLiteral("cannot read the video clip \"%1\"").arg(path));
    if (report.partial())
        warnings->append(report.message());
    return true;
}

// checkMedia for every file, side by side (reading the pictures is the cost); the warnings
// and the first failure are told in the files' order.
bool checkAllMedia(const QStringList &paths, QStringList *warnings, QString *error)
{
    struct Checked {
        bool ok = false;
        QStringList warnings;
        QString error;
    };
    std::vector<Checked> checked(size_t(paths.size()));
    kv::parallelFor(int(paths.size()), 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            Checked &c = checked[size_t(i)];
            c.ok = checkMedia(paths.at(i), &c.warnings, &c.error);
        }
    });
    for (const Checked &c : checked) {
        *warnings << c.warnings;
        if (!c.ok)
            return failWith(error, c.error);
    }
    return true;
}

// Whether `path` holds sound that can be read.
bool checkSound(const QString &path, QString *error)
{
    if (!isReadableFile(path))
        return failWith(error, QStringLiteral("cannot read \"%1\"").arg(path));
    const auto clip = VCMovie::movieWithPath(path);
    if (!clip || !clip->movie() || !clip->movie()->hasAudio() || !(lm_ff_time_to_double(clip->movie()->duration()) > 0))
        return failWith(error, QStringLiteral("\"%1\" has no sound that can be read").arg(path));
    return true;
}

// A clip placed on a track at exact times.
struct Placed {
    TrackClipView *clip;
    double start, end;
};

// The clips take their times and the track lays their frames out from them, as after a zoom.
// Each new clip's layout recomputes every clip's times from whole-pixel frames, so all are set
// again.
void settle(ClipTrackController &track, const QList<Placed> &placed)
{
    for (const Placed &p : placed)
        p.clip->setClipTimes(float(p.start), float(p.end));
    track.flushZoomValue();
}

// The clip of `after` that `before` did not hold.
template <class Clip>
Clip *newClip(const QList<Clip *> &before, const QList<Clip *> &after)
{
    for (Clip *clip : after)
        if (!before.contains(clip))
            return clip;
    return nullptr;
}

} // namespace

bool EditorTimeline::build(const ExportOptions &options, QString *error)
{
    // The files are checked while the template library loads (both are mostly reading files);
    // a template's failure is still told before a file's.
    QStringList mediaWarnings;
    QString mediaError;
    const auto check = [&] { return checkAllMedia(options.media, &mediaWarnings, &mediaError); };
    std::future<bool> checked;
    try {
        checked = std::async(std::launch::async, check);
    } catch (const std::system_error &) {
        checked = std::async(std::launch::deferred, check);
    }
    if (!loadLibrary(error))
        return false;
    g_exportSize = QSizeF(options.size);
    resolution_ = options.size;
    Templates templates;
    if (!findTemplates(*library_, options, &templates, error))
        return false;
    const bool mediaRead = checked.get();
    warnings_ << mediaWarnings;
    if (!mediaRead)
        return failWith(error, mediaError);
    for (const QString &path : options.music)
        if (!checkSound(path, error))
            return false;
    for (const auto &voice : options.voices)
        if (!checkSound(voice.path, error))
            return false;

    makeTracks();
    if (!importMedia(options.media, error))
        return false;
    applyPhotoTemplates(templates.motion, templates.transition ? &*templates.transition : nullptr,
                        templates.slideshow ? &*templates.slideshow : nullptr, options.group);
    if (!startPlayers())
        return failWith(error, QStringLiteral("the timeline is empty"));
    addTitles(options.titles, *templates.title);
    return addMusic(options.music, error) && addVoices(options.voices, error);
}

// The files become slots in order through the photo track's import, as files dropped on the
// window's track do.
bool EditorTimeline::importMedia(const QStringList &paths, QString *error)
{
    photo_->loadTemplateFromPaths(paths, -1);
    photo_->waitForImports();
    if (photo_->slotCount() != paths.size())
        return failWith(error, QStringLiteral("the photo track took %1 of the %2 photos and clips").arg(photo_->slotCount()).arg(paths.size()));
    return true;
}

// The motion dropped on every slot, runs of `group` slots merged into slideshows as a
// slideshow template dragged over them merges them, then the transition on every slot.
void EditorTimeline::applyPhotoTemplates(const TemplateDicInfo &motion, const TemplateDicInfo *transition,
                                         const TemplateDicInfo *slideshow, int group)
{
    for (PhotoTemplateView *slot : photo_->slots())
        if (slot->canAcceptInfoDic(motion))
            slot->setSlideTemplateDicInfo(motion);
    if (slideshow) {
        group = std::max(1, group);
        const int count = photo_->slotCount();
        for (int first = 0, made = 0; first < count; first += group, ++made) {
            photo_->dragIntoTemplateNum(made);
            photo_->dragIntoTemplateNum(made + std::min(group, count - first) - 1);
            photo_->finishTemplateDraged(*slideshow);
        }
    }
    if (transition)
        for (PhotoTemplateView *slot : photo_->slots())
            if (slot->canAcceptInfoDic(*transition))
                slot->setTransTemplateDicInfo(*transition);
    photo_->refreshTemplateItemPoint();
}

// Each title a new clip of the text track at its start, given its text and style, spanning its
// times (cut at the timeline's end). The titles do not overlap (the options are checked).
void EditorTimeline::addTitles(const QList<ExportOptions::Title> &titles, const TemplateDicInfo &style)
{
    QList<ExportOptions::Title> sorted = titles;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    QList<Placed> placed;
    for (const auto &title : sorted) {
        if (title.start >= duration_)
            continue;
        const QList<TextItemView *> before = text_->textItems();
        text_->addTextItemInPoint(getScalePixelForTime(float(title.start)), style);
        TextItemView *clip = newClip(before, text_->textItems());
        if (!clip)
            continue;
        clip->loadTextFromString(title.text);
        if (clip->textLineItem()->canAcceptInfoDic(style))
            clip->setTextTemplateDicInfo(style);
        placed.append({clip, title.start, std::min(title.end, duration_)});
        settle(*text_, placed);
    }
}

// Music from 0, one file after another, the last looping to the end.
bool EditorTimeline::addMusic(const QStringList &paths, QString *error)
{
    QList<Placed> placed;
    double at = 0;
    for (qsizetype i = 0; i < paths.size() && at < duration_; ++i) {
        const QList<MusicItemView *> before = music_->musicItems();
        MusicItemView *clip = music_->loadAudioItemFromPaths({paths[i]}, int(getScalePixelForTime(float(at))))
                                  ? newClip(before, music_->musicItems())
                                  : nullptr;
        if (!clip)
            return failWith(error, QStringLiteral("\"%1\" has less than %2 s of sound")
                                       .arg(paths[i]).arg(double(MusicLineViewController::kMinAudioLength)));
        const bool last = i + 1 == paths.size();
        const double end = last ? duration_ : std::min(duration_, at + double(clip->record()->trimEnd_));
        placed.append({clip, at, end});
        settle(*music_, placed);
        at = end;
    }
    return true;
}

// Each voice-over at its time, as long as its sound but no longer than the timeline. The track
// holds one clip at a time: a voice-over that would start inside the one before starts where
// that one ends, as the track's layout places it.
bool EditorTimeline::addVoices(const QList<ExportOptions::Voice> &voices, QString *error)
{
    QList<ExportOptions::Voice> sorted = voices;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    QList<Placed> placed;
    double free = 0;
    for (const auto &voice : sorted) {
        const double start = std::max(voice.start, free);
        if (start >= duration_)
            continue;
        const QList<MusicItemView *> before = voice_->musicItems();
        MusicItemView *clip = voice_->loadAudioItemFromPaths({voice.path}, int(getScalePixelForTime(float(start))))
                                  ? newClip(before, voice_->musicItems())
                                  : nullptr;
        if (!clip)
            return failWith(error, QStringLiteral("\"%1\" has less than %2 s of sound")
                                       .arg(voice.path).arg(double(MusicLineViewController::kMinAudioLength)));
        const double end = std::min(duration_, start + double(clip->record()->trimEnd_));
        placed.append({clip, start, end});
        settle(*voice_, placed);
        free = end;
    }
    return true;
}
