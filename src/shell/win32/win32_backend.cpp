// The Windows backend: a standard GetMessageW/DispatchMessageW loop on the main
// thread (the single-instance guard's receiving window relies on it), tasks
// from other threads through a message-only window, per-monitor DPI
// awareness, our top-level windows and the notification-area icon.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "common/windows_text.h"
#include "shell/backend.h"
#include "shell/win32/app_window.h"
#include "shell/win32/dpi.h"
#include "shell/win32/icon_image.h"
#include "shell/win32/notify_icon.h"
#include "shell/win32/window_class.h"

namespace saklavar::shell {
namespace win32 {
namespace {

// The class name is registered and then used for the message-only task window, and both uses have
// to agree on it; RegisterClassExW reporting an existing class still counts as success.
const wchar_t* TASK_WINDOW_CLASS = L"SaklavarTaskWindow";
// This message tells the task window to drain the queue. WM_APP values belong to the application,
// so this one cannot clash with a system message.
constexpr UINT RUN_TASKS = WM_APP + 2;

// %LOCALAPPDATA%\<identifier>: the web view's profile and cache.
std::wstring local_data_folder(const std::string& identifier)
{
    // If the known-folder lookup fails, the result is an empty string. The buffer is freed with
    // CoTaskMemFree whether or not the lookup succeeded.
    PWSTR base = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base)) && base)
        folder = std::wstring(base) + L"\\" + wide_from_utf8(identifier);
    ::CoTaskMemFree(base);
    return folder;
}

class Win32Backend final : public Backend {
public:
    // The constructing thread is recorded as the loop thread. post and quit compare against it, so
    // the backend has to be built on the thread that later calls run.
    Win32Backend(AppHandle app, detail::AppInner& inner)
        : app_(app), inner_(inner), loop_thread_(::GetCurrentThreadId())
    {
    }

    ~Win32Backend() override
    {
        // Windows and tray icons are destroyed before the task window. release also throws away
        // queued tasks without running them.
        release();
        task_window_.reset();
    }

    Result<void> initialise()
    {
        enable_per_monitor_dpi_awareness();
        TRY_VOID(register_window_class(TASK_WINDOW_CLASS, &route_to_object<Win32Backend>));
        // this is passed as the create parameter, and route_to_object stores it at WM_NCCREATE so
        // that handle_message sees every later message. HWND_MESSAGE keeps the window invisible
        // and limited to messages.
        HWND window = ::CreateWindowExW(0, TASK_WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleW(nullptr), this);
        if (!window)
            return make_error(last_error_text("CreateWindowExW"));
        // Until this is stored, enqueue cannot post a wake-up, so tasks queued earlier wait for
        // the next push onto an empty queue.
        task_window_.reset(window);
        const auto& icon = inner_.config.default_icon;
        // A bad default icon is not an error. Windows then get a null icon.
        if (auto made = icon_from_rgba(icon.width, icon.height, icon.rgba))
            window_icon_ = std::move(made).value();
        return {};
    }

    Result<void> create_window(const config::WindowConfig& config) override
    {
        // Labels must be unique because window() returns the first match.
        if (window(config.label))
            return make_error("a window labelled " + config.label + " already exists");
        auto created = TRY(AppWindow::create(app_, config, window_icon_.get(), local_data_folder(inner_.config.identifier)));
        windows_.push_back(std::move(created));
        return {};
    }

    Window* window(std::string_view label) override
    {
        for (auto& window : windows_)
            if (window->label() == label)
                return window.get();
        return nullptr;
    }

    Result<void> add_tray_icon(TrayIconSpec tray) override
    {
        // The handler and handle are copied into the callback because the spec itself is moved
        // into NotifyIcon.
        auto handler = tray.on_menu_event;
        auto app = app_;
        auto owner_class = wide_from_utf8(inner_.config.identifier + "-tray");
        auto icon = TRY(NotifyIcon::create(owner_class, std::move(tray), [handler, app](const std::string& id) mutable {
            if (handler)
                handler(app, id);
        }));
        trays_.push_back(std::move(icon));
        return {};
    }

    void run(std::function<void()> on_ready) override
    {
        // on_ready is queued before the loop starts, so it runs as the loop's first RUN_TASKS
        // dispatch rather than before the loop.
        enqueue(std::move(on_ready));
        running_ = true;
        MSG message;
        // GetMessageW returns 0 for WM_QUIT and -1 on error, and both end the loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        running_ = false;
    }

    bool running() const override { return running_; }

    void post(std::function<void()> task) override
    {
        // On the loop thread the task runs at once, ahead of anything already queued. From other
        // threads, tasks are queued and run in order.
        if (::GetCurrentThreadId() == loop_thread_) {
            task();
            return;
        }
        enqueue(std::move(task));
    }

    void quit() override
    {
        // PostQuitMessage only affects the calling thread's queue, so another thread has to post
        // WM_QUIT straight to the loop thread.
        if (::GetCurrentThreadId() == loop_thread_)
            ::PostQuitMessage(0);
        else
            ::PostThreadMessageW(loop_thread_, WM_QUIT, 0, 0);
    }

    void release() override
    {
        trays_.clear(); // removes the icons from the notification area
        windows_.clear();
        // The queue is cleared under the lock because other threads may still be calling post.
        std::lock_guard lock(tasks_mutex_);
        tasks_.clear();
    }

    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message != RUN_TASKS)
            return ::DefWindowProcW(window, message, wparam, lparam);
        // Each task is taken out under the lock and run outside it, so a task can enqueue more
        // work without deadlocking. Tasks added during the drain run in this same pass.
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(tasks_mutex_);
                if (tasks_.empty())
                    break;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return 0;
    }

private:
    void enqueue(std::function<void()> task)
    {
        bool wake;
        {
            std::lock_guard lock(tasks_mutex_);
            // For example, three posts from a worker before the loop gets round to them produce
            // one RUN_TASKS message, and the handler runs all three.
            wake = tasks_.empty();
            tasks_.push_back(std::move(task));
        }
        // One wake-up drains the whole queue; a queue that was not empty has one pending.
        if (wake && task_window_)
            ::PostMessageW(task_window_.get(), RUN_TASKS, 0, 0);
    }

    AppHandle app_;
    detail::AppInner& inner_;
    DWORD loop_thread_;
    OwnedWindow task_window_;
    OwnedIcon window_icon_;
    std::vector<std::unique_ptr<AppWindow>> windows_;
    std::vector<std::unique_ptr<NotifyIcon>> trays_;
    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> tasks_;
    // Atomic because running() may be read without the task lock.
    std::atomic<bool> running_{false};
};

} // namespace
} // namespace win32

Result<std::unique_ptr<Backend>> make_backend(AppHandle handle)
{
    auto backend = std::make_unique<win32::Win32Backend>(handle, handle.inner());
    // The backend is only handed out after initialise succeeds. On failure the unique_ptr destroys
    // the partly built object.
    TRY_VOID(backend->initialise());
    return std::unique_ptr<Backend>(std::move(backend));
}

std::vector<std::string> current_process_arguments()
{
    int count = 0;
    // Index 0, the program path, is skipped. A failed parse gives null and an empty vector, and
    // LocalFree accepts that null.
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; arguments && i < count; ++i)
        args.push_back(utf8_from_wide(arguments[i]));
    ::LocalFree(arguments);
    return args;
}

} // namespace saklavar::shell
