// The program's log. Its messages (the system's log lines such as "finish loadddd" and
// "Invilidate Size", warnings, errors) go to a file in the program's cache folder instead of the
// terminal it was started from; critical and fatal messages also go to standard error. The
// previous run's log is kept beside it (".1"); a log grown past its limit stops growing.
#pragma once

#include <QString>

namespace kv {

// Routes Qt's messages of the whole process to `path` (its folder is made). False, with the
// messages left where they went, when the file cannot be opened.
bool installLogFile(const QString &path, qint64 limitBytes = 20 * 1024 * 1024);
// Routes them back to the handler there was before; the file is closed.
void uninstallLogFile();

} // namespace kv
