/*
 * Turns a template reference into a small JSON object for drag and drop and reads it back under
 * strict checks. The sending side goes from fromTemplateInfo through toMimeData and encode; the
 * receiving side goes from fromMimeData through decode to resolve, which asks the caller's lookup
 * for the real template. Both sides apply the same type and name rules, so a payload made by
 * fromTemplateInfo is one that decode accepts.
 */
#include "timeline/model/TemplateDragPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMimeData>
#include <QUuid>

namespace {

const QString kKeyType = QStringLiteral("QuartzType");
const QString kKeyName = QStringLiteral("QuartzName");
const QString kKeySender = QStringLiteral("SenderInstance");

// A name is a single file name: no folder parts, no control characters, bounded length.
bool isPlainTemplateName(const QString &name)
{
    // The length is counted in UTF-16 units, not bytes. Even at three UTF-8 bytes per unit, 255
    // units take 765 bytes, which leaves a checked payload well inside kMaxBytes.
    if (name.isEmpty() || name.size() > TemplateDragPayload::kMaxNameLength)
        return false;
    // Both separators are refused on every platform, because the payload may name a file on a
    // system other than the sender's.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Lets each check in decode report its reason and return in one statement; a null error pointer
// simply drops the text.
std::optional<TemplateDragPayload> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<TemplateDragPayload> TemplateDragPayload::fromTemplateInfo(const TemplateDicInfo &info)
{
    const QVariant type = info.value(TemplateKeys::QuartzType);
    const QVariant name = info.value(TemplateKeys::QuartzName);
    if (type.typeId() != QMetaType::QString || name.typeId() != QMetaType::QString)
        return std::nullopt;
    TemplateDragPayload payload;
    payload.enumQuartzType = quartzTypeFromString(type.toString());
    payload.strQuartzName = name.toString();
    payload.strSenderId = thisProcessId();
    // quartzTypeFromString answers -1 for an unknown string, so this one test covers every
    // unsupported type.
    if (payload.enumQuartzType < 0 || !isPlainTemplateName(payload.strQuartzName))
        return std::nullopt;
    return payload;
}

// Does not validate: a default-constructed payload is written with an empty type string, which
// decode then refuses as unknown.
QByteArray TemplateDragPayload::encode() const
{
    QJsonObject object;
    object.insert(kKeyType, quartzTypeString(enumQuartzType));
    object.insert(kKeyName, strQuartzName);
    object.insert(kKeySender, strSenderId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<TemplateDragPayload> TemplateDragPayload::decode(const QByteArray &data, QString *error)
{
    if (data.isEmpty())
        return fail(error, QStringLiteral("empty template drag data"));
    // Comes before parsing, so oversized data costs no JSON work.
    if (data.size() > kMaxBytes)
        return fail(error, QStringLiteral("template drag data too large (%1 bytes)").arg(data.size()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, QStringLiteral("template drag data is not JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return fail(error, QStringLiteral("template drag data is not an object"));
    const QJsonObject object = document.object();

    const QJsonValue type = object.value(kKeyType);
    const QJsonValue name = object.value(kKeyName);
    const QJsonValue sender = object.value(kKeySender);
    // object.value gives an undefined value for an absent key, so isString rejects missing keys
    // and wrongly typed ones alike.
    if (!type.isString() || !name.isString() || !sender.isString())
        return fail(error, QStringLiteral("template drag data lacks a string QuartzType, QuartzName or SenderInstance"));

    TemplateDragPayload payload;
    payload.enumQuartzType = quartzTypeFromString(type.toString());
    payload.strQuartzName = name.toString();
    payload.strSenderId = sender.toString();
    // The foreign type string is cut to 64 characters to keep the message short.
    if (payload.enumQuartzType < 0)
        return fail(error, QStringLiteral("unknown template type \"%1\"").arg(type.toString().left(64)));
    if (!isPlainTemplateName(payload.strQuartzName))
        return fail(error, QStringLiteral("template name is not a plain file name"));
    // Ids from thisProcessId are UUIDs without braces, 36 characters long, and fit easily. The
    // form of the id is not checked further, as it is only compared for equality.
    if (payload.strSenderId.size() > 64)
        return fail(error, QStringLiteral("sender instance id too long"));
    return payload;
}

QMimeData *TemplateDragPayload::toMimeData() const
{
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), encode());
    return mime;
}

bool TemplateDragPayload::mimeDataHasPayload(const QMimeData *mime)
{
    return mime && mime->hasFormat(QString::fromLatin1(kMimeType));
}

std::optional<TemplateDragPayload> TemplateDragPayload::fromMimeData(const QMimeData *mime, QString *error)
{
    // Also handles a null mime pointer, so the dereference below is reached only with data of the
    // right format.
    if (!mimeDataHasPayload(mime))
        return fail(error, QStringLiteral("no template drag data"));
    return decode(mime->data(QString::fromLatin1(kMimeType)), error);
}

bool TemplateDragPayload::isFromThisProcess() const
{
    return strSenderId == thisProcessId();
}

QString TemplateDragPayload::thisProcessId()
{
    // A function-local static is initialised once, even when threads race to the first call, so
    // every payload of this run carries the same id.
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

std::optional<TemplateDicInfo> TemplateDragPayload::resolve(const Lookup &lookup) const
{
    // Calling an empty std::function would throw, so a missing lookup is answered as "not found".
    if (!lookup || enumQuartzType < 0)
        return std::nullopt;
    std::optional<TemplateDicInfo> info = lookup(enumQuartzType, strQuartzName);
    // The lookup's answer is checked again, so callers can rely on the returned information being
    // of the type that was dragged.
    if (!info || !templateInfoHasType(*info, enumQuartzType))
        return std::nullopt;
    return info;
}
