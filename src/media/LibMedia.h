// User-facing names for the engine's data.
#pragma once

#include <QString>

class LibMedia {
public:
    // The current locale's name for a language code ("fre", "de" ...); codes the locale cannot
    // name fall back to their first two letters, then to the locale's name for English.
    static QString displayStringForLanguage(const QString &code);
};
