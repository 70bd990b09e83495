#include "media/LibMedia.h"

#include <QLocale>

#include <unicode/uloc.h>

#include <iterator>

namespace {

// The display locale's name for a language code; empty when the locale has none for it.
QString languageName(const QByteArray &displayLocale, const QString &code)
{
    const QByteArray utf8 = code.toUtf8();
    // A language subtag is letters only; anything else cannot be named.
    if (utf8.isEmpty() || utf8.size() > 8)
        return {};
    for (char c : utf8) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128] = {};
    const int32_t length = uloc_getDisplayLanguage(utf8.constData(), displayLocale.constData(), buffer,
                                                   int32_t(std::size(buffer)), &status);
    // ICU echoes an unknown code back with U_USING_DEFAULT_WARNING.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0)
        return {};
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
    if (name.compare(code, Qt::CaseInsensitive) == 0)
        return {};
    return name;
}

} // namespace

QString LibMedia::displayStringForLanguage(const QString &code)
{
    // The "C" locale has no names of its own: show English ones there.
    const QLocale locale;
    const QByteArray display = locale.language() == QLocale::C ? QByteArray("en_US") : locale.name().toUtf8();
    QString name = languageName(display, code);
    if (name.isEmpty() && code.size() >= 3)
        name = languageName(display, code.left(2));
    if (!name.isEmpty())
        return name;
    const QString english = languageName(display, QStringLiteral("en"));
    return english.isEmpty() ? code : english;
}
