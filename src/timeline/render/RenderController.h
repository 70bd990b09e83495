// RenderController: the template library (slideshows, motions, subtitles, transitions, titles)
// and the factory of the renderers that play them. Created once at start-up and published as
// g_renderController; read-only after loading, so lookups and factories may be called from
// any thread without a lock. Renderers handed out belong to the caller.
//
// A RenderInfoDic names the template by "QuartzType" (the type string) and "QuartzName" and
// gives the frame size in "RenderingWidth" and "RenderingHeight" (pixels, doubles).
#pragma once

#include "timeline/model/TemplateDicInfo.h"
#include "timeline/render/QuartzController.h"
#include "timeline/render/QuartzItem.h"
#include "timeline/render/QuorvinRenderer.h"
#include "timeline/render/SlideshowRenderer.h"
#include "timeline/render/TextRenderer.h"
#include "timeline/render/TransitionRenderer.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The motion renderer computes its frames itself (no composition). RenderController makes it
// with its default constructor and gives it the frame size with setSzDisplaySize(QSizeF).
class MotionRenderer;

class RenderController
{
public:
    // init: loads the five libraries from the resource folder (kv::resourceDir()).
    RenderController();
    // Loads the libraries from `resourcePath` + "Template/Slideshows" (type 0), "Template/Motions"
    // (1), "Template/Subtitles" (2), "Template/Transitions" (3), "Template/Texts" (4).
    explicit RenderController(const QString &resourcePath);
    static std::shared_ptr<RenderController> create(); // from the resource folder
    static std::shared_ptr<RenderController> withResourcePath(const QString &resourcePath);

    // --- renderer factories -------------------------------------------------------------------
    // Each resolves the template ("QuartzType" + "QuartzName"), checks its type and makes a
    // renderer of "RenderingWidth" x "RenderingHeight". nullptr for a template not found, of
    // another type, without the composition needed, or a refused size ("Invilidate Size").

    // Any type, the main composition (the template browser's live previews).
    std::shared_ptr<QuorvinRenderer> renderWithInformation(const RenderInfoDic &info) const;
    // Slideshow (type 0), main composition.
    std::shared_ptr<SlideshowRenderer> slideshowRendererWithInformation(const RenderInfoDic &info) const;
    // Slideshow (type 0), index composition.
    std::shared_ptr<QuorvinRenderer> indexsRenderWithInformation(const RenderInfoDic &info) const;
    // Motion (type 1) or a text card's motion (type 2, any name): a MotionRenderer of the size
    // (no composition).
    std::shared_ptr<MotionRenderer> motionRenderWithInformation(const RenderInfoDic &info) const;
    // Transition (type 3).
    std::shared_ptr<TransitionRenderer> transitionRenderWithInformation(const RenderInfoDic &info) const;
    // Text (type 4).
    std::shared_ptr<TextRenderer> textRenderWithInformation(const RenderInfoDic &info) const;

    // --- lookups ------------------------------------------------------------------------------
    // The thumbnail of the template named by "QuartzType" and "QuartzName"; a null image when none.
    QImage thumbnailWithInformation(const QVariantMap &info) const;
    int countOfQuartzsForType(int type) const;
    // The library's items in library order (empty for an unknown type).
    QList<std::shared_ptr<QuartzItem>> quartzItemsOfQuartzType(int type) const;
    // A copy of the information at `index`; an empty dictionary past the end.
    TemplateDicInfo informationOfQuartzTypeAtIndex(int type, unsigned index) const;
    // The information of the first template of that type named `name` (no "Custom.qtz" rule);
    // nullopt when none has it.
    std::optional<TemplateDicInfo> informationOfQuartzTypeQuartzName(int type, const QString &name) const;

    const std::shared_ptr<QuartzController> &oSlideshowQuartzController() const { return oSlideshowQuartzController_; }
    const std::shared_ptr<QuartzController> &oMotionQuartzController() const { return oMotionQuartzController_; }
    const std::shared_ptr<QuartzController> &oSubtitleQuartzController() const { return oSubtitleQuartzController_; }
    const std::shared_ptr<QuartzController> &oTextQuartzController() const { return oTextQuartzController_; }
    const std::shared_ptr<QuartzController> &oTransitionQuartzController() const { return oTransitionQuartzController_; }

    // The item named by the dictionary's "QuartzType" and "QuartzName"; null when none (also
    // for "QuartzType_Indexs" or no type).
    std::shared_ptr<QuartzItem> quartzItemWithInformation(const QVariantMap &info) const;
    // The library of type 0 to 4; null for any other value.
    std::shared_ptr<QuartzController> quartzControllerOfType(int type) const;

private:
    void load(const QString &resourcePath);

    std::shared_ptr<QuartzController> oSlideshowQuartzController_;
    std::shared_ptr<QuartzController> oMotionQuartzController_;
    std::shared_ptr<QuartzController> oSubtitleQuartzController_;
    std::shared_ptr<QuartzController> oTextQuartzController_;
    std::shared_ptr<QuartzController> oTransitionQuartzController_;
};
