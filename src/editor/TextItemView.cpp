/*
 * Draws a title as a clip on the text track, takes template drops onto it and reads and writes its
 * archive record. The title and its times live in the TextTrackClip, not in the widget, so the
 * accessors here pass through to it. A drag entering the clip and a drop both resolve the payload
 * with templateInfoFromDrag and then ask the title whether it can take that template. The accept
 * flag only decides whether paintEvent adds the red outline.
 */
#include "editor/TextItemView.h"

#include "editor/ClipTrackController.h"
#include "editor/TextLineViewController.h"
#include "platform/ui/NamedImage.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

// Runs during static initialisation, ahead of any project being read. The name has to stay equal
// to TextItemRecord::className(), so that a written record finds its class again.
[[maybe_unused]] static const bool kvTextItemViewRegistered =
    kv::registerCodingClass<TextItemRecord>(QStringLiteral("TextItemView"));

namespace {
// These keys are part of the project format: a renamed key no longer finds the value in projects
// already saved.
const QString kTextItemData = QStringLiteral("TextItemData");
const QString kTextItemStartTime = QStringLiteral("TextItemStartTime");
const QString kTextItemEndTime = QStringLiteral("TextItemEndTime");
const QString kFrame = QStringLiteral("Frame");
} // namespace

std::optional<TemplateDicInfo> templateInfoFromDrag(const QMimeData *mime, const TemplateDragPayload::Lookup &lookup)
{
    const auto payload = TemplateDragPayload::fromMimeData(mime);
    if (!payload || !lookup)
        return std::nullopt;
    return payload->resolve(lookup);
}

TemplateDragPayload::Lookup libraryTemplateLookup()
{
    // The library is fetched on each call rather than captured, so a lookup made before the
    // library exists works once it does.
    return [](int type, const QString &name) -> std::optional<TemplateDicInfo> {
        const auto library = g_renderController.get();
        return library ? library->informationOfQuartzTypeQuartzName(type, name) : std::nullopt;
    };
}

namespace {
TemplateDragPayload::Lookup lookupOf(ClipTrackController *owner)
{
    // A null owner and an owner that is not a text track both give null here and fall back to the
    // shared library.
    auto *track = dynamic_cast<TextLineViewController *>(owner);
    return track ? track->templateLookup() : libraryTemplateLookup();
}
} // namespace

TextItemView::TextItemView(ClipTrackController *owner, QWidget *parent)
    : TrackClipView(owner, parent), clip_(TextTrackClip::withItem(nullptr, 0, 0)),
      logo_(kv::ui::NamedImage::image(QStringLiteral("TextLogo.png")))
{
    setAcceptDrops(true);
}

void TextItemView::loadTextFromString(const QString &text)
{
    // This replaces the whole title, including a template applied earlier, so load the text first
    // and the template after it.
    setTextLineItem(TextLineItem::itemWithText(text));
}

void TextItemView::setTextTemplateDicInfo(const TemplateDicInfo &info)
{
    if (auto item = textLineItem())
        item->updateTheInfoDic(info);
}

std::shared_ptr<TextLineItem> TextItemView::textLineItem() const
{
    return clip_->textLineItem();
}

// The span is carried over to the new clip object. The track's player list holds pointers taken
// from trackClip(), so it keeps the old object until itemsChanged() builds the list again.
void TextItemView::setTextLineItem(const std::shared_ptr<TextLineItem> &item)
{
    // A new clip object: the player may still hold the old one.
    clip_ = TextTrackClip::withItem(item, clip_->startTime_(), clip_->endTime_());
    update();
}

QString TextItemView::strText_() const
{
    const auto item = textLineItem();
    return item ? item->textContent() : kAddTextHere;
}

void TextItemView::setClipTimes(float start, float end)
{
    clip_->setStartTime_(start);
    clip_->setEndTime_(end);
}

void TextItemView::setIsAccept_(bool accept)
{
    isAccept_value_ = accept;
    update();
}

bool TextItemView::acceptTemplateDrop(const QMimeData *mime)
{
    const auto info = templateInfoFromDrag(mime, lookupOf(owner()));
    const auto item = textLineItem();
    const bool ok = info && item && item->canAcceptInfoDic(*info);
    if (ok) {
        item->updateTheInfoDic(*info);
        if (owner())
            owner()->changeTheProject();
    }
    // Cleared for a refused drop too, because Qt sends no leave event after a drop.
    setIsAccept_(false);
    return ok;
}

TrackClipLook TextItemView::look() const
{
    TrackClipLook look;
    look.top = QColor(60, 200, 100);
    look.bottom = QColor(32, 104, 37);
    look.logo = logo_;
    look.title = strText_();
    look.chosen = isChoose_();
    return look;
}

void TextItemView::paintEvent(QPaintEvent *event)
{
    TrackClipView::paintEvent(event);
    if (!isAccept_value_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.setPen(QPen(Qt::red, 5));
    painter.drawPath(path);
}

void TextItemView::dragEnterEvent(QDragEnterEvent *event)
{
    const auto info = templateInfoFromDrag(event->mimeData(), lookupOf(owner()));
    const auto item = textLineItem();
    // A drag not accepted here is offered to the parent widget, so a clip dragged over another
    // clip can still reach the track's drop view.
    if (info && item && item->canAcceptInfoDic(*info)) {
        setIsAccept_(true);
        event->acceptProposedAction();
    }
}

void TextItemView::dragLeaveEvent(QDragLeaveEvent *)
{
    setIsAccept_(false);
}

void TextItemView::dropEvent(QDropEvent *event)
{
    if (acceptTemplateDrop(event->mimeData()))
        event->acceptProposedAction();
}

// --- archive ------------------------------------------------------------------------------

void TextItemRecord::encodeWithCoder(kv::KeyedArchiver &coder)
{
    coder.encodeRect(frame, kFrame);
    coder.encodeObject(item, kTextItemData);
    coder.encodeDouble(startTime, kTextItemStartTime);
    coder.encodeDouble(endTime, kTextItemEndTime);
}

bool TextItemRecord::initWithCoder(kv::KeyedUnarchiver &coder)
{
    frame = coder.decodeRect(kFrame);
    item = coder.decodeObjectOfClass<TextLineItem>(kTextItemData);
    startTime = float(coder.decodeDouble(kTextItemStartTime));
    endTime = float(coder.decodeDouble(kTextItemEndTime));
    // Asked once after all four reads, so the fields may be partly filled when this returns false.
    return !coder.failed();
}
