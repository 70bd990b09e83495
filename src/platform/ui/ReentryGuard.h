// Keeps a handler from running inside itself. A modal alert opened from a text field's
// editingFinished takes the focus from the field, which sends editingFinished again while the
// first call still waits for the alert; the handler's guard drops that nested call.
//
//   connect(field, &QLineEdit::editingFinished, [this] { guard_.run([this] { checkField(); }); });
#pragma once

#include <utility>

namespace kv::ui {

class ReentryGuard {
public:
    // Runs the handler unless this guard is already running one; true when it ran.
    template <class Handler>
    bool run(Handler &&handler)
    {
        if (running_)
            return false;
        running_ = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{running_};
        std::forward<Handler>(handler)();
        return true;
    }

    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

} // namespace kv::ui
