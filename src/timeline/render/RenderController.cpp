/*
 * Loads five template libraries from subfolders of one resource folder and builds renderers from
 * request dictionaries. In a request, the type string picks the library, the name picks the item,
 * and width and height size the renderer. A factory answers null when the template or the
 * composition it needs is missing, or when the renderer refuses the size. Motion differs: its
 * renderer takes no composition, and a subtitle request needs no template at all. The libraries
 * are filled by the constructors and only read afterwards.
 */
#include "timeline/render/RenderController.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>

#if __has_include("timeline/render/MotionRenderer.h")
#include "timeline/render/MotionRenderer.h"
// Set only when the header is found at build time. Without it motionRenderWithInformation still
// compiles and answers null.
#define KORVANE_HAVE_MOTION_RENDERER 1
#endif

namespace {

// A missing or non-numeric value becomes 0. The composition renderers refuse such a size and give
// null, whereas the motion renderer takes it as it is.
QSizeF requestedSize(const RenderInfoDic &info)
{
    return QSizeF(info.value(TemplateKeys::RenderingWidth).toDouble(),
                  info.value(TemplateKeys::RenderingHeight).toDouble());
}

} // namespace

RenderController::RenderController() { load(kv::resourceDir()); }

RenderController::RenderController(const QString &resourcePath) { load(resourcePath); }

std::shared_ptr<RenderController> RenderController::create() { return std::make_shared<RenderController>(); }

std::shared_ptr<RenderController> RenderController::withResourcePath(const QString &resourcePath)
{
    return std::make_shared<RenderController>(resourcePath);
}

void RenderController::load(const QString &resourcePath)
{
    const QDir resources(resourcePath);
    // The lambda captures by reference, which is fine because it is only called within this
    // method. The test for an empty path matters since QDir takes an empty path as the current
    // directory, and templates would then be looked for there.
    const auto library = [&](int type) {
        // An empty resource path finds no folder: every library is then empty.
        const QString folder = resourcePath.isEmpty() ? QString() : resources.filePath(quartzTypeFolder(type));
        return QuartzController::initWithQuartzDicrotyPathAndType(folder, type);
    };
    oSlideshowQuartzController_ = library(QuartzType_Slideshow);
    oMotionQuartzController_ = library(QuartzType_Motion);
    oSubtitleQuartzController_ = library(QuartzType_Subtitle);
    oTransitionQuartzController_ = library(QuartzType_Transition);
    oTextQuartzController_ = library(QuartzType_Text);
}

std::shared_ptr<QuartzController> RenderController::quartzControllerOfType(int type) const
{
    switch (type) {
    case QuartzType_Slideshow: return oSlideshowQuartzController_;
    case QuartzType_Motion: return oMotionQuartzController_;
    case QuartzType_Subtitle: return oSubtitleQuartzController_;
    case QuartzType_Transition: return oTransitionQuartzController_;
    case QuartzType_Text: return oTextQuartzController_;
    // A type without a library gives null, so callers test the pointer before using it.
    default: return nullptr;
    }
}

// The common first step of the factories. A missing "QuartzName" becomes an empty string, which
// matches nothing because the loader skips templates with an empty name. The "Custom.qtz" rule of
// getQuartzItemByName applies here too.
std::shared_ptr<QuartzItem> RenderController::quartzItemWithInformation(const QVariantMap &info) const
{
    const int type = quartzTypeFromString(info.value(TemplateKeys::QuartzType).toString());
    const std::shared_ptr<QuartzController> library = quartzControllerOfType(type);
    if (!library)
        return nullptr;
    return library->getQuartzItemByName(info.value(TemplateKeys::QuartzName).toString());
}

namespace {

// The item's type; a missing item counts as type 0.
int typeOf(const std::shared_ptr<QuartzItem> &item) { return item ? item->enumQuartzType() : QuartzType_Slideshow; }

} // namespace

// The one factory that does not look at the item's type: a template of any library will do as long
// as its main composition was loaded.
std::shared_ptr<QuorvinRenderer> RenderController::renderWithInformation(const RenderInfoDic &info) const
{
    const std::shared_ptr<QuartzItem> item = quartzItemWithInformation(info);
    if (!item || !item->oComposition())
        return nullptr;
    return QuorvinRenderer::initOffScreenWithSize(requestedSize(info), QuorvinRenderer::kGenericRGBColorSpace,
                                                  item->oComposition());
}

std::shared_ptr<SlideshowRenderer> RenderController::slideshowRendererWithInformation(const RenderInfoDic &info) const
{
    const std::shared_ptr<QuartzItem> item = quartzItemWithInformation(info);
    // The type test alone would not catch a missing item, because typeOf counts it as a slideshow.
    // The null test must therefore stand before the item is used.
    if (typeOf(item) != QuartzType_Slideshow || !item || !item->oComposition())
        return nullptr;
    return SlideshowRenderer::initOffScreenWithSize(requestedSize(info), QuorvinRenderer::kGenericRGBColorSpace,
                                                    item->oComposition());
}

