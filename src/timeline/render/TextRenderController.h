// The picture of one title of the text track at a time inside the title. The controller
// shares its title record, so the main thread may edit or delete the title while a frame
// renders; its owner serialises set-ups and snapshots.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/render/TextRenderer.h"

#include <QSizeF>

#include <memory>

class RenderController;

class TextRenderController
{
public:
    TextRenderController() = default;

    // Makes the title renderer for the item at the output size. The render type is not used
    // (titles always render from their own inputs).
    void setupWith(const std::shared_ptr<TextLineItem> &item, const QSizeF &size, int type);
    // The title at `time` seconds from its start (template progress time / duration); null
    // without an item or renderer.
    kv::Picture snapshotImageAtTime(double time);
    // Forgets the item and its renderer.
    void clear();

    QSizeF szDisplaySize() const { return szDisplaySize_; }
    int enumRenderType() const { return enumRenderType_; }
    const std::shared_ptr<RenderController> &oRenderController() const { return oRenderController_; }
    void setORenderController(const std::shared_ptr<RenderController> &controller) { oRenderController_ = controller; }
    const std::shared_ptr<TextLineItem> &oTextLineItem() const { return oTextLineItem_; }
    const std::shared_ptr<TextRenderer> &oTextRenderer() const { return oTextRenderer_; }

private:
    QSizeF szDisplaySize_;
    int enumRenderType_ = 0;
    std::shared_ptr<RenderController> oRenderController_;
    std::shared_ptr<TextLineItem> oTextLineItem_;
    std::shared_ptr<TextRenderer> oTextRenderer_;
};
