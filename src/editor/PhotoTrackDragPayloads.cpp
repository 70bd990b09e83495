/*
 * Packs the photo track's drags into MIME bytes and unpacks them again. Each private encoder fills
 * one dictionary, stamps it with this process's instance id and archives it. The matching decoder
 * goes through ownDictionary, which checks format and stamp before an index is read, and then
 * through indices, which checks every number. Template drags go through TemplateDragPayload and
 * are resolved against the library held by the global render controller; file drags are reduced to
 * local paths. The private decoders return nullopt for a refused drag, so a caller can tell it
 * from an empty selection.
 */
#include "editor/PhotoTrackDragPayloads.h"

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/render/RenderController.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>

namespace PhotoTrackDrag {

namespace {

const QString kInstanceKey = QStringLiteral("KorvaneInstance");

QVariantList numbers(const QList<int> &values)
{
    QVariantList list;
    for (int v : values)
        list.append(qint64(v));
    return list;
}

// The indices of a decoded array; nullopt when any entry is not a whole number.
std::optional<QList<int>> indices(const QVariant &value)
{
    QList<int> out;
    // A missing value turns into an empty list here, so it decodes as no indices and not as
    // nullopt.
    for (const QVariant &entry : value.toList()) {
        bool ok = false;
        // Read as 64 bits first, so that a number such as 3000000000 is refused by the range check
        // and not wrapped into some other index.
        const qint64 n = entry.toLongLong(&ok);
        if (!ok || n < INT_MIN || n > INT_MAX)
            return std::nullopt;
        out.append(int(n));
    }
    return out;
}

// The payload dictionary under `type` when it comes from this process.
std::optional<QVariantMap> ownDictionary(const QMimeData *data, const QString &type)
{
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    const QVariantMap map = kv::KeyedUnarchiver::unarchiveObjectWithData(data->data(type)).toMap();
    if (map.value(kInstanceKey).toString() != instanceId())
        return std::nullopt;
    return map;
}

} // namespace

QString instanceId()
{
    return TemplateDragPayload::thisProcessId();
}

QByteArray encodePhotoPayload(const PhotoPayload &payload)
{
    QVariantMap map;
    map.insert(QStringLiteral("PhotosGragInfo"), numbers(payload.photoIndices));
    map.insert(QStringLiteral("TemplateLocalNum"), qint64(payload.slotIndex));
    map.insert(kInstanceKey, instanceId());
    return kv::KeyedArchiver::archivedDataWithRootObject(map);
}

std::optional<PhotoPayload> decodePhotoPayload(const QMimeData *data)
{
    const auto map = ownDictionary(data, kPhotoItemType);
    if (!map)
        return std::nullopt;
    const auto photos = indices(map->value(QStringLiteral("PhotosGragInfo")));
    // The single number is wrapped in a one-entry list to reuse the range check of indices. A
    // missing key becomes -1, the default of PhotoPayload, and a successful result holds exactly
    // one entry for first() below.
    const auto slot = indices(QVariantList{map->value(QStringLiteral("TemplateLocalNum"), qint64(-1))});
    if (!photos || !slot)
        return std::nullopt;
    return PhotoPayload{*photos, slot->first()};
}

QByteArray encodeSlotPayload(const QList<int> &slotIndices)
{
    QVariantMap map;
    map.insert(QStringLiteral("TemplatePhotosGragInfo"), numbers(slotIndices));
    map.insert(kInstanceKey, instanceId());
    return kv::KeyedArchiver::archivedDataWithRootObject(map);
}

std::optional<QList<int>> decodeSlotPayload(const QMimeData *data)
{
    const auto map = ownDictionary(data, kTemplatePhotoItemType);
    if (!map)
        return std::nullopt;
    return indices(map->value(QStringLiteral("TemplatePhotosGragInfo")));
}

// The template browser's payload names a template; it is looked up in this process's library.
bool hasTemplate(const QMimeData *data)
{
    return TemplateDragPayload::mimeDataHasPayload(data);
}

std::optional<TemplateDicInfo> decodeTemplate(const QMimeData *data)
{
    const auto payload = TemplateDragPayload::fromMimeData(data);
    const auto library = g_renderController.get();
    if (!payload || !library)
        return std::nullopt;
    return payload->resolve([&](int type, const QString &name) { return library->informationOfQuartzTypeQuartzName(type, name); });
}

QByteArray encodeTemplate(const TemplateDicInfo &info)
{
    const auto payload = TemplateDragPayload::fromTemplateInfo(info);
    return payload ? payload->encode() : QByteArray();
}

QStringList filePaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // Remote URLs are skipped, so the result can be shorter than the URL list.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace PhotoTrackDrag
