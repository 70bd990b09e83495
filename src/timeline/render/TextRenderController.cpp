/*
 * Keeps one title together with the renderer made for it, and turns seconds inside the title into
 * the progress value the renderer expects.
 */
#include "timeline/render/TextRenderController.h"

#include "timeline/render/RenderController.h"

void TextRenderController::setupWith(const std::shared_ptr<TextLineItem> &item, const QSizeF &size, int type)
{
    Q_UNUSED(type);
    szDisplaySize_ = size;
    oTextLineItem_ = item;
    // Dropped before the early return, so a set-up without an item cannot leave the previous
    // title's renderer behind.
    oTextRenderer_.reset();
    if (!item || !oRenderController_)
        return;
    RenderInfoDic info = item->textRenderInfoDic();
    info.insert(TemplateKeys::RenderingWidth, size.width());
    info.insert(TemplateKeys::RenderingHeight, size.height());
    oTextRenderer_ = oRenderController_->textRenderWithInformation(info);
    if (oTextRenderer_)
        oTextRenderer_->setupWith(item, enumRenderType_);
}

kv::Picture TextRenderController::snapshotImageAtTime(double time)
{
    if (!oTextLineItem_ || !oTextRenderer_)
        return kv::Picture();
    // Read from the shared item at each snapshot, so the divisor follows the record: 2 s into an 8
    // s title gives 0.25.
    const double duration = oTextLineItem_->rendertDuration();
    // A title always has a positive length on the timeline; a zero one shows its start.
    const double progress = duration > 0 ? time / duration : 0.0;
    return oTextRenderer_->snapshotCIImageAtTime(progress);
}

void TextRenderController::clear()
{
    oTextLineItem_.reset();
    oTextRenderer_.reset();
}
