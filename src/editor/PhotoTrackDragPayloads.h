// The private drag payloads of the photo track, and the template drag it reads.
//
// The template drag ("KVSB_Quartz_Preview_Drag") is read through TemplateDragPayload.
//
// "DragViewPhotoItemPasteboard" (photos dragged out of a slideshow slot) and
// "DragViewTemplatePhotoItemPasteboard" (slots dragged along the track) are keyed archives of
// one dictionary. Their indices only mean something inside the running program that wrote
// them, so each payload also carries this process's instance id; a payload from another
// running copy decodes as nothing.
#pragma once

#include "timeline/model/TemplateDicInfo.h"

#include <QList>
#include <QStringList>

#include <optional>

class QMimeData;

namespace PhotoTrackDrag {

inline const QString kPhotoItemType = QStringLiteral("DragViewPhotoItemPasteboard");
inline const QString kTemplatePhotoItemType = QStringLiteral("DragViewTemplatePhotoItemPasteboard");

struct PhotoPayload
{
    QList<int> photoIndices; // "PhotosGragInfo", in the order the photos were chosen
    int slotIndex = -1;      // "TemplateLocalNum"
};

// This process's instance id, put into every private payload.
QString instanceId();

QByteArray encodePhotoPayload(const PhotoPayload &payload);
std::optional<PhotoPayload> decodePhotoPayload(const QMimeData *data);
// "TemplatePhotosGragInfo": the dragged slots' track indices in the order they were chosen.
QByteArray encodeSlotPayload(const QList<int> &slotIndices);
std::optional<QList<int>> decodeSlotPayload(const QMimeData *data);

bool hasTemplate(const QMimeData *data);
// The dragged template's information from this process's template library; nullopt for a
// malformed payload or a template the library does not have.
std::optional<TemplateDicInfo> decodeTemplate(const QMimeData *data);
// The payload naming a template, as the template browser writes it (tests and tools).
QByteArray encodeTemplate(const TemplateDicInfo &info);
// The local files of a file-names drag, in order; empty when there are none.
QStringList filePaths(const QMimeData *data);

} // namespace PhotoTrackDrag
