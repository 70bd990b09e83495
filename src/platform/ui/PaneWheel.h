// The mouse wheel in a scrolling pane of controls (the item editors): it scrolls the pane, and
// a control under the pointer takes it only while the user has given that control the keyboard
// focus, so scrolling never changes a value by passing over a slider or a pop-up.
#pragma once

class QWidget;

namespace kv::ui {

// Inside a scrolling pane, the controls under `container` that the mouse wheel would change
// (sliders, pop-ups, spin boxes; not scroll bars) take the wheel only while they have the
// keyboard focus; otherwise the wheel goes on to the pane, which scrolls. The wheel never gives
// them the focus. For controls that exist when it is called.
void takeWheelOnlyWhenFocused(QWidget *container);

} // namespace kv::ui
