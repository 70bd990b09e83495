// The mouse rules shared by the clips of the music, voice-over and text tracks, as plain
// geometry: which part of a clip a press grabs, how an edge drag resizes the clip against its
// neighbours, and how a group move is held between the unchosen neighbours and when pushing
// into one turns into a drag and drop. Frames are y-up rectangles in the track's coordinates;
// dx is always counted from the press, so repeated drag events do not add up.
#pragma once

#include <QPointF>
#include <QRectF>

namespace TrackClipGesture {

enum class Zone { LeftEdge, RightEdge, Move };

// Width of each edge zone.
constexpr float kEdgeZone = 7;
// How far a group must be pushed into a neighbour to become a drag and drop.
constexpr float kDragOutDistance = 20;

// The zone of a press at `point` in the clip's own coordinates: the middle (7 .. width - 7)
// moves, the rightmost 7 px resize the right edge, the rest the left edge.
Zone zoneAt(const QPointF &point, const QSizeF &clipSize);

// Left edge dragged by dx: the right edge stays, the clip keeps at least `minWidth`, and the
// left edge stops at `preEdge` (the right edge of the clip before, 0 for the first).
QRectF resizeLeft(const QRectF &start, float dx, float preEdge, float minWidth);

// Right edge dragged by dx: at least `minWidth`, and when `nextEdge` > 0 (the x of the clip
// after) the right edge stops there, even below the minimum.
QRectF resizeRight(const QRectF &start, float dx, float nextEdge, float minWidth);

struct MoveStep {
    float offset = 0;    // how far to move every chosen clip from its frame at the press
    bool dragOut = false; // pushed 20 px or more into a neighbour: start a drag and drop
};

// The chosen group (spanning `group` at the press) moved by dx, held between `preLimit` (the
// right edge of the clip before the group; 0 when there is none) and `nextLimit` (the x of
// the clip after it; below 0 or 0 when there is none). Pushing left into the track start
// (a limit below 1) never starts a drag.
MoveStep move(const QRectF &group, float dx, float preLimit, float nextLimit);

} // namespace TrackClipGesture
