// Where the audio files of the music and voice-over clips go, and under which names.
//
// A clip's file is placed in a folder (the temporary folder on import, the project folder on
// save) under a free name: the source's own name, and while that is taken the previous
// candidate's name with "_<n>" added before the extension, n counting from 1, so the names
// grow a.mp3, a_1.mp3, a_1_2.mp3, a_1_2_3.mp3. Each candidate is claimed by creating it
// exclusively (a hard link, else a copy that refuses to overwrite), so two placements can
// never end on the same file.
//
// A voice-over recording is named by the date ("%Y-%m-%d %H:%M:%S"): "<date>.m4a", and while
// that is taken "<date>_0.m4a", "<date>_1.m4a", …; the name is reserved by creating the empty
// file with O_EXCL.
#pragma once

#include <QDateTime>
#include <QString>

namespace TrackAudioFiles {

// The n-th free-name candidate after `candidate` ("a.mp3", 1 → "a_1.mp3"; "a_1.mp3", 2 → "a_1_2.mp3").
QString nextCandidate(const QString &candidate, int counter);

// Places `source` in `folder` under a free name and answers the new path; empty (with the
// reason) when the source cannot be read or nothing can be made there. A source already
// inside the folder is placed again under a new name, as any other.
QString placeUnderFreeName(const QString &source, const QString &folder, QString *error = nullptr);

// A save keeps the record of a clip whose file is missing: the clip keeps a name in the new
// project folder with no file under it. claimNameForMissing answers the first name of the
// free-name sequence of `name` that holds no file in `folder` and is not claimed yet, and
// claims it, so no other clip's file is placed under it until forgetClaimedNames() (called
// when a save begins).
QString claimNameForMissing(const QString &name, const QString &folder);
void forgetClaimedNames();

// Reserves a recording's file in `folder` for the time `when` (local time) and answers its
// path; empty (with the reason) when the folder takes no new file.
QString reserveRecordingPath(const QString &folder, const QDateTime &when, QString *error = nullptr);

} // namespace TrackAudioFiles
