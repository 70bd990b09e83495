// The timeline's time axis past the photo track's end, for the owner's answers to the music,
// voice-over and text tracks (EditorTrackDelegate) and to the ruler. The photo track's own
// axis stops at its last slot (an x further right is its total duration); the other tracks'
// clips may lie past that end and must keep their length, so there the axis goes on at the
// photo track's mean scale (its pixels over its seconds), or, with no photos, from
// kEmptyTrackOrigin (where the first slot would stand, the resting play-head's x: time 0
// there) at kFallbackPixelsPerSecond times the zoom.
//
// Use: the owner asks the photo track for points inside it and passes its answer through
// these functions (the main window and the export driver's timeline both do).
#pragma once

namespace TimelineAxisExtension {

constexpr float kFallbackPixelsPerSecond = 50.0f;
constexpr float kEmptyTrackOrigin = 4.0f;

// Pixels per second past the photo track: `photoLength` pixels over `photoDuration` seconds,
// or the fallback times the zoom (a zoom of 0 or less counts as 1).
float scaleBeyond(float photoLength, float photoDuration, float zoom);
// `photoTime`: the photo track's answer for x; `photoLength`: its right edge in pixels;
// `photoDuration`: its total duration in seconds.
float timeForPixel(float x, float photoTime, float photoLength, float photoDuration, float zoom);
// `photoPixel`: the photo track's answer for t.
float pixelForTime(float t, float photoPixel, float photoLength, float photoDuration, float zoom);

} // namespace TimelineAxisExtension
