// The export window's rules without the window: output paths, the DVD size estimate, the
// resolution advice, the disc status line and the checks of a user-given name.
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace ExportWndRules {

// Destination codes.
enum : int { DVD = 0, iTunes = 1, Movie = 2, Facebook = 3, YouTube = 4 };

struct Destination {
    QString title;       // of the title strip
    QString icon;        // image resource; empty for the DVD
    QString caption;
    QString explanation;
    QStringList formats; // the format pop-up's choices
};
// The destination of a code 0 … 4 (an empty one otherwise).
Destination destination(int code);

// The movie's output path: folder/name with its extension replaced by "mov", or, while a file
// is there, folder/name_1.mov, name_2.mov … (`exists` tells; default: the file system).
QString movieOutputPath(const QString &folder, const QString &name,
                        const std::function<bool(const QString &)> &exists = {});
// The DVD's output path for output kind 1 (VIDEO_TS folder), 2 (".dvdmedia") or 3 (".iso"),
// numbered "_1", "_2" … while something is there; empty for kind 0 (a disc).
QString dvdOutputPath(int kind, const QString &folder, const QString &name,
                      const std::function<bool(const QString &)> &exists = {});

// The DVD size estimate in bytes for a timeline of that many seconds at 8000 kbit/s.
int64_t totalUsedSpace(float seconds);

// The size line under the movie settings: "W*H", with the device advice of the Movie
// destination's format choices 1 … 3.
QString resolutionText(int code, int formatIndex, const QSizeF &size);

// The disc as the status line sees it.
struct DiscState {
    bool hasDevice = false;
    bool present = false;
    bool blank = false;
    int64_t writableSpace = 0; // bytes
};
inline const QString kReadyToBurn = QStringLiteral("Ready to burn");
// The status line for burning a DVD of `needed` bytes, and whether the burn can start.
QString burnStatus(const DiscState &disc, int64_t needed, bool *canBurn);
// Red, or light blue for "Ready to burn".
QColor statusColor(const QString &status);

// Why a name typed for the output cannot be used ("" when it can): empty, "/", "." or "..",
// more than 255 bytes; for a DVD also when no volume id can be made of it.
QString nameProblem(const QString &name, bool forDVD);
// Why nothing can be written into the folder ("" when it can).
QString folderProblem(const QString &folder);

} // namespace ExportWndRules
