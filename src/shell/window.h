#pragma once
// A top-level window of the application, found by its label. Operations report
// failure instead of throwing; callers in the host ignore those failures.
#include <string_view>

#include "common/result.h"

namespace saklavar::shell {

class Window {
public:
    virtual ~Window() = default;
    virtual std::string_view label() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    // Raises the window and gives it the keyboard focus; a minimised window is left alone.
    virtual Result<void> set_focus() = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
};

// What happened to a window; only a close request can be cancelled.
class WindowEvent {
public:
    enum class Kind { CloseRequested, Moved, Resized, Focused, Destroyed };

    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    void prevent_close()
    {
        if (kind_ == Kind::CloseRequested)
            close_prevented_ = true;
    }
    bool close_prevented() const { return close_prevented_; }

private:
    Kind kind_;
    bool close_prevented_ = false;
};

} // namespace saklavar::shell
