// The movie's picture settings: each forwards to the picture pipeline.
#include "media/LMFFMovie.h"

#include "media/MovieEffectKeys.h"
#include "platform/foundation/GeometryStrings.h"

#include <QDebug>

#include <cmath>

// The accessors from here on dereference _videoEffectStream without a check, so the stream must
// exist before any of them is called. No setting is cached in the movie itself; a getter reads
// whatever the stream holds at that moment.
QSizeF LMFFMovie::videoSize() const { return _videoEffectStream->videoSize(); }
qint64 LMFFMovie::aspectType() const { return _videoEffectStream->aspectType(); }
void LMFFMovie::setAspectType(qint64 aspectType) { _videoEffectStream->setAspectType(aspectType); }
QRectF LMFFMovie::cropRect() const { return _videoEffectStream->cropRect(); }
void LMFFMovie::setCropRect(const QRectF &rect) { _videoEffectStream->setCropRect(rect); }

// Text form of the crop, which valueForKey hands out. setCropRectString parses the same kind of
// text back, so the two must keep agreeing on the format.
QString LMFFMovie::cropRectString() const
{
    return kv::stringFromRect(cropRect());
}

void LMFFMovie::setCropRectString(const QString &text)
{
    // Unreadable text leaves the crop as it is rather than cropping everything away.
    if (const auto rect = kv::rectFromString(text))
        setCropRect(*rect);
    else
        qWarning("media: ignored crop rectangle \"%s\"", qUtf8Printable(text));
}

// The stream keeps whole pixels, so a fractional size given to setOutputVideoSize comes back from
// here as integers.
QSizeF LMFFMovie::outputVideoSize() const
{
    const LMFFVideoFormat format = _videoEffectStream->outputFormat();
    return QSizeF(format.width, format.height);
}

QString LMFFMovie::outputVideoSizeString() const
{
    return kv::stringFromSize(outputVideoSize());
}

// Starts from the stream's current output format and replaces only width and height, so the pixel
// format already chosen survives a resize.
void LMFFMovie::setOutputVideoSize(const QSizeF &size)
{
    LMFFVideoFormat format = _videoEffectStream->outputFormat();
    // The cast cuts off the fraction, and the added 0.1 rescues values that sit just under a whole
    // number: 639.95 becomes 640.05 and gives 640, while 640.5 becomes 640.6 and still gives 640.
    // This is not rounding to nearest.
    format.width = int(size.width() + 0.1);
    format.height = int(size.height() + 0.1);
    _videoEffectStream->setOutputFormat(format);
    // Must follow setOutputFormat, so that the subtitle is refreshed against the new size and not
    // the old one.
    updateSubtitle();
}

// Text that does not parse leaves the output size unchanged and is only logged. A caller that
// needs to know about the failure has to parse first, as setValueForKey does.
void LMFFMovie::setOutputVideoSizeString(const QString &text)
{
    if (const auto size = kv::sizeFromString(text))
        setOutputVideoSize(*size);
    else
        qWarning("media: ignored output size \"%s\"", qUtf8Printable(text));
}

bool LMFFMovie::hflip() const { return _videoEffectStream->hflip(); }
void LMFFMovie::setHflip(bool hflip) { _videoEffectStream->setHflip(hflip); }
bool LMFFMovie::vflip() const { return _videoEffectStream->vflip(); }
void LMFFMovie::setVflip(bool vflip) { _videoEffectStream->setVflip(vflip); }
float LMFFMovie::rotate() const { return _videoEffectStream->rotate(); }
void LMFFMovie::setRotate(float rotate) { _videoEffectStream->setRotate(rotate); }
float LMFFMovie::saturation() const { return _videoEffectStream->saturation(); }
void LMFFMovie::setSaturation(float saturation) { _videoEffectStream->setSaturation(saturation); }
float LMFFMovie::brightness() const { return _videoEffectStream->brightness(); }
void LMFFMovie::setBrightness(float brightness) { _videoEffectStream->setBrightness(brightness); }
float LMFFMovie::contrast() const { return _videoEffectStream->contrast(); }
void LMFFMovie::setContrast(float contrast) { _videoEffectStream->setContrast(contrast); }
float LMFFMovie::hue() const { return _videoEffectStream->hue(); }
void LMFFMovie::setHue(float hue) { _videoEffectStream->setHue(hue); }
QString LMFFMovie::effectName() const { return _videoEffectStream->effectName(); }
void LMFFMovie::setEffectName(const QString &name) { _videoEffectStream->setEffectName(name); }
kv::Picture LMFFMovie::watermark() const { return _videoEffectStream->watermark(); }
void LMFFMovie::setWatermark(const kv::Picture &watermark) { _videoEffectStream->setWatermark(watermark); }
int LMFFMovie::zoomType() const { return _videoEffectStream->zoomType(); }
void LMFFMovie::setZoomType(int zoomType) { _videoEffectStream->setZoomType(zoomType); }
QFont LMFFMovie::subtitleFont() const { return _videoEffectStream->subtitleFont(); }
kv::Color LMFFMovie::subtitleColor() const { return _videoEffectStream->subtitleColor(); }
float LMFFMovie::subtitlePosition() const { return _videoEffectStream->subtitlePosition(); }

