// QuartzItem: one template of the template library, loaded once and never changed afterwards
// (so it is read from any thread without a lock).
#pragma once

#include "platform/composition/Composition.h"
#include "timeline/model/TemplateDicInfo.h"

#include <QImage>
#include <QString>

#include <memory>

class QuartzItem
{
public:
    QuartzItem(int enumQuartzType, std::shared_ptr<const kv::Composition> oComposition,
               std::shared_ptr<const kv::Composition> oCompositionIndexs, const QString &strQuartzName,
               const QImage &imgThumbnailImage, double dBestDuration, const TemplateDicInfo &dicInformation);

    // The type of the folder the template was loaded from (not the property list's "QuartzType").
    int enumQuartzType() const { return enumQuartzType_; }
    // The main composition; null when it could not be loaded.
    const std::shared_ptr<const kv::Composition> &oComposition() const { return oComposition_; }
    // The index composition of a slideshow template; null when there is none.
    const std::shared_ptr<const kv::Composition> &oCompositionIndexs() const { return oCompositionIndexs_; }
    // "QuartzName": the main composition's file name, the template's name in every lookup.
    const QString &strQuartzName() const { return strQuartzName_; }
    // The thumbnail; a null image when it could not be loaded.
    const QImage &imgThumbnailImage() const { return imgThumbnailImage_; }
    // "BestDuration" in seconds; 0 when absent.
    double dBestDuration() const { return dBestDuration_; }
    // The whole property list.
    const TemplateDicInfo &dicInformation() const { return dicInformation_; }

private:
    const int enumQuartzType_;
    const std::shared_ptr<const kv::Composition> oComposition_;
    const std::shared_ptr<const kv::Composition> oCompositionIndexs_;
    const QString strQuartzName_;
    const QImage imgThumbnailImage_;
    const double dBestDuration_;
    const TemplateDicInfo dicInformation_;
};
