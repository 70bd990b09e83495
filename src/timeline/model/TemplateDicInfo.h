// Template types and the two dictionaries passed between the template library, the project's
// records and the editors: TemplateDicInfo (a template's information property list) and
// RenderInfoDic (a record's request for the renderer of its template).
#pragma once

#include <QString>
#include <QVariantMap>

// The type of a template (`enumQuartzType` of templates and their controllers).
enum QuartzType : int {
    QuartzType_Slideshow = 0,   // multi-photo slideshow style
    QuartzType_Motion = 1,      // pan and zoom of one photo or clip
    QuartzType_Subtitle = 2,    // motion of a text card
    QuartzType_Transition = 3,  // transition between two pictures
    QuartzType_Text = 4,        // title style of a text-track item
};

// A template's whole information property list (immutable once loaded).
using TemplateDicInfo = QVariantMap;
// A record's request for a renderer: "QuartzType", "QuartzName", and "RenderingWidth" /
// "RenderingHeight" added by the render controller.
using RenderInfoDic = QVariantMap;

namespace TemplateKeys {
inline const QString QuartzType = QStringLiteral("QuartzType");
inline const QString QuartzName = QStringLiteral("QuartzName");
inline const QString QuartzIndex = QStringLiteral("QuartzIndex");
inline const QString ThumbnailName = QStringLiteral("ThumbnailName");
inline const QString BestDuration = QStringLiteral("BestDuration");
inline const QString NormalDuration = QStringLiteral("NormalDuration");
inline const QString FirstRatio = QStringLiteral("FirstRatio");
inline const QString LastRatio = QStringLiteral("LastRatio");
inline const QString VideoStartRatio = QStringLiteral("VideoStartRatio");
inline const QString BestCount = QStringLiteral("BestCount");
inline const QString DefaultArguments = QStringLiteral("DefaultArguments");
// Inside "DefaultArguments".
inline const QString FromInfo = QStringLiteral("FromInfo");
inline const QString ToInfo = QStringLiteral("ToInfo");
inline const QString MaskInfo = QStringLiteral("MaskInfo");
inline const QString X = QStringLiteral("X");
inline const QString Y = QStringLiteral("Y");
inline const QString Zoom = QStringLiteral("Zoom");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
// Added to a RenderInfoDic by the render controller.
inline const QString RenderingWidth = QStringLiteral("RenderingWidth");
inline const QString RenderingHeight = QStringLiteral("RenderingHeight");
} // namespace TemplateKeys

// The records' name for a slideshow's index composition; no library folder belongs to it.
inline const QString kQuartzTypeIndexsString = QStringLiteral("QuartzType_Indexs");

// "QuartzType_Slideshow" ... "QuartzType_Text" for the five types; empty for any other value.
QString quartzTypeString(int type);
// The type named by one of the five strings, else -1 ("QuartzType_Indexs" included).
int quartzTypeFromString(const QString &string);
// The template folder below the resource folder ("Template/Slideshows" ...); empty for any
// other value.
QString quartzTypeFolder(int type);

// YES when the dictionary's "QuartzType" is the string of `type` (what a record accepts).
bool templateInfoHasType(const QVariantMap &info, int type);

// A new request for the renderer of template `name` of the type named by `typeString`.
RenderInfoDic makeRenderInfoDic(const QString &typeString, const QString &name);
