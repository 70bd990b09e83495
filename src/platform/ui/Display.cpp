#include "platform/ui/Display.h"

#include <QGuiApplication>

namespace kv::ui {

bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
           && platform != QLatin1String("minimal");
}

} // namespace kv::ui
