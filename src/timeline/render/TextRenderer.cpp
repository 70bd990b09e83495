/*
 * Fills a title template's inputs from a text-track item and renders frames from them.
 * titleInputsOf() turns the item into plain values, which both setupWith() and titleLayoutOf()
 * use, so the movie and the editor's label start from the same numbers. The inputs stay in the
 * renderer between frames: setupWith() comes before snapshotCIImageAtTime() and again after an
 * edit to the item, while the progress is passed with each frame.
 */
#include "timeline/render/TextRenderer.h"

#include "platform/picture/TextRaster.h"

#include <cmath>

namespace {

const QString kTime = QStringLiteral("Time");
const QString kContent = QStringLiteral("Content");
const QString kFontName = QStringLiteral("FontName");
const QString kFontSize = QStringLiteral("FontSize");
const QString kFontColor = QStringLiteral("FontColor");
const QString kMoveIn = QStringLiteral("MoveIn");
const QString kMoveOut = QStringLiteral("MoveOut");
const QString kX = QStringLiteral("X");
const QString kY = QStringLiteral("Y");

} // namespace

TextRenderer::TextRenderer(Passkey key, const QSize &pixelSize, const std::shared_ptr<const kv::Composition> &composition)
    : QuorvinRenderer(key, pixelSize, composition)
{
    setBBeSharpen(false);
}

std::shared_ptr<TextRenderer> TextRenderer::initOffScreenWithSize(
    const QSizeF &size, const QString &colorSpace, const std::shared_ptr<const kv::Composition> &composition)
{
    Q_UNUSED(colorSpace);
    return create<TextRenderer>(size, composition);
}

void TextRenderer::clear()
{
    // An invalid QVariant puts an input back to its default. Keys the template does not have are
    // skipped.
    for (const QString &key : {kTime, kContent, kFontName, kFontSize, kFontColor, kMoveIn, kMoveOut, kX, kY})
        if (hasInputKey(key))
            setValueForInputKey(QVariant(), key);
}

// With a duration of 10, a move-in of 2 and a move-out of 3 give 0.2 and 0.7. With 6 and 7 they
// overlap: 0.6 and 0.3, so move-out is raised to 0.6 and the phases meet. Negative move durations
// count as 0, and one value that is not finite gives 0 and 1.
void TextRenderer::moveRatios(double moveInDuration, double moveOutDuration, double duration, double *moveIn,
                              double *moveOut)
{
    double in = 0, out = 1;
    if (std::isfinite(duration) && duration > 0 && std::isfinite(moveInDuration) && std::isfinite(moveOutDuration)) {
        in = std::max(0.0, moveInDuration) / duration;
        if (in > 1)
            in = 1;
        out = 1 - std::max(0.0, moveOutDuration) / duration;
        if (in > out)
            out = in;
    }
    *moveIn = in;
    *moveOut = out;
}

TextRenderer::TitleInputs TextRenderer::titleInputsOf(const TextLineItem &item)
{
    TitleInputs t;
    const std::shared_ptr<TextItem> text = item.oTextItem();
    // One snapshot supplies all four text values, so they belong together. An item without text
    // gets the defaults of TextValues.
    const TextValues words = text ? text->snapshot() : TextValues();
    t.content = words.strContent;
    t.fontName = words.strFontName;
    t.fontSize = words.dFontSize;
    t.fontColor = words.clFontColor;
    const std::shared_ptr<TemplateItem> timing = item.oTemplateItem();
    const TemplateValues v = timing ? timing->snapshot() : TemplateValues();
    moveRatios(v.dMoveInDuration, v.dMoveOutDuration, v.dDuration, &t.moveIn, &t.moveOut);
    // The position is passed on as it stands, even when it is not finite; setupWith() and
    // titleLayoutOf() each put 0.5 in its place.
    t.x = item.dPositionX();
    t.y = item.dPositionY();
    return t;
}

void TextRenderer::setupWith(const std::shared_ptr<TextLineItem> &item, int type)
{
    Q_UNUSED(type);
    if (!item)
        return;
    const TitleInputs t = titleInputsOf(*item);
    const auto set = [this](const QString &key, const QVariant &value) {
        // A template may lack some of these inputs, so each is checked before it is set.
        if (hasInputKey(key))
            setValueForInputKey(value, key);
    };
    set(kContent, t.content);
    set(kFontName, t.fontName);
    set(kFontSize, t.fontSize);
    set(kFontColor, t.fontColor.isValid() ? QVariant(t.fontColor) : QVariant());
    set(kMoveIn, t.moveIn);
    set(kMoveOut, t.moveOut);
    set(kX, std::isfinite(t.x) ? t.x : 0.5);
    set(kY, std::isfinite(t.y) ? t.y : 0.5);
}

kv::Picture TextRenderer::snapshotCIImageAtTime(double time)
{
    return snapshotFrame(time, false);
}

kv::TitleLayout TextRenderer::titleLayoutOf(const TextLineItem &item, const QSizeF &frameSize, kv::TitleFit fit)
{
    const TitleInputs t = titleInputsOf(item);
    return kv::layoutTitle(t.content, kv::fontWithName(t.fontName, t.fontSize), t.fontSize, frameSize,
                           std::isfinite(t.x) ? t.x : 0.5, std::isfinite(t.y) ? t.y : 0.5, fit);
}

namespace {

// Searches depth first in layer order, testing a layer before its children. A text layer without
// titlePlacement does not count, but its children are still searched.
const kv::CompositionLayer *firstTitleLayer(const std::vector<kv::CompositionLayer> &layers)
{
    for (const kv::CompositionLayer &l : layers) {
        if (l.type == kv::CompositionLayer::Type::Text && l.titlePlacement)
            return &l;
        if (const kv::CompositionLayer *inner = firstTitleLayer(l.children))
            return inner;
    }
    return nullptr;
}

} // namespace

kv::TitleFit TextRenderer::titleFit() const
{
    const auto &c = composition();
    const kv::CompositionLayer *title = c ? firstTitleLayer(c->layers()) : nullptr;
    return title && title->titleWrap ? kv::TitleFit::Wrap : kv::TitleFit::Shrink;
}
