// What the timeline's track controllers ask of their owner, the main window controller, which
// implements it (the editor may not include the shell). Every operation is optional: the
// defaults do nothing, and isEditing answers NO.
//
// Threads: the import progress calls (startLoadPhoto, finishOneItemAdd, endLoadPhoto) arrive
// on the import worker thread; everything else arrives on the main thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TimelineTrackDelegate
{
public:
    virtual ~TimelineTrackDelegate() = default;

    // The photo track was laid out: size the timeline and the track views.
    virtual void flushTimeLineBackViewSize() {}
    // The end time of every slot, for the ruler's marks.
    virtual void flushDrawLine(const QList<float> &endTimes) { (void)endTimes; }
    // The kind of the track's selection (ChooseItemType: -1 none or several, 0 slideshow slot,
    // 1 single-photo slot, 2 photo inside a slideshow slot).
    virtual void chooseItemType(int type) { (void)type; }
    virtual bool isEditing() { return false; }
    virtual void editISelectItem() {}
    virtual void deleteSelectItem() {}
    // Any edit of the project.
    virtual void changeTheProject() {}
    // Import progress, from the worker thread.
    virtual void startLoadPhoto(int count) { (void)count; }
    virtual void finishOneItemAdd() {}
    virtual void endLoadPhoto() {}
    // An import has ended with files refused ("name: why") or kept only in part ("name: how
    // much could be read"); main thread. Not sent when every file was taken whole.
    virtual void importDidFinish(const QStringList &refused, const QStringList &partial)
    {
        (void)refused, (void)partial;
    }
    // The sound of one video clip of the photo track (seconds on the timeline).
    virtual void addPhotoLineMusicItem(const QString &path, float audioLength, float startTime, float endTime)
    {
        (void)path, (void)audioLength, (void)startTime, (void)endTime;
    }
};
