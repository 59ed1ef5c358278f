// Windows single-instance guard: a named mutex is the lock, a hidden top-level
// window is the endpoint, and a second start hands over with WM_COPYDATA, which
// Windows delivers synchronously on the first instance's loop thread.
#include "shell/single_instance.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/windows_text.h"
#include "shell/backend.h"

namespace saklavar::shell {
namespace {

// Marks our hand-over among WM_COPYDATA messages ("SIHO").
constexpr ULONG_PTR HANDOVER_TAG = 0x5349484F;
// The first instance may hold the lock a moment before its window exists.
constexpr auto WINDOW_SEARCH_LIMIT = std::chrono::seconds(1);
constexpr auto WINDOW_SEARCH_STEP = std::chrono::milliseconds(50);
// How long a second start waits for the first to handle the hand-over (its
// loop may still be starting) before it runs as an ordinary instance.
constexpr UINT HANDOVER_TIMEOUT_MS = 10000;

struct Names {
    std::wstring mutex;
    std::wstring window_class;
    std::wstring window_title;
};

Names names_for(const std::string& identifier)
{
    auto id = wide_from_utf8(identifier);
    return {id + L"-sim", id + L"-sic", id + L"-siw"};
}

std::string current_directory()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return utf8_from_wide(buffer);
        }
        buffer.resize(length);
    }
}

std::vector<unsigned char> token_user(HANDLE process)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size))
        user.clear();
    ::CloseHandle(token);
    return user;
}

// Whether the window belongs to a process of the user running this one, so a
// hand-over never goes to another user's look-alike window.
bool owned_by_same_user(HWND window, DWORD& owner_pid)
{
    owner_pid = 0;
    ::GetWindowThreadProcessId(window, &owner_pid);
    if (owner_pid == 0)
        return false;
    HANDLE owner = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner_pid);
    if (!owner)
        return false;
    auto theirs = token_user(owner);
    ::CloseHandle(owner);
    auto ours = token_user(::GetCurrentProcess());
    if (theirs.empty() || ours.empty())
        return false;
    return ::EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.data())->User.Sid,
                      reinterpret_cast<TOKEN_USER*>(ours.data())->User.Sid);
}

HWND find_endpoint(const Names& names)
{
    auto deadline = std::chrono::steady_clock::now() + WINDOW_SEARCH_LIMIT;
    for (;;) {
        if (HWND window = ::FindWindowW(names.window_class.c_str(), names.window_title.c_str()))
            return window;
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(WINDOW_SEARCH_STEP);
    }
}

// True once the first instance has received and handled the hand-over.
bool hand_over(const Names& names)
{
    HWND window = find_endpoint(names);
    DWORD owner_pid = 0;
    if (!window || !owned_by_same_user(window, owner_pid))
        return false;
    auto message = encode_handover({current_directory(), current_process_arguments()});
    if (message.size() > MAX_HANDOVER_BYTES)
        return false;
    COPYDATASTRUCT data{HANDOVER_TAG, static_cast<DWORD>(message.size()), message.data()};
    // We were started by the user, so we may pass the right to come to the
    // foreground on to the instance that is about to show its window.
    ::AllowSetForegroundWindow(owner_pid);
    DWORD_PTR handled = FALSE;
    LRESULT sent = ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK,
                                         HANDOVER_TIMEOUT_MS, &handled);
    return sent != 0 && handled == TRUE;
}

class SingleInstancePlugin final : public Plugin {
public:
    explicit SingleInstancePlugin(SecondInstanceHandler handler) : handler_(std::move(handler)) {}
    ~SingleInstancePlugin() override
    {
        if (window_)
            ::DestroyWindow(window_);
        if (class_registered_)
            ::UnregisterClassW(names_.window_class.c_str(), ::GetModuleHandleW(nullptr));
        if (mutex_) {
            ::ReleaseMutex(mutex_);
            ::CloseHandle(mutex_);
        }
    }

    std::string_view name() const override { return "single-instance"; }
    std::vector<std::string> commands() const override { return {}; }
    Result<nlohmann::json> invoke(PluginHost&, const Invocation& call) override
    {
        return make_error("Command " + call.command + " not found");
    }

    Result<void> initialise(PluginHost& host) override
    {
        handle_.emplace(static_cast<AppHandle&>(host));
        names_ = names_for(host.config().identifier);

        ::SetLastError(ERROR_SUCCESS);
        mutex_ = ::CreateMutexW(nullptr, TRUE, names_.mutex.c_str());
        if (mutex_ && ::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mutex_);
            mutex_ = nullptr;
            if (hand_over(names_)) {
                std::fflush(nullptr);
                std::exit(0);
            }
            // Lock held but no endpoint answered (the first instance is starting
            // or ending, or the window is someone else's): an ordinary instance.
            return {};
        }
        // First instance, or the lock could not be made at all: open the endpoint.
        open_endpoint();
        return {};
    }

private:
    void open_endpoint()
    {
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &SingleInstancePlugin::window_procedure;
        window_class.hInstance = instance;
        window_class.lpszClassName = names_.window_class.c_str();
        class_registered_ = ::RegisterClassExW(&window_class) != 0;
        if (!class_registered_)
            return;
        // A real top-level window, never shown: FindWindowW does not see
        // message-only windows. The tool-window style keeps it off the taskbar.
        window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, names_.window_class.c_str(), names_.window_title.c_str(),
                                    WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
    }

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<SingleInstancePlugin*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        case WM_COPYDATA:
            return self && self->receive(*reinterpret_cast<const COPYDATASTRUCT*>(lparam)) ? TRUE : FALSE;
        case WM_CLOSE:
            return 0; // the endpoint lives as long as the instance; nobody closes it from outside
        default:
            return ::DefWindowProcW(window, message, wparam, lparam);
        }
    }

    // Runs on the loop thread while the sender waits in SendMessage. Windows
    // gives no sender identity here: what reaches this window comes from the
    // same desktop at no lower integrity level (UIPI drops the rest).
    bool receive(const COPYDATASTRUCT& data)
    {
        if (data.dwData != HANDOVER_TAG || data.cbData > MAX_HANDOVER_BYTES || (data.cbData > 0 && !data.lpData))
            return false;
        auto handover = decode_handover(std::string_view(static_cast<const char*>(data.lpData), data.cbData));
        if (!handover)
            return false;
        handler_(*handle_, std::move(handover->args), std::move(handover->cwd));
        return true;
    }

    SecondInstanceHandler handler_;
    std::optional<AppHandle> handle_;
    Names names_;
    HANDLE mutex_ = nullptr;
    bool class_registered_ = false;
    HWND window_ = nullptr;
};

} // namespace

std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceHandler on_second_instance)
{
    return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

} // namespace saklavar::shell
