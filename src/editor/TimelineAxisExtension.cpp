#include "editor/TimelineAxisExtension.h"

namespace TimelineAxisExtension {

float scaleBeyond(float photoLength, float photoDuration, float zoom)
{
    if (photoLength > 0 && photoDuration > 0)
        return photoLength / photoDuration;
    // A zoom of 0 or less would stop the axis; the control never goes below 0.4.
    return kFallbackPixelsPerSecond * (zoom > 0 ? zoom : 1.0f);
}

namespace {
// Where the axis goes on: the photo track's right end, or where its first slot would stand.
float origin(float photoLength)
{
    return photoLength > 0 ? photoLength : kEmptyTrackOrigin;
}
} // namespace

float timeForPixel(float x, float photoTime, float photoLength, float photoDuration, float zoom)
{
    if (x <= photoLength && photoLength > 0)
        return photoTime;
    return photoDuration + (x - origin(photoLength)) / scaleBeyond(photoLength, photoDuration, zoom);
}

float pixelForTime(float t, float photoPixel, float photoLength, float photoDuration, float zoom)
{
    if (t <= photoDuration && photoDuration > 0)
        return photoPixel;
    return origin(photoLength) + (t - photoDuration) * scaleBeyond(photoLength, photoDuration, zoom);
}

} // namespace TimelineAxisExtension
