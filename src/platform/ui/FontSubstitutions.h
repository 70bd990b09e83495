// The program's own font substitutions. The windows and templates name families that a Linux
// machine does not have ("Lucida Grande", "Times", ...); left to the machine's font
// configuration they become whatever it prefers (ImageMagick's fonts make "Times" Nimbus
// Roman), so windows and movies would differ from machine to machine. The substitution file
// shipped in the resources ("fonts/korvane-fonts.conf") maps each to a font the program
// installs (Noto, DejaVu); it is loaded ahead of the system's configuration, so its rules come
// first.
#pragma once

#include <QString>

namespace kv::ui {

// The substitution file of the resource folder ("" when it is missing).
QString fontSubstitutionFile();

// Makes fontconfig's current configuration the program's rules followed by the system's.
// Call before the QApplication is made (Qt reads the font list once). False, with the reason
// logged, when the file is missing or fontconfig refuses it; the system's configuration then
// stays as it was.
bool loadFontSubstitutions(const QString &file = fontSubstitutionFile());

} // namespace kv::ui
