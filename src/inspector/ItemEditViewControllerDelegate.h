// What the item editor host reports to the main window controller, and what the property
// panels report to the host (the host forwards each message unchanged). Every operation is
// optional: the defaults do nothing.
#pragma once

#include <QString>

class ItemEditViewControllerDelegate {
public:
    virtual ~ItemEditViewControllerDelegate() = default;

    // A template was chosen in a panel's picker; the receiver looks it up, checks that the
    // record accepts it and restarts the panel around its change of the record. An empty name
    // means no template (nothing to apply).
    virtual void updatePhotoMotionName(const QString &name) {}
    virtual void updateTransitionName(const QString &name) {}
    virtual void updateTextMotionName(const QString &name) {}
    virtual void updateSlideshowName(const QString &name) {}
    virtual void updateTemplateName(const QString &name) {}
    // A record was changed in place; the receiver refreshes the pictures that show it.
    virtual void filterDidChange() {}
    virtual void updatePhotoTextItem() {}
    virtual void updateNormalTextItem() {}
    // Editing ends: the receiver renews the transition thumbnail and lays the tracks out.
    virtual void itemEditViewControllerWillEndEditting() {}
    // The user confirmed giving every transition of the project this length: the receiver
    // sets it on every slot of its project (applyTransitionDurationToAll) and marks the
    // project edited.
    virtual void transitionDurationApplyToAll(double seconds) {}
};
