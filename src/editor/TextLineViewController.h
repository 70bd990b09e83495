// The text (title) track: titles added at the play-head or where a text template is dropped,
// laid out left to right (ClipTrackController), saved and restored under
// "TextAryTextViewItems", and answering the title player which title plays at a time
// (TextTrackSource, from any thread: the list of clips is swapped whole under a lock after
// every change, and each clip's times are atomic).
//
// TextLineBackView is the track's view and drop target: text clips dragged out of the track
// move to the drop place; a text template dropped there adds a new title; other templates are
// refused.
#pragma once

#include "editor/ClipTrackController.h"
#include "editor/TrackDropView.h"
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/play/TextTrackSource.h"

#include <QVariantMap>

class TextItemView;
class TextLineViewController;

inline const QString kTextAryTextViewItems = QStringLiteral("TextAryTextViewItems");

class TextLineBackView : public TrackDropView {
public:
    explicit TextLineBackView(TextLineViewController *delegate, QWidget *parent = nullptr);

    // The drop place of `mime` at x (a clip drag's grab offset taken off).
    float dropPosition(const QMimeData *mime, float x) const;
    // Whether the drag may land here: clip drags and text templates.
    bool accepts(const QMimeData *mime) const;
    // Hovering at x; false when refused (the marker stays as it was).
    bool hover(const QMimeData *mime, float x);
    // The drop at x; always true, as the system answers.
    bool performDrop(const QMimeData *mime, float x);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TextLineViewController *delegate_;
};

class TextLineViewController : public ClipTrackController, public TextTrackSource {
public:
    TextLineViewController();
    ~TextLineViewController() override;

    TextLineBackView *textLineBackView() const;

    // A new 150 px title "Add Text Here" with the second text template, at the play-head.
    void addTextHere();
    // The same at x with the given template.
    void addTextItemInPoint(float x, const TemplateDicInfo &info);
    void dragTextItemsInsrtPointX(float x) { dragItemsInsrtPointX(x); }
    void refreshTextItemPoint() { refreshLayout(); }
    void refreshTextItemTime() { refreshItemTime(); }
    float getTextLinePixelLength() const { return getLinePixelLength(); }

    // The title of the single chosen clip, else null.
    std::shared_ptr<TextLineItem> chooseTextItemData() const;
    // (start + end) / 2 of the single chosen clip, else 0.
    float getChooseTextItemMiddleTime() const;
    QList<TextItemView *> textItems() const;

    void saveAllDateIntoDic(QVariantMap &dictionary) const;
    void readAllDateFromDic(const QVariantMap &dictionary);

    // How template drops find their template: the shared library unless replaced.
    TemplateDragPayload::Lookup templateLookup() const;
    void setTemplateLookup(TemplateDragPayload::Lookup lookup) { templateLookup_ = std::move(lookup); }

    // TextTrackSource.
    std::shared_ptr<TextTrackClip> getTextItemForAtTime(float time) override;

protected:
    void itemsChanged() override;

private:
    void addTitle(float x, const TemplateDicInfo &info);

    TextTrackRecords records_;
    TemplateDragPayload::Lookup templateLookup_;
};
