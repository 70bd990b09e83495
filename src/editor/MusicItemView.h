// One clip of the music or voice-over track: draws its record (MusicItemRecord) as a green
// (music) or olive (voice-over) bar with the file's name and the trimmed length, and takes the
// mouse as every track clip does (TrackClipView), with a 35 px minimum for edge drags.
#pragma once

#include "editor/MusicItemRecord.h"
#include "editor/TrackClipView.h"

#include <memory>

inline const QString kDragViewMusicItemPasteboard = QStringLiteral("DragViewMusicItemPasteboard");
inline const QString kDragViewAudioItemPasteboard = QStringLiteral("DragViewAudioItemPasteboard");

class MusicItemView : public TrackClipView {
public:
    static constexpr float kMinWidth = 35;

    MusicItemView(ClipTrackController *owner, QWidget *parent,
                  std::shared_ptr<MusicItemRecord> record = std::make_shared<MusicItemRecord>());

    const std::shared_ptr<MusicItemRecord> &record() const { return record_; }

    // Places the source file in the temporary folder under a free name and takes that copy.
    // False (the clip unchanged) when the file cannot be placed.
    bool loadAudio(const QString &sourcePath);

    bool isRecordViewControl() const { return record_->isRecordViewControl; }
    void setIsRecordViewControl(bool isRecord);

    float clipStartTime() const override { return record_->itemStartTime_; }
    float clipEndTime() const override { return record_->itemEndTime_; }
    void setClipTimes(float start, float end) override;
    // The file's name.
    QString clipName() const override;

protected:
    TrackClipLook look() const override;
    float minEdgeWidth() const override { return kMinWidth; }
    QString dragType() const override;
    QString menuTitle() const override { return QStringLiteral("Music Item Menu"); }

private:
    std::shared_ptr<MusicItemRecord> record_;
    QImage logo_;
};
