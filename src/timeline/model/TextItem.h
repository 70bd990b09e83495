// The words of a title or a text card and how they look: text, font name, colour and size.
// The font name is kept as given; a font that is not installed falls back through fontconfig
// when the text is drawn.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

struct TextValues {
    QString strContent = QStringLiteral("Text Here");
    QString strFontName = QStringLiteral("Lucida Grande");
    QColor clFontColor = QColor(Qt::white);
    double dFontSize = 60;
};

class TextItem : public kv::Coding
{
public:
    TextItem() = default;
    static std::shared_ptr<TextItem> create() { return std::make_shared<TextItem>(); }

    QString className() const override { return QStringLiteral("TextItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // {"Content", "FontName", "FontSize", "FontColor"}.
    QVariantMap makeInfoDictionary() const;
    static QVariantMap makePreviewInfoDictionary();
    TextValues snapshot() const;

    KV_RECORD_PROPERTY(QString, strContent, setStrContent, v_.strContent)
    KV_RECORD_PROPERTY(QString, strFontName, setStrFontName, v_.strFontName)
    KV_RECORD_PROPERTY(QColor, clFontColor, setClFontColor, v_.clFontColor)
    KV_RECORD_PROPERTY(double, dFontSize, setDFontSize, v_.dFontSize)

private:
    mutable std::mutex m_;
    TextValues v_;
};
