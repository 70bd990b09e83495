// kv::Filter: named picture filters with parameters (the stand-in for Core Image filters).
//
// A filter is made by name (Filter::withName), given parameters by key with setValue(), and
// asked for outputImage(), a lazy Picture. Filters are mutable objects: share templates only
// through copy(), which copies every parameter (pictures are shared, being immutable).
// New filter kinds register a constructor under a name (registerFilterName); withName() then
// makes them like the built-in ones.
//
// Parameter values are QVariants holding: numbers (float or double), kv::Color, kv::Vector,
// kv::Picture, QTransform, QRectF. Unknown keys are stored but ignored by the built-in kinds.
//
// Built-in names and their parameters (defaults in brackets):
//   "CIColorControls"      inputSaturation [1], inputBrightness [0], inputContrast [1]
//   "CIHueAdjust"          inputAngle [0] (radians)
//   "CIExposureAdjust"     inputEV [0]
//   "CIColorInvert"        -
//   "CIColorMonochrome"    inputColor [0.6, 0.45, 0.3, 1], inputIntensity [1]
//   "CISepiaTone"          inputIntensity [1]
//   "CIGaussianBlur"       inputRadius [10] (standard deviation in pixels; cost independent of it)
//   "CISharpenLuminance"   inputSharpness [0.4], inputRadius [1.69]
//   "CIGloom"              inputRadius [10], inputIntensity [0.5]
//   "CIBloom"              inputRadius [10], inputIntensity [0.5]
//   "CIHexagonalPixellate" inputCenter [150, 150], inputScale [8]
//   "CILineScreen"         inputCenter [150, 150], inputAngle [0], inputWidth [6], inputSharpness [0.7]
//   "CISpotLight"          inputLightPosition [400, 600, 150], inputLightPointsAt [200, 200, 0],
//                          inputBrightness [3], inputConcentration [0.1], inputColor [white]
//   "CISourceOverCompositing", "CISourceInCompositing", "CIDestinationOutCompositing"
//                          take inputImage and inputBackgroundImage
//   "CIAffineTransform"    inputTransform [identity] (QTransform)
//   "CICrop"               inputRectangle [infinite] (QRectF or kv::Vector x, y, w, h)
//   "CIConstantColorGenerator" inputColor [black] (no input picture)
// Every kind takes "inputImage" (kv::Picture).
#pragma once

#include "platform/picture/Picture.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace kv {

// Common parameter keys.
inline const QString kInputImageKey = QStringLiteral("inputImage");
inline const QString kInputBackgroundImageKey = QStringLiteral("inputBackgroundImage");

// Class attribute keys given at registration.
inline const QString kAttributeFilterDisplayName = QStringLiteral("CIAttributeFilterDisplayName");
inline const QString kAttributeFilterCategories = QStringLiteral("CIAttributeFilterCategories");

class Filter {
public:
    // Makes a filter of the registered kind; receives the name it is asked for.
    using Constructor = std::function<std::shared_ptr<Filter>(const QString &name)>;

    virtual ~Filter();

    // A new filter of the named kind with its default parameters, or nullptr (logged) when no
    // kind has that name.
    static std::shared_ptr<Filter> withName(const QString &name);

    // Registers (or replaces) a kind. Thread-safe. Returns false for an empty name or no
    // constructor.
    static bool registerFilterName(const QString &name, Constructor constructor,
                                   const QVariantMap &classAttributes = {});
    static bool isRegistered(const QString &name);
    static QStringList filterNames();
    static QVariantMap classAttributes(const QString &name);

    // The kind's name.
    QString name() const { return name_; }

    // Resets every parameter to the kind's default (input pictures are cleared).
    virtual void setDefaults();

    // Sets one parameter by key (Core Image's setValue:forKey:).
    virtual void setValue(const QVariant &value, const QString &key);
    virtual QVariant value(const QString &key) const;
    // Every parameter currently set, by key.
    QVariantMap values() const { return values_; }

    // Convenience for the "inputImage" parameter.
    void setInputImage(const Picture &picture) { setValue(QVariant::fromValue(picture), kInputImageKey); }
    Picture inputImage() const;

    // The filtered picture for the current parameters; the null picture when a required
    // input picture is missing.
    virtual Picture outputImage() const = 0;

    // A new filter of the same kind with copies of all parameters (a subclass copies its own
    // members too).
    virtual std::shared_ptr<Filter> copy() const = 0;

    // A plain dictionary form (kind name under "name", numbers, colours and vectors; no
    // pictures) for archiving, and the way back. fromArchiveDictionary gives nullptr for an
    // unknown kind.
    QVariantMap archiveDictionary() const;
    static std::shared_ptr<Filter> fromArchiveDictionary(const QVariantMap &dictionary);

    // Reads a numeric parameter (float or double), else `fallback`.
    double number(const QString &key, double fallback = 0) const;

protected:
    explicit Filter(const QString &name);
    Filter(const Filter &) = default;
    Filter &operator=(const Filter &) = default;

    QString name_;
    QVariantMap values_;
};

} // namespace kv
