#include "editor/TimelineAxisExtension.h"

namespace TimelineAxisExtension {

namespace {
float scale(float zoom)
{
    // A zoom of 0 or less would stop the axis; the control never goes below 0.4.
    return kPixelsPerSecond * (zoom > 0 ? zoom : 1.0f);
}
} // namespace

float timeForPixel(float x, float photoTime, float photoLength, float photoDuration, float zoom)
{
    if (x <= photoLength)
        return photoTime;
    return photoDuration + (x - photoLength) / scale(zoom);
}

float pixelForTime(float t, float photoPixel, float photoLength, float photoDuration, float zoom)
{
    if (t <= photoDuration)
        return photoPixel;
    return photoLength + (t - photoDuration) * scale(zoom);
}

} // namespace TimelineAxisExtension
