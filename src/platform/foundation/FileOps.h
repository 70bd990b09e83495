// File helpers: atomic writes, link-else-copy, safe moves, private temporary folders and files,
// and the application's private temporary folder.
#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Writes the bytes to a temporary file beside the path, fsyncs it, renames it over the path
// and fsyncs the folder. On failure the old file (if any) is untouched.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

// Copies a file (content and permission bits) and fsyncs the copy. Refuses to overwrite.
// A failed copy leaves no partial destination.
bool copyFileSynced(const QString &source, const QString &destination, QString *error = nullptr);

// Hard-links the source at the destination, else copies it. Refuses to overwrite.
bool linkOrCopyFile(const QString &source, const QString &destination, QString *error = nullptr);

// Renames the source to the destination (replacing a file there); across file systems copies,
// fsyncs, replaces the destination and then removes the source. On failure the source stays.
bool moveFile(const QString &source, const QString &destination, QString *error = nullptr);

// A new folder "<parent>/<prefix>XXXXXX" of mode 0700 (mkdtemp). Empty on failure.
QString makePrivateTempDir(const QString &parent, const QString &prefix, QString *error = nullptr);

// A new empty file "<parent>/<prefix>XXXXXX<suffix>" of mode 0600 created exclusively
// (mkstemps), so the name is reserved. Empty on failure.
QString makeTempFile(const QString &parent, const QString &prefix, const QString &suffix = QString(),
                     QString *error = nullptr);

// A file-name component a user gave: not empty, no '/', not "." or "..", at most 255 bytes.
bool isSafeFileName(const QString &name);

// The application's private temporary folder: $XDG_CACHE_HOME/org.korvane.studio/tmp
// (~/.cache when unset), created with mode 0700 when missing. Empty when it cannot be made
// private (for instance a link or a folder of another user is in its place).
QString appTempDir();

enum class AppTempStatus { Ready, AlreadyRunning, Failed };
// At start-up: takes the single-instance lock (file "instance.lock" in appTempDir(), held for
// the life of the process) and empties the folder of everything else. When another instance
// holds the lock nothing is removed and AlreadyRunning is returned.
AppTempStatus prepareAppTempDir(QString *error = nullptr);

// Removes everything in appTempDir() but the instance lock (links are removed, not followed).
// False when something could not be removed.
bool emptyAppTempDir();

} // namespace kv
