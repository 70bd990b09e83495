#include "platform/ui/FontSubstitutions.h"

#include "platform/foundation/AppPaths.h"

#include <QDebug>

#include <fontconfig/fontconfig.h>

namespace kv::ui {

QString fontSubstitutionFile()
{
    return kv::resourcePath(QStringLiteral("fonts/korvane-fonts.conf"));
}

bool loadFontSubstitutions(const QString &file)
{
    if (file.isEmpty()) {
        qWarning() << "font substitutions: the file is missing; the system's fonts decide";
        return false;
    }
    FcConfig *config = FcConfigCreate();
    if (!config)
        return false;
    const QByteArray path = file.toLocal8Bit();
    // Ours first, then the system's (a null name is $FONTCONFIG_FILE, else fonts.conf), then
    // the font list.
    const bool loaded = FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8 *>(path.constData()), FcTrue) &&
                        FcConfigParseAndLoad(config, nullptr, FcTrue) && FcConfigBuildFonts(config);
    if (!loaded || !FcConfigSetCurrent(config)) {
        qWarning().noquote() << "font substitutions: fontconfig refused" << file;
        FcConfigDestroy(config);
        return false;
    }
    FcConfigDestroy(config); // the current configuration holds its own reference
    return true;
}

} // namespace kv::ui