// Works on the index composition instead of the main one. Null therefore also means that the
// template names no index composition or that it could not be loaded.
std::shared_ptr<QuorvinRenderer> RenderController::indexsRenderWithInformation(const RenderInfoDic &info) const
{
    const std::shared_ptr<QuartzItem> item = quartzItemWithInformation(info);
    if (typeOf(item) != QuartzType_Slideshow || !item || !item->oCompositionIndexs())
        return nullptr;
    return QuorvinRenderer::initOffScreenWithSize(requestedSize(info), QuorvinRenderer::kGenericRGBColorSpace,
                                                  item->oCompositionIndexs());
}

std::shared_ptr<MotionRenderer> RenderController::motionRenderWithInformation(const RenderInfoDic &info) const
{
    // A text card asks as a subtitle. Its motion lives wholly in its own records: the card's
    // presets ("UpToDown", "DownToUp") have no template file and a card may carry a motion
    // template, so a card's request needs no template of its own. A photo's motion template
    // must exist.
    const int type = quartzTypeFromString(info.value(TemplateKeys::QuartzType).toString());
    if (type == QuartzType_Motion) {
        const std::shared_ptr<QuartzItem> item = quartzItemWithInformation(info);
        // Only the template's existence and type count. Its composition may be null, since the
        // motion renderer computes its frames without one.
        if (!item || item->enumQuartzType() != QuartzType_Motion)
            return nullptr;
    } else if (type != QuartzType_Subtitle) {
        return nullptr;
    }
#ifdef KORVANE_HAVE_MOTION_RENDERER
    auto renderer = std::make_shared<MotionRenderer>();
    // The size is passed on without a check or truncation, so 1280.9 stays 1280.9 here, while a
    // composition renderer would draw 1280.
    renderer->setSzDisplaySize(requestedSize(info));
    return renderer;
#else
    return nullptr;
#endif
}

std::shared_ptr<TransitionRenderer> RenderController::transitionRenderWithInformation(const RenderInfoDic &info) const
{
    const std::shared_ptr<QuartzItem> item = quartzItemWithInformation(info);
    // No separate null test is needed: typeOf gives a missing item the slideshow type, so the
    // first condition already returns before item is dereferenced. Keep the order of the two
    // conditions.
    if (typeOf(item) != QuartzType_Transition || !item->oComposition())
        return nullptr;
    return TransitionRenderer::initOffScreenWithSize(requestedSize(info), QuorvinRenderer::kGenericRGBColorSpace,
                                                     item->oComposition());
}

std::shared_ptr<TextRenderer> RenderController::textRenderWithInformation(const RenderInfoDic &info) const
{
    const std::shared_ptr<QuartzItem> item = quartzItemWithInformation(info);
    // Relies on typeOf in the same way as the transition factory: a missing item fails the type
    // test first.
    if (typeOf(item) != QuartzType_Text || !item->oComposition())
        return nullptr;
    return TextRenderer::initOffScreenWithSize(requestedSize(info), QuorvinRenderer::kGenericRGBColorSpace,
                                               item->oComposition());
}

// A null image means either that no template matches or that its thumbnail could not be loaded;
// the caller cannot tell which.
QImage RenderController::thumbnailWithInformation(const QVariantMap &info) const
{
    const std::shared_ptr<QuartzItem> item = quartzItemWithInformation(info);
    return item ? item->imgThumbnailImage() : QImage();
}

// Counts templates whose composition failed to load as well, so the indexes 0 to count - 1 match
// those of informationOfQuartzTypeAtIndex.
int RenderController::countOfQuartzsForType(int type) const
{
    const std::shared_ptr<QuartzController> library = quartzControllerOfType(type);
    return library ? int(library->mtAryQuartzItems().size()) : 0;
}

// Gives a copy of the list, so changing it leaves the library alone; the items themselves are
// shared.
QList<std::shared_ptr<QuartzItem>> RenderController::quartzItemsOfQuartzType(int type) const
{
    const std::shared_ptr<QuartzController> library = quartzControllerOfType(type);
    return library ? library->mtAryQuartzItems() : QList<std::shared_ptr<QuartzItem>>();
}

TemplateDicInfo RenderController::informationOfQuartzTypeAtIndex(int type, unsigned index) const
{
    const QList<std::shared_ptr<QuartzItem>> items = quartzItemsOfQuartzType(type);
    // Also covers an unknown type, whose list is empty. With a 64-bit qsizetype, a -1 passed by a
    // caller arrives as 4294967295 and is out of range like any other large index.
    if (qsizetype(index) >= items.size())
        return TemplateDicInfo();
    return items.at(qsizetype(index))->dicInformation();
}

// Compares names exactly and without the "Custom.qtz" rule, so that name finds only a template
// really called so. The first of several equal names wins, and the optional tells "not found"
// apart from an empty dictionary.
std::optional<TemplateDicInfo> RenderController::informationOfQuartzTypeQuartzName(int type, const QString &name) const
{
    const QList<std::shared_ptr<QuartzItem>> items = quartzItemsOfQuartzType(type);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i)->strQuartzName() == name)
            return informationOfQuartzTypeAtIndex(type, unsigned(i));
    return std::nullopt;
}
