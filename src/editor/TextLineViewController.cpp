/*
 * Runs the title track: it creates the clips, saves and restores them, and answers which title
 * plays at a given time. Drops enter through TextLineBackView, which tells a moved clip from a new
 * template and passes the place on to the controller. Both ways of adding a title end in addTitle.
 * After changes, itemsChanged() hands the clips' TextTrackClip pointers to records_, and the
 * player's questions are answered from there without touching a widget.
 */
#include "editor/TextLineViewController.h"

#include "editor/TextItemView.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QMimeData>

// --- drop target --------------------------------------------------------------------------

TextLineBackView::TextLineBackView(TextLineViewController *delegate, QWidget *parent)
    : TrackDropView(parent), delegate_(delegate)
{
    setAcceptDrops(true);
}

float TextLineBackView::dropPosition(const QMimeData *mime, float x) const
{
    // A clip grabbed 30 px from its left edge and held at x = 200 gives 170, the place of its left
    // edge rather than of the pointer.
    return x - dropOffset(mime, kDragViewTextItemPasteboard);
}

bool TextLineBackView::accepts(const QMimeData *mime) const
{
    if (!mime)
        return false;
    // A drag that carries the template format is judged by its template alone: if that is unknown
    // or not a text template, the drag is refused without looking at the clip format.
    if (mime->hasFormat(kQuartzPreviewDragType)) {
        const auto info = delegate_ ? templateInfoFromDrag(mime, delegate_->templateLookup()) : std::nullopt;
        return info && templateInfoHasType(*info, QuartzType_Text);
    }
    return mime->hasFormat(kDragViewTextItemPasteboard);
}

bool TextLineBackView::hover(const QMimeData *mime, float x)
{
    if (!accepts(mime))
        return false;
    drawInsertLine(dropPosition(mime, x));
    return true;
}

// Does not call accepts() itself; dropEvent does so first. The mime data must not be null.
bool TextLineBackView::performDrop(const QMimeData *mime, float x)
{
    const float position = dropPosition(mime, x);
    if (mime->hasFormat(kDragViewTextItemPasteboard)) {
        if (delegate_)
            delegate_->dragTextItemsInsrtPointX(position);
    } else if (delegate_) {
        // The template is resolved again because accepts() answers only yes or no and keeps
        // nothing.
        if (const auto info = templateInfoFromDrag(mime, delegate_->templateLookup());
            info && templateInfoHasType(*info, QuartzType_Text))
            delegate_->addTextItemInPoint(position, *info);
    }
    drawInsertLine(-1);
    return true;
}

void TextLineBackView::dragEnterEvent(QDragEnterEvent *event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
}

