// Time texts of the timeline editor's clips and audio editor.
#pragma once

#include <QString>

namespace EditorTimeText {

// A clip's length as the ruler writes it: whole seconds "%ds" below a minute, else "%d:%02ds".
QString lineScale(float seconds);
// Minutes within the hour and seconds, two digits each: "mm:ss".
QString minutesSeconds(qint64 seconds);

} // namespace EditorTimeText
