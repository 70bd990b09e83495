/*
 * Translates template types between their number, their archive string and their library folder
 * through one table, and builds or checks the dictionaries that carry the string.
 */
#include "timeline/model/TemplateDicInfo.h"

namespace {
struct TypeEntry {
    const char *string;
    const char *folder;
};
// The position in this table is the type number, so the rows must stay in the order of the
// QuartzType enum; a new type needs its row at the matching index.
constexpr TypeEntry kTypes[] = {
    {"QuartzType_Slideshow", "Template/Slideshows"},
    {"QuartzType_Motion", "Template/Motions"},
    {"QuartzType_Subtitle", "Template/Subtitles"},
    {"QuartzType_Transition", "Template/Transitions"},
    {"QuartzType_Text", "Template/Texts"},
};
constexpr int kTypeCount = int(sizeof(kTypes) / sizeof(kTypes[0]));
} // namespace

QString quartzTypeString(int type)
{
    if (type < 0 || type >= kTypeCount)
        return QString();
    return QString::fromLatin1(kTypes[type].string);
}

int quartzTypeFromString(const QString &string)
{
    for (int i = 0; i < kTypeCount; ++i) {
        if (string == QLatin1String(kTypes[i].string))
            return i;
    }
    return -1;
}

QString quartzTypeFolder(int type)
{
    if (type < 0 || type >= kTypeCount)
        return QString();
    return QString::fromLatin1(kTypes[type].folder);
}

bool templateInfoHasType(const QVariantMap &info, int type)
{
    const QVariant value = info.value(TemplateKeys::QuartzType);
    // Checked before toString, which would also convert numbers and other values to text.
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString wanted = quartzTypeString(type);
    // An out-of-range type yields an empty string, which must not match a dictionary whose type is
    // empty as well.
    return !wanted.isEmpty() && value.toString() == wanted;
}

RenderInfoDic makeRenderInfoDic(const QString &typeString, const QString &name)
{
    RenderInfoDic info;
    info.insert(TemplateKeys::QuartzType, typeString);
    info.insert(TemplateKeys::QuartzName, name);
    return info;
}
