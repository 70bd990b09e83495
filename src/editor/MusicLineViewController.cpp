/*
 * Makes clips from audio files and moves them between the track, the project dictionary and the
 * players. Drop and import each choose a start x, an insert index and a right edge, then share
 * addClip, which builds the view, copies the file, inserts the clip and runs the layout. Widths
 * come from the time axis: x is turned to seconds, the sound's length added and the sum turned
 * back to pixels. Restored clips go through addClipRecord instead, which takes their stored frames
 * as they are.
 */
#include "editor/MusicLineViewController.h"

#include "editor/MusicItemView.h"
#include "editor/MusicLineBackView.h"
#include "timeline/play/AudioPlayControl.h"

#include <QDebug>

#include <cmath>

MusicLineViewController::MusicLineViewController() : ClipTrackController(4)
{
    setView(new MusicLineBackView(this));
}

MusicLineViewController::~MusicLineViewController() = default;

MusicLineBackView *MusicLineViewController::musicLineBackView() const
{
    // The cast relies on the constructor, which sets a MusicLineBackView as the view.
    return static_cast<MusicLineBackView *>(view());
}

// The music track needs this call too, with false, because the view takes no drops before it.
void MusicLineViewController::setIsRecordViewControl_(bool isRecord)
{
    isRecord_ = isRecord;
    if (MusicLineBackView *back = musicLineBackView())
        back->setIsRecordViewControl_(isRecord);
}

QString MusicLineViewController::projectKey() const
{
    return isRecord_ ? kRecordAryMusicViewItems : kAryMusicViewItems;
}

namespace {
// The first path with at least 0.5 s of sound, and its length; an empty path when none has.
std::pair<QString, float> firstUsableAudio(const QStringList &paths)
{
    // Files of 0.3, 2 and 9 s give the second one. Its length is returned with it, so callers need
    // not measure it again.
    for (const QString &candidate : paths) {
        const float length = AudioPlayControl::getAudioLength(candidate);
        if (length >= MusicLineViewController::kMinAudioLength)
            return {candidate, length};
    }
    return {QString(), -1};
}
} // namespace

float MusicLineViewController::afterLastClipX() const
{
    // Takes the last item as the rightmost one, so the list must be in left to right order.
    return items().isEmpty() ? 0 : std::trunc(float(items().last()->frameYUp().right()));
}

float MusicLineViewController::musicRightEdge(int index) const
{
    float right = allSlideshowLength();
    if (index < items().size())
        right = float(items()[index]->frameYUp().x());
    return right;
}

bool MusicLineViewController::loadAudioItemFromPaths(const QStringList &paths, int x)
{
    if (x < 0)
        x = int(afterLastClipX());
    const auto [path, length] = firstUsableAudio(paths);
    if (path.isEmpty()) {
        refreshMusictemPoint();
        return false;
    }
    const int index = getInsertNumFromPointX(float(x));
    float right = 0;
    if (!isRecord_) {
        // With x = 100 and the next clip at 120 the right edge is 134, not 120; addClip runs the
        // layout after the insert.
        right = std::max(musicRightEdge(index), float(x) + kMinNewMusicWidth);
    } else {
        right = allSlideshowLength();
        // Without a photo track there is nothing to speak over, so no voice-over clip is made.
        if (right < 1)
            return false;
        // At 10 px per second, x = 50 and 4 s of sound end at 90. A photo track of 80 px cuts that
        // to 80; one of 50 px leaves no width, so the clip goes back to 90.
        const float recordedEnd = getScalePixelForTime(getTimeForScalePixel(float(x)) + length);
        // Ends with its audio or the photo track, whichever comes first; at or past the photo
        // track's end it keeps its audio's length, never a width of 0 or less.
        right = std::min(right, recordedEnd);
        if (right - float(x) < 1)
            right = std::max(recordedEnd, float(x) + 1);
    }
    return addClip(path, length, float(x), right, index);
}

bool MusicLineViewController::dropAudioFiles(const QStringList &paths, int x)
{
    if (loadAudioItemFromPaths(paths, x))
        return true;
    // The files are measured again to tell the reasons apart: a usable sound that failed for want
    // of a photo track or a copy is not reported as unplayable.
    if (!paths.isEmpty() && firstUsableAudio(paths).first.isEmpty() && delegate())
        delegate()->audioDidNotLoad(paths);
    return false;
}

