// The project's media files: records place their files in the project folder under numbered
// names ("SourceImage%ld", "SmallImage%ld", "Video%ld", "Background%ld", no extension) while the
// project is archived, by hard link, else by copy.
#pragma once

#include <QString>

namespace project_media {

// The numbered name, e.g. numberedName("Video%ld", 3) == "Video3".
QString numberedName(const char *format, qint64 number);

// Places the file at `source` as `folder`/`name`: a hard link, else a copy. Succeeds too when
// that very file is already there. On failure returns false with the reason in *error, and
// leaves nothing at the destination.
bool placeFile(const QString &source, const QString &folder, const QString &name, QString *error);

// Whether a record's media file is gone: no path, or nothing (not even a dangling link) at
// it. A save keeps such a record without its file: it keeps its place and settings, is saved
// under its numbered name with nothing there, and shows as missing; any other failure to
// place a file fails the save.
bool isMissing(const QString &source);
// The log line of a record saved without its missing file.
QString missingFileMessage(const QString &what, const QString &source);

// The message logged when a file could not be placed: "\nError In: %@\nItem Copy <what>\n%@".
QString copyErrorMessage(const QString &what, const QString &error);

// A file name as the records store it: a plain name, no folder part, not "." or "..".
bool isPlainFileName(const QString &name);

} // namespace project_media
