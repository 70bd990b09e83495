// One audio track of the timeline: the music track, the voice-over track (its subclass
// RecordAudioLineViewController) or the hidden track that carries the sound of the video clips
// (no owner: never shown or saved). Adds clips from audio files, keeps them laid out left to
// right (ClipTrackController), saves and restores them with the project under
// "AryMusicViewItems" (voice-over: "RecordAryMusicViewItems") and hands the players value
// copies of its clips (AudioTrackSource).
//
// A new music clip dropped on the track spans from its x to the next clip or the photo
// track's end (at least 34 px); Import Music places a song at its own length within that
// room (importAudioItemFromPath); a new voice-over clip is as long as its audio but ends no
// later than the photo track, and is never narrower than 1 px (past the photo track's end it
// keeps its audio's length on the owner's extended time axis).
#pragma once

#include "editor/ClipTrackController.h"
#include "timeline/play/AudioTrackSource.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

class MusicItemRecord;
class MusicItemView;
class MusicLineBackView;

inline const QString kAryMusicViewItems = QStringLiteral("AryMusicViewItems");
inline const QString kRecordAryMusicViewItems = QStringLiteral("RecordAryMusicViewItems");

class MusicLineViewController : public ClipTrackController, public AudioTrackSource {
public:
    // The shortest file a clip is made from, and the narrowest new music clip.
    static constexpr float kMinAudioLength = 0.5f;
    static constexpr float kMinNewMusicWidth = 34;

    MusicLineViewController();
    ~MusicLineViewController() override;

    MusicLineBackView *musicLineBackView() const;

    bool isRecordViewControl_() const { return isRecord_; }
    void setIsRecordViewControl_(bool isRecord);
    // "AryMusicViewItems", or "RecordAryMusicViewItems" on the voice-over track.
    QString projectKey() const;

    // Adds one clip from the first path with at least 0.5 s of sound at the insert place of x
    // (negative: after the last clip). False when nothing was added.
    bool loadAudioItemFromPaths(const QStringList &paths, int x);
    // Files dropped on the track: the first that plays is placed at x; when none does, the owner
    // is told (audioDidNotLoad) so the user learns why nothing came.
    bool dropAudioFiles(const QStringList &paths, int x);
    // Import Music: the song starts at the play-head when the play-head stands on free room
    // of the track before the photo track's end, else after the last clip; it is as long as
    // its sound, but ends no later than the next clip or the photo track's end (at least
    // 34 px). False when the file has less than 0.5 s of sound or cannot be placed.
    bool importAudioItemFromPath(const QString &path);
    void refreshMusictemPoint() { refreshLayout(); }
    void refreshMusicItemTime() { refreshItemTime(); }
    void dragMusicItemsInsrtPointX(float x) { dragItemsInsrtPointX(x); }
    float getAudioLinePixelLength() const { return getLinePixelLength(); }
    // The single chosen clip, else null.
    MusicItemView *chooseMusicItem() const;
    QList<MusicItemView *> musicItems() const;

    // A clip made by the owner from a record (the hidden clip-sound track), appended without
    // layout.
    MusicItemView *addClipRecord(const std::shared_ptr<MusicItemRecord> &record);

    // Project archive: the clips' records under the track's key.
    void saveAllDateIntoDic(QVariantMap &dictionary) const;
    void readAllDateFromDic(const QVariantMap &dictionary);

    // AudioTrackSource: the clips as value copies, in track order.
    QList<AudioTrackClip> aryMusicItems() const override;

private:
    // Right edge of the last clip (whole pixels); 0 for an empty track.
    float afterLastClipX() const;
    // Where the free room at an insert index ends: the next clip, else the photo track's end.
    float musicRightEdge(int index) const;
    bool addClip(const QString &path, float length, float x, float right, int index);

    bool isRecord_ = false;
};
