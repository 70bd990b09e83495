// The two named locks shared by the main thread and the frame thread: "playDataInitForPhoto"
// around every set-up and picture of the photo track's render controllers, and
// "playDataInitForText" around the title controller. Recursive, so a player may nest its own
// steps. Never held while waiting for the main thread.
#pragma once

#include <QString>

#include <mutex>

inline const QString kPlayDataInitForPhoto = QStringLiteral("playDataInitForPhoto");
inline const QString kPlayDataInitForText = QStringLiteral("playDataInitForText");

// The process-wide lock of that name (made on first use).
std::recursive_mutex &playDataLock(const QString &name);
