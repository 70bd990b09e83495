// TextRenderer: a title (text) template. "Time" is the progress through the title from 0 to
// 1; the title's words, font, colour, move-in and move-out fractions and position are set from
// a text-track item. Frames are not sharpened (sharpening would fringe the letters).
//
// Where a title stands is one rule shared with the title placement editor (kv::layoutTitle,
// platform/composition/TitleLayout.h: a point is width / kv::kTitleReferenceWidth pixels, the
// title area is inset by kv::kTitleMarginPoints, a title too large for it is wrapped or made
// smaller). The editor lays its label out with titleLayoutOf() at its view's size and the
// template's titleFit(), so the label is where and how large the movie shows the title.
#pragma once

#include "platform/composition/TitleLayout.h"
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

    // Where and how large the item's title is drawn in a frame (or editor view) of
    // `frameSize` pixels: its text, font and size fitted by `fit`, placed at its position.
    static kv::TitleLayout titleLayoutOf(const TextLineItem &item, const QSizeF &frameSize,
                                         kv::TitleFit fit = kv::TitleFit::Shrink);
    // How this renderer's template fits a title too large for its area (its first title
    // text layer's "fit"; Shrink when it has none).
    kv::TitleFit titleFit() const;
};