bool MusicLineViewController::importAudioItemFromPath(const QString &path)
{
    const float length = AudioPlayControl::getAudioLength(path);
    // Written as a negated >=, so that a NaN length is refused as well.
    if (path.isEmpty() || !(length >= kMinAudioLength))
        return false;
    // The play-head, when it stands on free room of the track before the photo track's end;
    // else after the last clip.
    float x = std::trunc(getCurrentPointx());
    // A clip covers its left edge but not its right one: with a clip from 20 to 60, a play-head at
    // 60 stands on free room.
    bool free = x >= 0 && x < allSlideshowLength();
    for (const TrackClipView *clip : items())
        if (x >= clip->frameYUp().x() && x < clip->frameYUp().right())
            free = false;
    if (!free)
        x = afterLastClipX();
    const int index = getInsertNumFromPointX(x);
    const float ownEnd = getScalePixelForTime(getTimeForScalePixel(x) + length);
    // From x = 100 with the sound ending at 300, a next clip at 220 gives 220, and one at 110
    // gives the minimum, 134.
    const float right = std::max(std::min(musicRightEdge(index), ownEnd), x + kMinNewMusicWidth);
    return addClip(path, length, x, right, index);
}

bool MusicLineViewController::addClip(const QString &path, float length, float x, float right, int index)
{
    auto *clip = new MusicItemView(this, view());
    clip->setIsRecordViewControl(isRecord_);
    if (!clip->loadAudio(path)) {
        // The clip is already a child of the track's view and would stay there, outside the item
        // list, if it were not deleted.
        delete clip;
        refreshMusictemPoint();
        return false;
    }
    auto &record = *clip->record();
    record.trimStart_ = 0;
    record.trimEnd_ = length;
    record.fadeInTime_ = 0;
    record.fadeOutTime_ = 0;
    // `right` must be greater than x; both callers see to that with their minimum widths.
    clip->setFrameYUp(QRectF(x, clipY(), right - x, TrackClipView::kClipHeight));
    insertItem(clip, index);
    refreshMusictemPoint();
    return true;
}

MusicItemView *MusicLineViewController::chooseMusicItem() const
{
    // The cast holds because addClip and addClipRecord insert MusicItemView objects; a null stays
    // null.
    return static_cast<MusicItemView *>(singleChosenItem());
}

QList<MusicItemView *> MusicLineViewController::musicItems() const
{
    QList<MusicItemView *> clips;
    for (TrackClipView *clip : items())
        clips.append(static_cast<MusicItemView *>(clip));
    return clips;
}

MusicItemView *MusicLineViewController::addClipRecord(const std::shared_ptr<MusicItemRecord> &record)
{
    // The view shares the record with the caller, so an edit on either side shows on the other.
    auto *clip = new MusicItemView(this, view(), record);
    clip->setFrameYUp(record->frame);
    insertItem(clip, int(items().size()));
    return clip;
}

void MusicLineViewController::saveAllDateIntoDic(QVariantMap &dictionary) const
{
    QVariantList list;
    for (MusicItemView *clip : musicItems()) {
        // encodeWithCoder writes the record's frame, so the view's present place has to be copied
        // into it first.
        clip->record()->frame = clip->frameYUp();
        list.append(kv::objectVariant(clip->record()));
    }
    // An empty track stores an empty list, replacing what the dictionary held under the key.
    dictionary.insert(projectKey(), list);
}

void MusicLineViewController::readAllDateFromDic(const QVariantMap &dictionary)
{
    // Cleared first, so a dictionary without the key leaves an empty track, not the former
    // project's clips.
    clearAllData();
    for (const QVariant &value : dictionary.value(projectKey()).toList()) {
        auto record = kv::objectFromVariant<MusicItemRecord>(value);
        if (!record) {
            qWarning() << "audio track: a stored clip could not be read and is left out";
            // One unreadable clip, such as one whose file name was refused, does not cost the
            // others.
            continue;
        }
        addClipRecord(record);
    }
}

QList<AudioTrackClip> MusicLineViewController::aryMusicItems() const
{
    QList<AudioTrackClip> clips;
    // The record's address serves as the id: it stays the same from call to call while the record
    // lives, and no two living records share it.
    for (MusicItemView *clip : musicItems())
        clips.append(clip->record()->snapshot(quint64(reinterpret_cast<quintptr>(clip->record().get()))));
    return clips;
}
