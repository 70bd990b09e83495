// Sample pictures of the template browser, drawn from simple shapes (no outside material):
// "Preview0.jpg" ... for slideshow previews, "MotionImage.png" for motions and
// "TransitionImageA.png" / "TransitionImageB.png" for transitions.
#pragma once

#include <QImage>
#include <QString>

namespace gallery {

// Number of slideshow sample scenes ("Preview0.jpg" to "Preview<n-1>.jpg").
constexpr int kPreviewSceneCount = 8;

// Scene `index` (0 .. kPreviewSceneCount - 1) of the slideshow samples at the given size (4:3).
QImage previewScene(int index, int width, int height);
QImage motionScene(int width, int height);
QImage transitionSceneA(int width, int height);
QImage transitionSceneB(int width, int height);

// Writes every sample picture into `folder`; false (with a message on stderr) on failure.
bool writeSamplePictures(const QString &folder);

} // namespace gallery
