/*
 * Edits one music clip's trims, fades and volume while playing its sound. setEditAudioItem loads
 * the clip's record into the controls and the player; each edit then goes through
 * flushAudioEditDate, which reads all controls back into the record and the player at once. The
 * trim bar works in rates from 0 to 1, the record in seconds, and length_ converts between them. A
 * length_ of 0 marks a sound that cannot be used and turns trimming, playing and writing into
 * no-ops. The player reports back through playTimeForAudio and playEndForAudio.
 */
#include "editor/AudioEditViewController.h"

#include "platform/ui/Accessibility.h"
#include "editor/EditorTimeText.h"
#include "editor/MusicItemView.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/UiGeometry.h"

#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {
// The size it takes when no owner sizes it: the width of the main window's left pane. In the
// window it fills that pane, with its rows at the top.
constexpr int kPanelWidth = 360;
constexpr int kPanelHeight = 200;
constexpr int kMargin = 12;
const QString kNoTime = QStringLiteral("--:--");

// Negative times show as zero, and fractions of a second are cut off.
QString timeText(float seconds)
{
    return EditorTimeText::minutesSeconds(qint64(std::max(0.0f, seconds)));
}
} // namespace

AudioEditViewController::AudioEditViewController(QWidget *parent) : QWidget(parent)
{
    player_.setDelegate(this);
    buildControls();
    hide();
}

AudioEditViewController::~AudioEditViewController()
{
    // The delegate is cleared first, so that stopping the player cannot call back into a panel
    // that is being destroyed.
    player_.setDelegate(nullptr);
    player_.stop();
}

