// What the music, voice-over and text tracks ask of their owner, the main window controller:
// the timeline's time axis, the play-head, the photo track's length, the selection kind, the
// item editor and the change notice. The owner implements it; a track without an owner (the
// hidden clip-sound track) answers every question with these defaults, so it converts every
// time and pixel to 0 and reports nothing.
//
// The time axis is the photo track's, and it must go on past the last slot: an x right of the
// photo track maps to the total duration plus the distance at the current scale, and a time
// past the end maps to the right edge plus that distance. Clips that lie past the photo
// track's end then keep their length through every layout and zoom (an axis that stopped at
// the end would give them start = end).
//
// Main thread only.
#pragma once

#include <QStringList>

class EditorTrackDelegate {
public:
    virtual ~EditorTrackDelegate() = default;

    // Time axis: timeline x (pixels) to seconds and back.
    virtual float getTimeForScalePixel(float /*x*/) { return 0; }
    virtual float getScalePixelForTime(float /*seconds*/) { return 0; }
    // The play-head's timeline x.
    virtual float getCurrentPointx() { return 0; }
    // The photo track's length in pixels (right edge of its last slot).
    virtual float allSlideshowLength() { return 0; }
    // A track's clips moved or resized: the owner widens the timeline to the longest track.
    virtual void flushTimeLineBackViewSize() {}
    // The selection kind of the track that reports (3 one title, 4 one audio clip, -1 else).
    virtual void chooseItemType(int /*type*/) {}
    // Whether an item editor is open; open or close it for the selection; delete the selection.
    virtual bool isEditing() { return false; }
    virtual void editISelectItem() {}
    virtual void deleteSelectItem() {}
    // The project changed (the owner debounces it).
    virtual void changeTheProject() {}
    // Files dropped on a sound track hold no sound that can be played (the drop itself is over).
    virtual void audioDidNotLoad(const QStringList & /*paths*/) {}
};
