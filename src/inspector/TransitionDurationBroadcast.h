// Giving every transition of a project one length: the transition into every photo, clip and
// text slide, every slideshow slot, and every picture inside a slot. Only the length changes;
// templates and used flags stay.
#pragma once

#include <QList>

#include <memory>

class PhotoLineItem;
class PhotoTemplateSlot;
class SlideLineItem;

// The slots of the photo track in order: each is either a picture item or a slideshow slot.
struct ProjectSlots {
    QList<std::shared_ptr<PhotoLineItem>> photoItems;
    QList<std::shared_ptr<SlideLineItem>> slideItems;
};

// Sets the length on every transition record reachable from the slots and answers how many
// records changed. A negative or non-finite length changes nothing and answers 0.
int applyTransitionDurationToAll(const ProjectSlots &slots, double seconds);
// The same over the slots of a photo track kept as PhotoTemplateSlot records.
int applyTransitionDurationToAll(const QList<std::shared_ptr<PhotoTemplateSlot>> &slots, double seconds);
