// Temporary folders and files of the export engine, by prefix, inside the application's
// private temporary folder (kv::appTempDir()).
#pragma once

#include <QString>

inline constexpr const char CONVERT_TEMP_PATH_PREFIX[] = "CONVERT_TEMP_PATH_PREFIX";
inline constexpr const char CONVERT_AUDIO_TEMP_PATH_PREFIX[] = "CONVERT_AUDIO_TEMP_PATH_PREFIX";

class FileManagerExtention
{
public:
    FileManagerExtention() = delete;

    // Creates the folder with its parents when nothing exists at the path. False when it could
    // not (an existing file is left alone and gives false).
    static bool createDirectoryAtPathIfCan(const QString &path);

    // The prefix's folder in the temporary folder, created (mode 0700) when missing.
    // Empty when the prefix is not a plain name or the folder cannot be made.
    static QString tempFileDirectory(const QString &prefix);

    // A new, empty file "<prefix>XXXXXX[.extension]" in the prefix's folder, made exclusively
    // with mode 0600 so no other process can take the name; the caller writes over it.
    // The extension (without dot) is part of the reserved name. Empty on failure.
    static QString tempFilePath(const QString &prefix, const QString &extension = QString());

    // Removes the prefix's folder with everything in it; afterwards no such folder exists.
    static void removeTempFile(const QString &prefix);
};
