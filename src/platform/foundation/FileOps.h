// File helpers: atomic writes, link-else-copy, safe moves, private temporary folders and files,
// and the application's private temporary folder.
#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Writes the bytes to a temporary file beside the path, fsyncs it, renames it over the path
// and fsyncs the folder. On failure the old file (if any) is untouched. A replaced file keeps
// its mode; a new one gets userFileMode().
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

// The mode a new file the user asked for gets: 0666 without the process's umask bits.
unsigned int userFileMode();

// A new, empty, hidden file beside the destination ("<folder>/.<name>.<tag>-XXXXXX.<ext>",
// keeping the destination's extension, which may choose a container), made exclusively with
// mode 0600. Writing there and renaming it into place with commitTempFile() leaves the
// destination untouched until the result is complete. Empty (with the reason) on failure.
QString makeTempFileBeside(const QString &destination, const QString &tag, QString *error = nullptr);

// Puts a finished temporary file (made by makeTempFileBeside) in place of the destination:
// fsyncs it, gives it userFileMode(), renames it over the destination and fsyncs the folder.
// On any failure the temporary file is removed and the destination is left as it was.
bool commitTempFile(const QString &temp, const QString &destination, QString *error = nullptr);

// Starts the kernel writing a growing file out to its disk a few megabytes at a time, as it is
// written, without waiting for it: the fsync that commits the finished file then waits only for
// the last of it, instead of for the whole file at once (a long export would otherwise end with
// seconds of writing). Advice only: it reads nothing, changes nothing, and a file it cannot
// open is simply left to the commit's fsync.
class WriteBehind {
public:
    explicit WriteBehind(const QString &path);
    ~WriteBehind();
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // The file's first `bytes` bytes have been handed to the kernel.
    void written(qint64 bytes);

private:
    int fd_ = -1;
    qint64 started_ = 0; // written out up to here
};

// Whether new files can be made in the folder: it exists, is a folder, and a probe file can
// be created and removed there (this also catches read-only file systems and a superuser's
// writes that permissions alone would allow). False with a one-line reason otherwise.
// With `mayBeMade`, a missing folder passes when its nearest existing parent takes new files
// (the folder is made later, with its parents).
bool checkWritableFolder(const QString &folder, QString *error = nullptr, bool mayBeMade = false);

// Flushes the file, or every file and folder under the folder (and the folder), to the disk,
// so a written result is complete before it is trusted. False with the first failure's reason
// (a full disk may show only here).
bool syncTree(const QString &path, QString *error = nullptr);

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

// Creates an empty file at `path` only when nothing is there (O_EXCL), so the name is reserved
// against every other writer. False when the name is taken (*taken true) or the file cannot be
// made (the reason in *error).
bool reserveFileName(const QString &path, int mode, bool *taken = nullptr, QString *error = nullptr);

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