void TextLineBackView::dragMoveEvent(QDragMoveEvent *event)
{
    if (hover(event->mimeData(), float(event->position().x())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextLineBackView::dragLeaveEvent(QDragLeaveEvent *)
{
    drawInsertLine(-1);
}

void TextLineBackView::dropEvent(QDropEvent *event)
{
    if (!accepts(event->mimeData()))
        return;
    performDrop(event->mimeData(), float(event->position().x()));
    event->acceptProposedAction();
}

// --- track --------------------------------------------------------------------------------

TextLineViewController::TextLineViewController() : ClipTrackController(3)
{
    setView(new TextLineBackView(this));
}

TextLineViewController::~TextLineViewController() = default;

TextLineBackView *TextLineViewController::textLineBackView() const
{
    // The unchecked cast relies on the constructor having set a TextLineBackView as the view.
    return static_cast<TextLineBackView *>(view());
}

void TextLineViewController::addTextHere()
{
    // Without a library the info stays empty, and addTitle then makes a title with no template.
    TemplateDicInfo info;
    if (const auto library = g_renderController.get())
        info = library->informationOfQuartzTypeAtIndex(QuartzType_Text, 1);
    addTitle(getCurrentPointx(), info);
}

void TextLineViewController::addTextItemInPoint(float x, const TemplateDicInfo &info)
{
    addTitle(x, info);
}

void TextLineViewController::addTitle(float x, const TemplateDicInfo &info)
{
    const int index = getInsertNumFromPointX(x);
    auto *clip = new TextItemView(this, view());
    clip->setFrameYUp(QRectF(x, clipY(), TextItemView::kNewWidth, TrackClipView::kClipHeight));
    // The text has to come before the template: loading it creates the title, and
    // setTextTemplateDicInfo does nothing while there is none.
    clip->loadTextFromString(kAddTextHere);
    if (!info.isEmpty())
        clip->setTextTemplateDicInfo(info);
    insertItem(clip, index);
    refreshTextItemPoint();
}

std::shared_ptr<TextLineItem> TextLineViewController::chooseTextItemData() const
{
    // The cast holds because addTitle and readAllDateFromDic insert only TextItemView clips;
    // textItems() relies on the same rule. A null result stays null through the cast.
    const auto *clip = static_cast<TextItemView *>(singleChosenItem());
    return clip ? clip->textLineItem() : nullptr;
}

float TextLineViewController::getChooseTextItemMiddleTime() const
{
    const auto *clip = singleChosenItem();
    // A clip from 4 s to 10 s gives 7.
    return clip ? (clip->clipStartTime() + clip->clipEndTime()) / 2 : 0;
}

QList<TextItemView *> TextLineViewController::textItems() const
{
    QList<TextItemView *> clips;
    for (TrackClipView *clip : items())
        clips.append(static_cast<TextItemView *>(clip));
    return clips;
}

void TextLineViewController::saveAllDateIntoDic(QVariantMap &dictionary) const
{
    QVariantList list;
    for (const TextItemView *clip : textItems()) {
        auto record = std::make_shared<TextItemRecord>();
        // Stored with y pointing up, the same convention readAllDateFromDic uses to put the frame
        // back.
        record->frame = clip->frameYUp();
        record->item = clip->textLineItem();
        record->startTime = clip->clipStartTime();
        record->endTime = clip->clipEndTime();
        list.append(kv::objectVariant(record));
    }
    dictionary.insert(kTextAryTextViewItems, list);
}

void TextLineViewController::readAllDateFromDic(const QVariantMap &dictionary)
{
    // The old clips go first, so a dictionary without the key leaves an empty track.
    clearAllData();
    int index = 0;
    for (const QVariant &value : dictionary.value(kTextAryTextViewItems).toList()) {
        const auto record = kv::objectFromVariant<TextItemRecord>(value);
        if (!record) {
            qWarning() << "text track: a stored title could not be read and is left out";
            // The index does not advance for a skipped record, so positions stay without gaps: if
            // the second of three is unreadable, the third is inserted at 1.
            continue;
        }
        auto *clip = new TextItemView(this, view());
        // Setting the title makes a new TextTrackClip, so it is done before insertion and the
        // track takes up the final object.
        clip->setTextLineItem(record->item);
        clip->setClipTimes(record->startTime, record->endTime);
        clip->setFrameYUp(record->frame);
        insertItem(clip, index++);
    }
    // Runs after the loop even when nothing was restored, so the player's list matches the track.
    itemsChanged();
}

void TextLineViewController::itemsChanged()
{
    // The complete list is built first and handed over in one call, so the player does not meet a
    // half-filled one.
    QList<std::shared_ptr<TextTrackClip>> clips;
    for (const TextItemView *clip : textItems())
        clips.append(clip->trackClip());
    records_.setClips(clips);
}

TemplateDragPayload::Lookup TextLineViewController::templateLookup() const
{
    // Setting an empty lookup brings the shared library back.
    return templateLookup_ ? templateLookup_ : libraryTemplateLookup();
}

std::shared_ptr<TextTrackClip> TextLineViewController::getTextItemForAtTime(float time)
{
    return records_.getTextItemForAtTime(time);
}