// An empty optional is passed through to the stream, although the getter returns a plain QFont. As
// with colour and position, the value is stored first and the subtitle refreshed after it.
void LMFFMovie::setSubtitleFont(const std::optional<QFont> &font)
{
    _videoEffectStream->setSubtitleFont(font);
    updateSubtitle();
}

void LMFFMovie::setSubtitleColor(const std::optional<kv::Color> &color)
{
    _videoEffectStream->setSubtitleColor(color);
    updateSubtitle();
}

void LMFFMovie::setSubtitlePosition(float position)
{
    _videoEffectStream->setSubtitlePosition(position);
    updateSubtitle();
}

void LMFFMovie::updateSubtitle()
{
    _videoEffectStream->updateSubtitle();
}

// Reads a setting by name, for callers that store or compare settings generically. The result
// types match what setValueForKey accepts, so a value read here can be set again under the same
// key.
QVariant LMFFMovie::valueForKey(const QString &key) const
{
    if (key == MovieEffectKey::hflip)
        return hflip();
    if (key == MovieEffectKey::vflip)
        return vflip();
    if (key == MovieEffectKey::rotate)
        return rotate();
    if (key == MovieEffectKey::saturation)
        return saturation();
    if (key == MovieEffectKey::brightness)
        return brightness();
    if (key == MovieEffectKey::contrast)
        return contrast();
    if (key == MovieEffectKey::hue)
        return hue();
    // No effect is reported as an invalid QVariant instead of an empty string. setValueForKey
    // accepts that invalid value and turns it back into an empty name.
    if (key == MovieEffectKey::effectName) {
        const QString name = effectName();
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (key == MovieEffectKey::zoomType)
        return zoomType();
    if (key == MovieEffectKey::cropRectString)
        return cropRectString();
    if (key == MovieEffectKey::outputVideoSizeString)
        return outputVideoSizeString();
    // An unknown key gives an invalid QVariant, the same answer as an empty effectName, so the
    // result alone does not tell the two apart.
    return {};
}

// Checks the value before calling a setter, so a false return means that no setting was touched.
// False covers both an unknown key and a value of the wrong kind.
bool LMFFMovie::setValueForKey(const QVariant &value, const QString &key)
{
    const auto number = [&value](double *out) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && std::isfinite(v))
            *out = v;
        return ok && std::isfinite(v);
    };
    double v = 0;
    if (key == MovieEffectKey::hflip || key == MovieEffectKey::vflip) {
        // An invalid variant has to be refused here, because toBool would quietly turn it into
        // false and switch the flip off.
        if (!value.canConvert<bool>() || !value.isValid())
            return false;
        key == MovieEffectKey::hflip ? setHflip(value.toBool()) : setVflip(value.toBool());
        return true;
    }
    if (key == MovieEffectKey::rotate || key == MovieEffectKey::saturation || key == MovieEffectKey::brightness
        || key == MovieEffectKey::contrast || key == MovieEffectKey::hue) {
        if (!number(&v))
            return false;
        if (key == MovieEffectKey::rotate)
            setRotate(float(v));
        else if (key == MovieEffectKey::saturation)
            setSaturation(float(v));
        else if (key == MovieEffectKey::brightness)
            setBrightness(float(v));
        else if (key == MovieEffectKey::contrast)
            setContrast(float(v));
        else
            setHue(float(v));
        return true;
    }
    if (key == MovieEffectKey::zoomType) {
        if (!number(&v))
            return false;
        // The fraction is dropped toward zero, so 1.9 selects type 1.
        setZoomType(int(v));
        return true;
    }
    if (key == MovieEffectKey::effectName) {
        // An invalid or null value is allowed and clears the name through toString, which yields
        // an empty string for it. Other non-string types are refused, as a number would otherwise
        // become an effect name.
        if (value.isValid() && !value.isNull() && value.typeId() != QMetaType::QString)
            return false;
        setEffectName(value.toString());
        return true;
    }
    // The strict type test keeps toString from converting some other type into text that might
    // then parse.
    if (key == MovieEffectKey::cropRectString || key == MovieEffectKey::outputVideoSizeString) {
        if (value.typeId() != QMetaType::QString)
            return false;
        const QString text = value.toString();
        if (key == MovieEffectKey::cropRectString) {
            // The text is parsed here as well as in the setter, because the setter returns nothing
            // and only logs; this is how the caller gets its false.
            if (!kv::rectFromString(text))
                return false;
            setCropRectString(text);
        } else {
            if (!kv::sizeFromString(text))
                return false;
            setOutputVideoSizeString(text);
        }
        return true;
    }
    return false;
}
