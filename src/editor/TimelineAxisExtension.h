// The timeline's time axis past the photo track's end, for the owner's answers to the music,
// voice-over and text tracks (EditorTrackDelegate). The photo track's own axis stops at its
// last slot (an x further right is its total duration); the other tracks' clips may lie past
// that end and must keep their length, so there the axis goes on at the scale of a still image
// (one 70 px cell per 3 s at zoom 1, times the zoom).
//
// Use: the owner asks the photo track first and passes its answer through these functions.
#pragma once

namespace TimelineAxisExtension {

constexpr float kPixelsPerSecond = 70.0f / 3.0f;

// `photoTime`: the photo track's answer for x; `photoLength`: its right edge in pixels;
// `photoDuration`: its total duration in seconds.
float timeForPixel(float x, float photoTime, float photoLength, float photoDuration, float zoom);
// `photoPixel`: the photo track's answer for t.
float pixelForTime(float t, float photoPixel, float photoLength, float photoDuration, float zoom);

} // namespace TimelineAxisExtension
