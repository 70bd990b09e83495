// Diagnostic: logs what libdvdread reads from a DVD-video volume (name, title sets, program
// chains with their cells and times, cell addresses, the sizes of the title video objects).
#pragma once

#include <QString>

class LMDVDIO {
public:
    // Returns false when the path cannot be opened as a volume.
    static bool test(const QString &path);
};
