// One clip of the text (title) track: a green bar with the title's text. It holds the title
// record and its span on the timeline as a TextTrackClip, shared with the title player, so
// every change of the times reaches the player and the title's duration at once. It takes
// the mouse as every track clip does (TrackClipView), with a 20 px minimum for edge drags,
// and accepts a text template dropped onto it.
//
// Archived through TextItemRecord (class name "TextItemView"): the frame, "TextItemData" (the
// title), "TextItemStartTime" and "TextItemEndTime".
#pragma once

#include "editor/TrackClipView.h"
#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/play/TextTrackSource.h"

#include <memory>
#include <optional>

class QMimeData;

inline const QString kDragViewTextItemPasteboard = QStringLiteral("DragViewTextItemPasteboard");
inline const QString kQuartzPreviewDragType = QString::fromLatin1(TemplateDragPayload::kMimeType);
inline const QString kAddTextHere = QStringLiteral("Add Text Here");

// The template a drag from the template browser names, as `lookup` (the template library)
// knows it; none for another drag, a payload that does not read or a template the library
// does not have.
std::optional<TemplateDicInfo> templateInfoFromDrag(const QMimeData *mime, const TemplateDragPayload::Lookup &lookup);
// The lookup in the shared template library (g_renderController); none without a library.
TemplateDragPayload::Lookup libraryTemplateLookup();

class TextItemView : public TrackClipView {
public:
    static constexpr float kMinWidth = 20;
    static constexpr float kNewWidth = 150;

    TextItemView(ClipTrackController *owner, QWidget *parent);

    void loadTextFromString(const QString &text);
    void setTextTemplateDicInfo(const TemplateDicInfo &info);
    std::shared_ptr<TextLineItem> textLineItem() const;
    void setTextLineItem(const std::shared_ptr<TextLineItem> &item);
    // The clip as the title player sees it.
    const std::shared_ptr<TextTrackClip> &trackClip() const { return clip_; }
    QString strText_() const;

    float clipStartTime() const override { return clip_->startTime_(); }
    float clipEndTime() const override { return clip_->endTime_(); }
    // Start first, then end: the title's duration follows.
    void setClipTimes(float start, float end) override;

    bool isAccept_() const { return isAccept_value_; }
    void setIsAccept_(bool accept);
    // A template dropped on the clip: a text template is applied (and the change reported);
    // anything else is refused.
    bool acceptTemplateDrop(const QMimeData *mime);

protected:
    TrackClipLook look() const override;
    float minEdgeWidth() const override { return kMinWidth; }
    QString dragType() const override { return kDragViewTextItemPasteboard; }
    QString menuTitle() const override { return QStringLiteral("Text Item Menu"); }
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::shared_ptr<TextTrackClip> clip_;
    bool isAccept_value_ = false;
    QImage logo_;
};

// What the project archive stores for a text clip.
class TextItemRecord : public kv::Coding {
public:
    QString className() const override { return QStringLiteral("TextItemView"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    QRectF frame;
    std::shared_ptr<TextLineItem> item;
    float startTime = 0;
    float endTime = 0;
};
