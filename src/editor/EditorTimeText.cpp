#include "editor/EditorTimeText.h"

#include <cmath>
#include <cstdint>
#include <algorithm>

namespace EditorTimeText {

QString lineScale(float seconds)
{
    // Cut toward zero; NaN and values past 32 bits saturate instead of being undefined.
    const qint64 n = std::isnan(seconds) ? 0 : qint64(std::clamp(double(seconds), double(INT32_MIN), double(INT32_MAX)));
    if (n < 60)
        return QStringLiteral("%1s").arg(n);
    return QStringLiteral("%1:%2s").arg(n / 60).arg(n % 60, 2, 10, QLatin1Char('0'));
}

QString minutesSeconds(qint64 seconds)
{
    const qint64 s = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2").arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace EditorTimeText
