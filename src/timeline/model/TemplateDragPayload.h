// TemplateDragPayload: what a template tile puts on the drag under "KVSB_Quartz_Preview_Drag"
// and what the photo and text tracks read back on drop.
//
// The payload names the template, it does not carry it: a small UTF-8 JSON object with the
// template's "QuartzType" (type string), its "QuartzName" and the sending process's instance
// id. The receiver looks the name up in its own template library, so a drop never decodes an
// object graph from another process and a template the receiver does not have is refused.
//
// Decoding is strict: the data is at most kMaxBytes, must be one JSON object whose three
// known keys are strings of the right form; unknown keys are ignored (room for later senders).
#pragma once

#include "timeline/model/TemplateDicInfo.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;

struct TemplateDragPayload
{
    static constexpr const char *kMimeType = "KVSB_Quartz_Preview_Drag";
    static constexpr qsizetype kMaxBytes = 4096;
    static constexpr qsizetype kMaxNameLength = 255;

    int enumQuartzType = -1;  // 0 slideshow ... 4 text
    QString strQuartzName;    // the template's "QuartzName", e.g. "Fade.qtz"
    QString strSenderId;      // the instance id of the process that started the drag

    // A payload for the template `info` (its "QuartzType" and "QuartzName"), sent by this process.
    // nullopt when the information has no valid type or name.
    static std::optional<TemplateDragPayload> fromTemplateInfo(const TemplateDicInfo &info);

    QByteArray encode() const;
    // nullopt for anything but a well-formed payload; `error` (when given) says why.
    static std::optional<TemplateDragPayload> decode(const QByteArray &data, QString *error = nullptr);

    // A new mime data object holding the payload under kMimeType (owned by the caller).
    QMimeData *toMimeData() const;
    static bool mimeDataHasPayload(const QMimeData *mime);
    static std::optional<TemplateDragPayload> fromMimeData(const QMimeData *mime, QString *error = nullptr);

    // True when this process started the drag.
    bool isFromThisProcess() const;
    // The id every payload of this process carries (made once, stable for the process's life).
    static QString thisProcessId();

    // The receiver's side: the template's information from `lookup` (type, name -> information),
    // which the caller binds to its template library; nullopt when the library has no such
    // template or answers one whose "QuartzType" differs.
    using Lookup = std::function<std::optional<TemplateDicInfo>(int type, const QString &name)>;
    std::optional<TemplateDicInfo> resolve(const Lookup &lookup) const;
};
