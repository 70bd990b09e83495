// Whether the program runs with a real display: false on the display-less platforms
// (offscreen, minimal) and without a GUI application, where the services only log.
#pragma once

namespace kv::ui {

bool hasDisplay();

} // namespace kv::ui
