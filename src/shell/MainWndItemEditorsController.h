// The item editors of the main window: the item editor host in the left pane, and the motion
// and crop editor and the title placement editor over the play area. The window hands it the
// kind of selection to edit; it asks the tracks for the selection's records, starts the editors
// that belong to the kind, answers their reports and ends them all when editing ends.
//
// Every edit reported by an editor marks the project changed at once (which re-renders the
// preview at the play-head); edits made by dragging in the editors over the preview, and
// values the panels commit when they end, are found at the end of editing by comparing the
// settings records with what they were when editing started.
//
// Main thread only. The records open here are those of the window's project; none is kept
// past endEditing.
#pragma once

#include "inspector/ItemEditViewController.h"
#include "inspector/MotionCropViewController.h"
#include "inspector/TextEditViewController.h"
#include "shell/MainWndController.h"

#include <QByteArray>
#include <QPointer>

#include <memory>

class MainWndItemEditorsController : public MainWndItemEditors,
                                     public ItemEditViewControllerDelegate,
                                     public MotionCropViewControllerDelegate,
                                     public TextEditViewControllerDelegate
{
public:
    // The editors' views go into the window's left pane and play area (both must exist).
    MainWndItemEditorsController(MainWndController &window, EditorTracks &tracks);
    ~MainWndItemEditorsController() override;

    // --- MainWndItemEditors ---------------------------------------------------------------
    bool startEditing(int chooseItemType) override;
    void endEditing() override;
    void displaySizeDidChange(const QSizeF &size) override;

    // --- parts, for the window's tests ----------------------------------------------------
    ItemEditViewController *itemEditor() const { return vCtrlItemEditViewController_; }
    MotionCropViewController *motionCropEditor() const { return vCtrlMotionCropViewController_.get(); }
    TextEditViewController *textEditor() const { return vCtrlTextEditViewController_.get(); }
    const std::shared_ptr<PhotoLineItem> &oCurrentPhotoLineItem() const { return oCurrentPhotoLineItem_; }
    const std::shared_ptr<SlideLineItem> &oCurrentSlideLineItem() const { return oCurrentSlideLineItem_; }
    const std::shared_ptr<TextLineItem> &oCurrentTextLineItem() const { return oCurrentTextLineItem_; }

    // --- item editor host -----------------------------------------------------------------
    void updatePhotoMotionName(const QString &name) override;
    void updateTransitionName(const QString &name) override;
    void updateTextMotionName(const QString &name) override;
    void updateSlideshowName(const QString &name) override;
    void updateTemplateName(const QString &name) override;
    void filterDidChange() override;
    void updatePhotoTextItem() override;
    void updateNormalTextItem() override;
    void itemEditViewControllerWillEndEditting() override;
    void transitionDurationApplyToAll(double seconds) override;

    // --- motion and crop editor -----------------------------------------------------------
    void didChangeToCustomStatus() override;
    void previewMotionInMotionCrop() override;
    void doneInMotionCrop() override;

    // --- title placement editor -----------------------------------------------------------
    void textEditViewDidChangeFrame() override;

private:
    std::optional<TemplateDicInfo> templateNamed(int type, const QString &name) const;
    // The settings records of what is open, archived (empty when nothing is open).
    QByteArray settingsFingerprint() const;
    // A record changed: mark the project changed and re-render the preview; `relayout` also
    // lays the photo track out again (durations or templates changed).
    void projectDidChange(bool relayout);
    void startPhoto(int kind);
    void startText();
    void updateTitleFit(const std::shared_ptr<TextLineItem> &item);

    MainWndController &window_;
    EditorTracks &tracks_;
    QPointer<ItemEditViewController> vCtrlItemEditViewController_;
    std::unique_ptr<MotionCropViewController> vCtrlMotionCropViewController_;
    std::unique_ptr<TextEditViewController> vCtrlTextEditViewController_;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    std::shared_ptr<SlideLineItem> oCurrentSlideLineItem_;
    std::shared_ptr<TextLineItem> oCurrentTextLineItem_;
    QByteArray startFingerprint_;
};
