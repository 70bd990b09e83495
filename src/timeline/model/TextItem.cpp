/*
 * Keeps the values of one text record behind a mutex and moves them in and out as a whole. Readers
 * copy everything with snapshot() and then build a dictionary or write the archive from that copy,
 * with the lock already released. Decoding works the other way round: it fills a separate set of
 * values and puts it in place in one assignment.
 */
#include "timeline/model/TextItem.h"

KV_REGISTER_CODING_CLASS(TextItem);

namespace {
// These strings are the archive's keys, so changing one makes the value in existing archives
// impossible to find. The info dictionaries use their own, shorter names.
const QString kContent = QStringLiteral("TI_Content");
const QString kFontName = QStringLiteral("TI_FontName");
const QString kFontColor = QStringLiteral("TI_FontColor");
const QString kFontSize = QStringLiteral("TI_FontSize");
} // namespace

TextValues TextItem::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_);
    return v_;
}

QVariantMap TextItem::makeInfoDictionary() const
{
    const TextValues v = snapshot();
    return QVariantMap{{QStringLiteral("Content"), v.strContent},
                       {QStringLiteral("FontName"), v.strFontName},
                       {QStringLiteral("FontSize"), v.dFontSize},
                       {QStringLiteral("FontColor"), v.clFontColor}};
}

QVariantMap TextItem::makePreviewInfoDictionary()
{
    return QVariantMap{{QStringLiteral("Content"), QStringLiteral("Text")},
                       {QStringLiteral("FontName"), QStringLiteral("Lucida Grande")},
                       {QStringLiteral("FontSize"), 60.0},
                       {QStringLiteral("FontColor"), QColor(Qt::white)}};
}

void TextItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const TextValues v = snapshot();
    // A null string is written as an empty variant, while an empty but non-null one is written as
    // a string. An invalid colour is handled like a null string.
    coder.encodeObject(v.strContent.isNull() ? QVariant() : QVariant(v.strContent), kContent);
    coder.encodeObject(v.strFontName.isNull() ? QVariant() : QVariant(v.strFontName), kFontName);
    coder.encodeObject(v.clFontColor.isValid() ? QVariant(v.clFontColor) : QVariant(), kFontColor);
    coder.encodeDouble(v.dFontSize, kFontSize);
}

bool TextItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    TextValues v;
    v.strContent = coder.decodeString(kContent);
    v.strFontName = coder.decodeString(kFontName);
    v.clFontColor = coder.decodeColor(kFontColor);
    v.dFontSize = coder.decodeDouble(kFontSize);
    if (coder.failed())
        return false;
    // Reached only when the whole decode succeeded, so a failed one leaves the present values as
    // they were.
    std::lock_guard<std::mutex> lock(m_);
    v_ = v;
    return true;
}
