/*
 * Fills the constant fields of a template once, at construction: the two composition pointers are
 * moved in, everything else is copied, and null compositions or images are kept as they come.
 */
#include "timeline/render/QuartzItem.h"

QuartzItem::QuartzItem(int enumQuartzType, std::shared_ptr<const kv::Composition> oComposition,
                       std::shared_ptr<const kv::Composition> oCompositionIndexs, const QString &strQuartzName,
                       const QImage &imgThumbnailImage, double dBestDuration, const TemplateDicInfo &dicInformation)
    : enumQuartzType_(enumQuartzType),
      oComposition_(std::move(oComposition)),
      oCompositionIndexs_(std::move(oCompositionIndexs)),
      strQuartzName_(strQuartzName),
      imgThumbnailImage_(imgThumbnailImage),
      dBestDuration_(dBestDuration),
      dicInformation_(dicInformation)
{
}
