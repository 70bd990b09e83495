// Where the program finds its resources and helper programs.
#pragma once

#include <QString>

namespace kv {

// The bundle identifier that names the data and temporary folders.
inline constexpr const char *kBundleIdentifier = "org.korvane.studio";

// The folder of the running executable.
QString executableDir();

// The resource folder: $KORVANE_RESOURCE_DIR, else "resources" beside the executable,
// else the install prefix's share/korvane-studio/resources.
QString resourceDir();

// A resource file's absolute path (empty when it does not exist).
QString resourcePath(const QString &relative);

// The documentation folder, holding README.md and docs/: $KORVANE_DOC_DIR, else "doc" beside
// the executable (the build tree), else the install prefix's share/doc/korvane-studio.
QString documentationDir();

// The helper folder: $KORVANE_HELPER_DIR, else beside the executable when the helper is
// there, else the install prefix's libexec/korvane-studio.
QString helperDir();

// A helper program's absolute path (empty when it does not exist).
QString helperPath(const QString &name);

} // namespace kv