// The panel's controls; layoutControls() places them.
void AudioEditViewController::buildControls()
{
    // The panel is not visible yet, so Qt holds back the resize event. layoutControls() needs the
    // controls created below.
    resize(kPanelWidth, kPanelHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kv::ui::grey(0.16));
    pal.setColor(QPalette::WindowText, kv::ui::grey(0.85));
    setPalette(pal);
    const auto label = [this](Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto *l = new QLabel(this);
        l->setAlignment(align);
        return l;
    };
    const auto button = [this](const QString &title) {
        auto *b = new QPushButton(title, this);
        // A click on a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    lblEditAudioName_ = label();
    lblPlayTime_ = label(Qt::AlignRight | Qt::AlignVCenter);
    trim_ = new AudioTrimEditView(this);
    trim_->setDelegate(this);
    lblLeftTrimTime_ = label();
    lblTrimAudiolength_ = label(Qt::AlignCenter);
    lblRightTrimTime_ = label(Qt::AlignRight | Qt::AlignVCenter);

    btnPlay_ = button(QString());
    btnPreview_ = button(QStringLiteral("Preview"));
    btnLeftTrim_ = button(QStringLiteral("Set Start"));
    btnRightTrim_ = button(QStringLiteral("Set End"));
    popFadeInTime_ = new QComboBox(this);
    popFadeOutTime_ = new QComboBox(this);
    // The index of an entry is its fade in whole seconds; flushAudioEditDate relies on that.
    for (int i = 0; i < kFadeItems; ++i) {
        popFadeInTime_->addItem(QStringLiteral("Fade In %1 s").arg(i));
        popFadeOutTime_->addItem(QStringLiteral("Fade Out %1 s").arg(i));
    }
    kv::ui::setControlName(popFadeInTime_, QStringLiteral("Fade in"));
    kv::ui::setControlName(popFadeOutTime_, QStringLiteral("Fade out"));
    sldVolume_ = new QSlider(Qt::Horizontal, this);
    sldVolume_->setAccessibleName(QStringLiteral("Volume"));
    sldVolume_->setRange(0, kMaxVolumePercent);
    editVolume_ = new QLineEdit(this);
    editVolume_->setAccessibleName(QStringLiteral("Volume"));
    btnDone_ = button(QStringLiteral("Done"));
    layoutControls();
    setPlayButtonPlaying(false);

    QObject::connect(btnPlay_, &QPushButton::clicked, [this] { playAudio(); });
    QObject::connect(btnPreview_, &QPushButton::clicked, [this] { previewAudio(); });
    QObject::connect(btnLeftTrim_, &QPushButton::clicked, [this] { leftTrim(); });
    QObject::connect(btnRightTrim_, &QPushButton::clicked, [this] { rightTrim(); });
    QObject::connect(btnDone_, &QPushButton::clicked, [this] { done(); });
    // activated fires only on a user's choice, so filling the boxes for a new clip is no edit. The
    // slider's valueChanged also fires for values set by code, which is why those calls block its
    // signals.
    QObject::connect(popFadeInTime_, &QComboBox::activated, [this](int i) { fadeIn(i); });
    QObject::connect(popFadeOutTime_, &QComboBox::activated, [this](int i) { fadeOut(i); });
    QObject::connect(sldVolume_, &QSlider::valueChanged, [this](int v) { changeVolume(v); });
    QObject::connect(editVolume_, &QLineEdit::editingFinished, [this] { volumeTextEntered(editVolume_->text()); });
}

// The rows from the top, each as wide as the panel: name and play time; the trim bar; the
// handles' times and the trimmed length; play, preview and the handle buttons; the fades; the
// volume and Done. The pane the editor fills is narrow, so the controls take six rows.
void AudioEditViewController::layoutControls()
{
    // At the default width of 360, right is 348 and inner 336. Below 300 the layout stops
    // shrinking and the controls run past the edge instead of overlapping.
    const int right = std::max(width(), 300) - kMargin;
    const int inner = right - kMargin;
    lblEditAudioName_->setGeometry(kMargin, 6, inner - 112, 18);
    lblPlayTime_->setGeometry(right - 108, 6, 108, 18);
    trim_->setGeometry(kMargin, 28, inner, 34);
    lblLeftTrimTime_->setGeometry(kMargin, 64, 80, 18);
    lblTrimAudiolength_->setGeometry(kMargin + inner / 2 - 40, 64, 80, 18);
    lblRightTrimTime_->setGeometry(right - 100, 64, 100, 18);
    btnPlay_->setGeometry(kMargin, 90, 30, 26);
    btnPreview_->setGeometry(kMargin + 34, 90, 70, 26);
    btnLeftTrim_->setGeometry(kMargin + 108, 90, 74, 26);
    btnRightTrim_->setGeometry(kMargin + 186, 90, 70, 26);
    popFadeInTime_->setGeometry(kMargin, 124, 110, 26);
    popFadeOutTime_->setGeometry(kMargin + 116, 124, 118, 26);
    sldVolume_->setGeometry(kMargin, 158, inner - 120, 26);
    editVolume_->setGeometry(right - 114, 160, 46, 22);
    btnDone_->setGeometry(right - 60, 158, 60, 26);
}

void AudioEditViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void AudioEditViewController::setPlayButtonPlaying(bool playing)
{
    const QImage image = kv::ui::NamedImage::image(playing ? QStringLiteral("Pause.png") : QStringLiteral("Play.png"));
    btnPlay_->setIcon(QIcon(QPixmap::fromImage(image)));
    // Without the picture the button falls back to a text sign, so it is never blank.
    btnPlay_->setText(image.isNull() ? (playing ? QStringLiteral("||") : QStringLiteral(">")) : QString());
    btnPlay_->setProperty("playing", playing);
    btnPlay_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// --- opening and closing ------------------------------------------------------------------

void AudioEditViewController::startAudioEditWithItem(MusicItemView *clip)
{
    setEditAudioItem(clip);
    show();
}

// Shows a clip without changing its record. A null clip only detaches the current one and leaves
// the controls as they are.
void AudioEditViewController::setEditAudioItem(MusicItemView *clip)
{
    clip_ = clip;
    if (!clip)
        return;
    const MusicItemRecord &record = *clip->record();
    lblEditAudioName_->setText(QFileInfo(record.audioPath).fileName());
    popFadeInTime_->setCurrentIndex(std::clamp(int(record.fadeInTime_), 0, kFadeItems - 1));
    popFadeOutTime_->setCurrentIndex(std::clamp(int(record.fadeOutTime_), 0, kFadeItems - 1));
    {
        // Showing the clip's volume is no edit.
        const QSignalBlocker block(sldVolume_);
        sldVolume_->setValue(int(std::lround(record.volumeValue * 100)));
    }
    editVolume_->setText(QStringLiteral("%1%").arg(int(100 * record.volumeValue)));

    player_.openFilePath(record.audioPath);
    // A negative length from the player counts as 0, which makes the sound unusable for every
    // check on length_.
    length_ = std::max(0.0f, player_.audioLength());
    const bool usable = length_ > 0;
    trim_->setCanBeEdit_(usable);
    for (QWidget *control : {static_cast<QWidget *>(btnPlay_), static_cast<QWidget *>(btnPreview_),
                             static_cast<QWidget *>(btnLeftTrim_), static_cast<QWidget *>(btnRightTrim_)})
        control->setEnabled(usable);
    if (!usable) {
        // No sound to measure: nothing can be placed on the bar, and nothing is written.
        for (QLabel *l : {lblLeftTrimTime_, lblRightTrimTime_, lblTrimAudiolength_})
            l->setText(kNoTime);
        lblPlayTime_->setText(kNoTime + QLatin1Char('/') + kNoTime);
        trim_->setRightTrimRate_(1);
        trim_->setLeftTrimRate_(0);
        trim_->setPlayRate_(0);
        return;
    }
    // The clip's trims as they are, held within the file for the bar only.
    trim_->setRightTrimRate_(1);
    // The right handle stands at the end here, so the previous clip's handle cannot lie left of
    // the new start in between. For a 120 s file, a trim from 30 to 90 s gives the rates 0.25 and
    // 0.75.
    trim_->setLeftTrimRate_(std::clamp(record.trimStart_ / length_, 0.0f, 1.0f));
    trim_->setRightTrimRate_(std::clamp(record.trimEnd_ / length_, 0.0f, 1.0f));
    showTrimTexts();
    // The player gets the record's own trims, not the clamped rates of the bar.
    player_.setTrimLeftTime(record.trimStart_, record.fadeInTime_, record.trimEnd_, record.fadeOutTime_,
                            record.volumeValue);
    playTimeForAudio(0, length_);
}

// Closes the panel once; later calls return at the hidden check. The project change is announced
// whether or not a control was touched. clip_ is cleared last, because the clip must still be
// repainted with its new values.
void AudioEditViewController::endAudioEdit()
{
    if (isHidden())
        return;
    hide();
    if (delegate_)
        delegate_->changeTheProject();
    playEndForAudio();
    if (clip_)
        clip_->update();
    clip_ = nullptr;
}

void AudioEditViewController::done()
{
    // Must be read before endAudioEdit() hides the panel; otherwise the owner would never hear
    // that editing ended.
    const bool wasOpen = !isHidden();
    endAudioEdit();
    if (wasOpen && delegate_)
        delegate_->audioEditDidEnd();
}

// --- trims --------------------------------------------------------------------------------

void AudioEditViewController::setLeftTrim(float v)
{
    if (length_ <= 0)
        return;
    // Keeps at least kMinTrimSpan seconds between the handles by moving the requested start back.
    // If the span were 2 s, then for a 100 s file with the right handle at 0.5, a request for 0.49
    // would become 0.48.
    const float right = trim_->rightTrimRate_();
    if ((right - v) * length_ < kMinTrimSpan)
        v = (right * length_ - kMinTrimSpan) / length_;
    // A file shorter than the minimum span keeps the handle at its start.
    trim_->setLeftTrimRate_(std::clamp(v, 0.0f, 1.0f));
    showTrimTexts();
    flushAudioEditDate();
}

void AudioEditViewController::setRightTrim(float v)
{
    if (length_ <= 0)
        return;
    // Mirrors setLeftTrim: an end too close to the start is pushed later, though not past the end
    // of the file.
    const float left = trim_->leftTrimRate_();
    if ((v - left) * length_ < kMinTrimSpan)
        v = (left * length_ + kMinTrimSpan) / length_;
    trim_->setRightTrimRate_(std::clamp(v, 0.0f, 1.0f));
    showTrimTexts();
    flushAudioEditDate();
}

void AudioEditViewController::leftTrim()
{
    // The start goes to the current play position, subject to the same minimum span as a drag.
    setLeftTrim(trim_->playRate_());
}

void AudioEditViewController::rightTrim()
{
    setRightTrim(trim_->playRate_());
}

void AudioEditViewController::showTrimTexts()
{
    const float left = trim_->leftTrimRate_(), right = trim_->rightTrimRate_();
    lblLeftTrimTime_->setText(timeText(std::trunc(left * length_)));
    lblRightTrimTime_->setText(timeText(std::trunc(right * length_)));
    // The three figures are truncated separately, so they may not add up: a trim from 1.5 to 4.2 s
    // shows 1 and 4 but a length of 2.
    lblTrimAudiolength_->setText(timeText(std::trunc(length_ * (right - left))));
}

// Writes all values, not just the one that changed. A record whose trims lay outside the file
// therefore takes over the bar's clamped ones at the first edit, even if that edit is only a fade.
void AudioEditViewController::flushAudioEditDate()
{
    if (!clip_ || length_ <= 0)
        return;
    MusicItemRecord &record = *clip_->record();
    record.volumeValue = sliderVolume();
    record.trimStart_ = trim_->leftTrimRate_() * length_;
    record.trimEnd_ = trim_->rightTrimRate_() * length_;
    record.fadeInTime_ = float(popFadeInTime_->currentIndex());
    record.fadeOutTime_ = float(popFadeOutTime_->currentIndex());
    player_.setTrimLeftTime(record.trimStart_, record.fadeInTime_, record.trimEnd_, record.fadeOutTime_,
                            record.volumeValue);
}

void AudioEditViewController::fadeIn(int index)
{
    // Needed when the call does not come from the box itself; it emits no activated signal, so it
    // cannot loop.
    popFadeInTime_->setCurrentIndex(index);
    flushAudioEditDate();
}

void AudioEditViewController::fadeOut(int index)
{
    popFadeOutTime_->setCurrentIndex(index);
    flushAudioEditDate();
}

// --- volume -------------------------------------------------------------------------------

float AudioEditViewController::sliderVolume() const
{
    return float(sldVolume_->value()) / 100.0f;
}

void AudioEditViewController::changeVolume(int sliderValue)
{
    // Differs when the value comes from the text field. The blocker stops the slider from calling
    // this method again, so the record is written once.
    if (sldVolume_->value() != sliderValue) {
        const QSignalBlocker block(sldVolume_);
        sldVolume_->setValue(sliderValue);
    }
    // Reads the slider back, so the field shows the value after the slider has applied its range.
    editVolume_->setText(QStringLiteral("%1%").arg(int(100 * sliderVolume())));
    flushAudioEditDate();
}

void AudioEditViewController::volumeTextEntered(const QString &text)
{
    // What is not a number reads as 0; "150%" reads as 150.
    QString digits = text.trimmed();
    if (digits.endsWith(QLatin1Char('%')))
        digits.chop(1);
    bool ok = false;
    // Accepts whole numbers only: "80 %" gives 80, while "12.5" fails to parse and gives 0.
    int v = digits.trimmed().toInt(&ok);
    if (!ok)
        v = 0;
    if (v >= kMaxVolumePercent)
        v = kMaxVolumePercent;
    if (v < 1)
        v = 0;
    // Goes on through changeVolume even when the value is unchanged, which rewrites the field in
    // its normal form with the percent sign.
    changeVolume(v);
}

// --- playing ------------------------------------------------------------------------------

void AudioEditViewController::playAudio()
{
    if (length_ <= 0)
        return;
    // Pausing leaves isPreview_ set, so a preview that is resumed here still stops at the right
    // handle.
    if (player_.isPlay()) {
        player_.pause();
        setPlayButtonPlaying(false);
    } else {
        player_.play();
        setPlayButtonPlaying(true);
    }
}

void AudioEditViewController::previewAudio()
{
    if (!clip_ || length_ <= 0)
        return;
    isPreview_ = true;
    // Playback begins a tenth of a second after the trim start. isPreview_ is what later makes
    // playTimeForAudio stop it.
    player_.setAudioPlayTime(clip_->record()->trimStart_ + 0.1f);
    player_.play();
    setPlayButtonPlaying(true);
}

void AudioEditViewController::playTimeForAudio(float time, float audioLength)
{
    // Lengths up to 0.1 s give rate 0, which also avoids dividing by zero.
    const float r = audioLength > 0.1f ? time / audioLength : 0;
    trim_->setPlayRate_(r);
    lblPlayTime_->setText(timeText(std::trunc(r * audioLength)) + QLatin1Char('/') + timeText(std::trunc(audioLength)));
    // The handle is read at each report, so moving it during a preview moves the stopping point.
    // At rate 0.75 of a 120 s file, the preview ends once the time reaches 90 s.
    if (isPreview_ && r >= trim_->rightTrimRate_())
        playEndForAudio();
}

void AudioEditViewController::playEndForAudio()
{
    // Cleared before the seek, so that a time report caused by it cannot end the preview a second
    // time.
    isPreview_ = false;
    player_.pause();
    setPlayButtonPlaying(false);
    // Rewinds to the start of the file, not to the left trim.
    seekPlay(0);
}

// Takes a rate, not seconds: 0.5 in a 120 s file seeks to 60 s. The mark moves even without a
// usable sound, but the player is then left alone. The time text is not touched here.
void AudioEditViewController::seekPlay(float rate)
{
    trim_->setPlayRate_(rate);
    if (length_ > 0)
        player_.setAudioPlayTime(rate * length_);
}

// These return the text as the labels show it, so an unusable sound gives the dashes of kNoTime.
QString AudioEditViewController::leftTimeText() const { return lblLeftTrimTime_->text(); }
QString AudioEditViewController::rightTimeText() const { return lblRightTrimTime_->text(); }
QString AudioEditViewController::lengthText() const { return lblTrimAudiolength_->text(); }
QString AudioEditViewController::playTimeText() const { return lblPlayTime_->text(); }
QString AudioEditViewController::volumeText() const { return editVolume_->text(); }
