#pragma once
// Application-level events the event loop hands to the run-event handler.
namespace saklavar::shell {

class RunEvent {
public:
    enum class Kind { Ready, ExitRequested, Exit };

    static RunEvent ready() { return RunEvent(Kind::Ready, 0); }
    static RunEvent exit_requested(int code) { return RunEvent(Kind::ExitRequested, code); }
    static RunEvent exit(int code) { return RunEvent(Kind::Exit, code); }

    Kind kind() const { return kind_; }
    int exit_code() const { return exit_code_; }
    // Keeps the application running; only an exit request can be cancelled.
    void cancel_exit()
    {
        if (kind_ == Kind::ExitRequested)
            cancelled_ = true;
    }
    bool exit_cancelled() const { return cancelled_; }

private:
    RunEvent(Kind kind, int code) : kind_(kind), exit_code_(code) {}
    Kind kind_;
    int exit_code_;
    bool cancelled_ = false;
};

} // namespace saklavar::shell
