// The audio clip editor: a panel of the main window that edits one music or voice-over clip:
// the played part of its file (two trim handles never closer than 2.0 s, both within the
// file), the fades in whole seconds and the volume from 0 to 200 %. It plays the file, or
// previews the trimmed part, over a player of its own. Every change the user makes is written
// into the clip at once; opening the editor writes nothing. A clip whose file has no sound
// (missing or empty) is shown without its times and cannot be trimmed or played.
//
// The done button ends editing like the owner's own end: the view hides, the change is
// reported and the owner is told (audioEditDidEnd) so it clears its editing state.
//
// Main thread only.
#pragma once

#include "editor/AudioTrimEditView.h"
#include "timeline/play/AudioPlayControl.h"

#include <QPointer>
#include <QWidget>

class MusicItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class AudioEditViewControllerDelegate {
public:
    virtual ~AudioEditViewControllerDelegate() = default;
    virtual void changeTheProject() {}
    // Editing ended from the editor's own done button.
    virtual void audioEditDidEnd() {}
};

class AudioEditViewController : public QWidget, private AudioTrimEditViewDelegate, private AudioPlayControlDelegate {
public:
    static constexpr float kMinTrimSpan = 2.0f; // seconds between the handles
    static constexpr int kFadeItems = 11;       // fades of 0 … 10 s
    static constexpr int kMaxVolumePercent = 200;

    explicit AudioEditViewController(QWidget *parent = nullptr);
    ~AudioEditViewController() override;

    void setDelegate(AudioEditViewControllerDelegate *delegate) { delegate_ = delegate; }

    // Loads the clip into the controls and shows the editor.
    void startAudioEditWithItem(MusicItemView *clip);
    void setEditAudioItem(MusicItemView *clip);
    // Hides the editor, reports the change, stops playing and forgets the clip.
    void endAudioEdit();
    MusicItemView *editedItem() const { return clip_; }

    // The controls' actions.
    void leftTrim();
    void rightTrim();
    void fadeIn(int index);
    void fadeOut(int index);
    void changeVolume(int sliderValue);
    void volumeTextEntered(const QString &text);
    void playAudio();
    void previewAudio();
    void done();

    // The trim bar's and the player's calls.
    void seekPlay(float rate) override;
    void setLeftTrim(float rate) override;
    void setRightTrim(float rate) override;
    void playTimeForAudio(float time, float audioLength) override;
    void playEndForAudio() override;

    // What the controls show (tests and screenshots read them).
    AudioTrimEditView *trimView() const { return trim_; }
    QString leftTimeText() const;
    QString rightTimeText() const;
    QString lengthText() const;
    QString playTimeText() const;
    QString volumeText() const;
    float sliderVolume() const;
    bool isPreview() const { return isPreview_; }
    bool isPlaying() const { return player_.isPlay(); }
    // The file's length in seconds; 0 when it has no sound.
    float fileLength() const { return length_; }
    AudioPlayControl &player() { return player_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void flushAudioEditDate();
    void showTrimTexts();
    void setPlayButtonPlaying(bool playing);

    AudioEditViewControllerDelegate *delegate_ = nullptr;
    QPointer<MusicItemView> clip_;
    AudioPlayControl player_;
    float length_ = 0;
    bool isPreview_ = false;

    QLabel *lblEditAudioName_ = nullptr;
    QLabel *lblLeftTrimTime_ = nullptr;
    QLabel *lblRightTrimTime_ = nullptr;
    QLabel *lblTrimAudiolength_ = nullptr;
    QLabel *lblPlayTime_ = nullptr;
    QPushButton *btnPlay_ = nullptr;
    QPushButton *btnPreview_ = nullptr;
    QPushButton *btnLeftTrim_ = nullptr;
    QPushButton *btnRightTrim_ = nullptr;
    QPushButton *btnDone_ = nullptr;
    QComboBox *popFadeInTime_ = nullptr;
    QComboBox *popFadeOutTime_ = nullptr;
    QSlider *sldVolume_ = nullptr;
    QLineEdit *editVolume_ = nullptr;
    AudioTrimEditView *trim_ = nullptr;
};
