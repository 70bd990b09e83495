// TextRenderer: a title (text) template. "Time" is the progress through the title from 0 to
// 1; the title's words, font, colour, move-in and move-out fractions and position are set from
// a text-track item. Frames are not sharpened (sharpening would fringe the letters).
#pragma once

#include "timeline/model/TextLineItem.h"
#include "timeline/render/QuorvinRenderer.h"

#include <QColor>

class TextRenderer : public QuorvinRenderer
{
public:
    // Title inputs worked out from an item.
    struct TitleInputs {
        QString content;
        QString fontName;
        double fontSize = 0;
        QColor fontColor;
        double moveIn = 0;  // fraction of the title's time at which the move-in ends
        double moveOut = 1; // fraction at which the move-out begins, never below moveIn
        double x = 0.5, y = 0.5;
    };

    TextRenderer(Passkey, const QSize &pixelSize, const std::shared_ptr<const kv::Composition> &composition);
    // As QuorvinRenderer::initOffScreenWithSize, for a title renderer (bBeSharpen NO).
    static std::shared_ptr<TextRenderer> initOffScreenWithSize(
        const QSizeF &size, const QString &colorSpace,
        const std::shared_ptr<const kv::Composition> &composition);

    // Sets "Time", "Content", "FontName", "FontSize", "FontColor", "MoveIn", "MoveOut", "X"
    // and "Y" back to their defaults.
    void clear();
    // Sets the title's inputs from the item (the render type is not used). A null item sets
    // nothing.
    void setupWith(const std::shared_ptr<TextLineItem> &item, int type);
    // The frame at progress `time`, not sharpened; null when nothing could be rendered.
    kv::Picture snapshotCIImageAtTime(double time);

    // move-in = move-in duration / duration, at most 1; move-out = 1 - move-out duration /
    // duration, raised to move-in when below it. A duration that is not positive gives no
    // movement phases (move-in 0, move-out 1).
    static void moveRatios(double moveInDuration, double moveOutDuration, double duration,
                           double *moveIn, double *moveOut);
    static TitleInputs titleInputsOf(const TextLineItem &item);
};
