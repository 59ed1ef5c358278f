// The page in Edge WebView2 (compiled only with SAKLAVAR_WEBVIEW2_SDK). The
// loader DLL is loaded at run time from the program's folder, so a machine
// without it, or without the WebView2 runtime, gets the native notice instead
// of a program that does not start.
//
// The local origin (http://nirvel.localhost) is answered from the page table
// through a WebResourceRequested filter, with the composed headers per
// response. The command bridge's injected script expects a message handler
// whose postMessage returns a promise of the answer; a small prelude builds
// that handler over chrome.webview messages, so the bridge script is the same
// on both platforms.
//
// Interfaces are obtained only through getters and QueryInterface with the
// IID_ constants: the SDK header declares no __CRT_UUID_DECL for mingw, so
// ComPtr::As<T> or __uuidof(T) would leave __mingw_uuidof<T> undefined at
// link. A newer interface (ICoreWebView2_N) must be queried the same way:
// view->QueryInterface(IID_ICoreWebView2_N, reinterpret_cast<void**>(&newer)).
#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "common/constants.h"
#include "common/windows_text.h"
#include "shell/download_target.h"
#include "shell/page_download.h"
#include "shell/win32/web_view.h"
#include "shell/win32/webview2_page_rules.h"

using Microsoft::WRL::ComPtr;

namespace saklavar::shell::win32 {
namespace {

constexpr const char* MESSAGE_HANDLER = "saklavarIpc";

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
static_assert(std::is_same_v<CreateEnvironment, decltype(&CreateCoreWebView2EnvironmentWithOptions)>);

// A renderer or browser that dies again at once is not brought back forever.
constexpr int MAX_RECOVERIES_PER_MINUTE = 3;

// One line on stderr, written at once so lines do not interleave; the program
// is linked for the GUI subsystem, so it shows only when a parent passed
// handles. Called from callbacks and window messages, so it never throws.
void log_line(std::initializer_list<std::string_view> parts) noexcept
{
    try {
        std::string line = "[saklavar] WebView2 ";
        for (auto part : parts)
            line.append(part);
        line.append("\n");
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

// Logs a failed call with what was being done; true when it succeeded.
bool succeeded(HRESULT result, const char* what) noexcept
{
    if (SUCCEEDED(result))
        return true;
    try {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
        auto message = system_message(static_cast<std::uint32_t>(result));
        log_line({what, " başarısız: ", message, message.empty() ? "(" : " (", code, ")"});
    } catch (...) {
    }
    return false;
}

// A COM callback object around a function: the completion and event handlers
// WebView2 calls back into.
template <typename Interface, typename... Args>
class Callback final : public Interface {
public:
    Callback(const IID& iid, const char* what, std::function<HRESULT(Args...)> function)
        : iid_(iid), what_(what), function_(std::move(function))
    {
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // An exception must not unwind into WebView2's frames (undefined behaviour
    // across the COM boundary): it ends here, logged, as E_FAIL.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override
    {
        ComPtr<Interface> self(this); // a handler may remove itself (and its last reference) while it runs
        try {
            return function_(args...);
        } catch (const std::exception& error) {
            log_line({what_, " işleyicisinde hata: ", error.what()});
        } catch (...) {
            log_line({what_, " işleyicisinde bilinmeyen hata"});
        }
        return E_FAIL;
    }

private:
    IID iid_;
    const char* what_;
    std::function<HRESULT(Args...)> function_;
    std::atomic<ULONG> references_{1};
};

template <typename Interface, typename... Args>
ComPtr<Interface> make_callback(const IID& iid, const char* what,
                                std::type_identity_t<std::function<HRESULT(Args...)>> function)
{
    ComPtr<Interface> callback;
    callback.Attach(new Callback<Interface, Args...>(iid, what, std::move(function)));
    return callback;
}

// A text WebView2 allocated for us.
std::string take_text(LPWSTR text)
{
    std::string value = text ? utf8_from_wide(text) : std::string();
    ::CoTaskMemFree(text);
    return value;
}

template <typename Json>
std::string json_text(const Json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// window.webkit.messageHandlers[<handler>].postMessage(text) → a promise of the
// host's answer text, over chrome.webview messages tagged with a call number.
std::string bridge_prelude()
{
    std::string script = R"js((function () {
  if (!window.chrome || !window.chrome.webview) return;
  const webview = window.chrome.webview;
  const pending = new Map();
  let nextCall = 1;
  webview.addEventListener("message", function (event) {
    const data = event.data;
    if (!data || typeof data !== "object" || typeof data.saklavarReply !== "number") return;
    const resolve = pending.get(data.saklavarReply);
    if (!resolve) return;
    pending.delete(data.saklavarReply);
    resolve(data.text);
  });
  const handler = Object.freeze({
    postMessage(text) {
      return new Promise(function (resolve) {
        const call = nextCall++;
        pending.set(call, resolve);
        webview.postMessage({ saklavarCall: call, text: String(text) });
      });
    },
  });
  window.webkit = Object.freeze({ messageHandlers: Object.freeze({ "@HANDLER@": handler }) });
})();
)js";
    auto marker = script.find("@HANDLER@");
    script.replace(marker, 9, MESSAGE_HANDLER);
    return script;
}

std::string reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return status >= 500 ? "Internal Server Error" : "";
    }
}

// "nirvel.localhost/a/b?x#y" after the origin → "/a/b", as the Linux scheme handler sees it.
std::string request_path(const std::string& uri)
{
    std::string origin(LOCAL_ORIGIN_WINDOWS);
    std::string rest = uri.rfind(origin, 0) == 0 ? uri.substr(origin.size()) : std::string("/");
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? "/" : rest;
}

struct LibraryDeleter {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryDeleter>;

// A handler added to the view, removed again before the view is let go.
struct Subscription {
    EventRegistrationToken token{};
    bool added = false;
};

// What callbacks reach; they hold it weakly, so a window that is gone is left alone.
struct ViewState {
    HWND parent = nullptr;
    const config::WindowConfig* window = nullptr;
    detail::AppInner* inner = nullptr;
    UINT dpi = 96;
    RECT bounds{};
    std::wstring data_folder;
    bool com_started = false; // CoInitializeEx succeeded: balanced when the view goes
    Library loader;
    CreateEnvironment create_environment = nullptr;
    int creations_pending = 0; // environment or controller asked for, not answered yet
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    ComPtr<ICoreWebView2_4> view4; // DownloadStarting; null on a runtime too old for it
    unsigned generation = 0; // counts views made, so a late callback of a replaced one is ignored
    Subscription message;
    Subscription resource;
    Subscription new_window;
    Subscription navigation;
    Subscription process_failed;
    Subscription download;
    int recoveries = 0;
    std::chrono::steady_clock::time_point recovery_window{};
    std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
    std::unique_ptr<WebView> notice; // set when WebView2 cannot run here
};

// One event handler on the view, its token kept so close_view removes it again.
template <typename Handler, typename EventArgs, typename View, typename Add>
void listen(View& view, Add add, const IID& iid, const char* event, Subscription& subscription,
            std::function<void(EventArgs*)> handle)
{
    auto handler = make_callback<Handler, ICoreWebView2*, EventArgs*>(
        iid, event, [handle = std::move(handle)](ICoreWebView2*, EventArgs* args) -> HRESULT {
            handle(args);
            return S_OK;
        });
    subscription.added = succeeded((view.*add)(handler.Get(), &subscription.token), ("add_" + std::string(event)).c_str());
}

class WebView2View final : public WebView {
public:
    explicit WebView2View(const WebViewSetup& setup) : state_(std::make_shared<ViewState>())
    {
        state_->parent = setup.parent;
        state_->window = setup.window;
        state_->inner = setup.inner;
        state_->dpi = setup.dpi;
        state_->data_folder = setup.data_folder;
        ::GetClientRect(setup.parent, &state_->bounds);
        setup.inner->resource_tables.push_back(state_->resources);
        if (!load_runtime(*state_) || !create_environment(state_))
            show_notice(*state_);
    }

    ~WebView2View() override
    {
        auto& state = *state_;
        close_view(state);
        state.notice.reset();
        state.parent = nullptr;
        // Last, once nothing of WebView2 is held any more. A creation still in
        // flight would answer into an unloaded loader: then both stay (at exit).
        state.create_environment = nullptr;
        if (state.creations_pending > 0) {
            [[maybe_unused]] auto* kept = state.loader.release();
            state.com_started = false;
        }
        state.loader.reset();
        if (state.com_started)
            ::CoUninitialize();
        state.com_started = false;
    }

    void fit_to(const RECT& client, UINT dpi) override
    {
        state_->bounds = client;
        state_->dpi = dpi;
        if (state_->controller)
            succeeded(state_->controller->put_Bounds(client), "put_Bounds");
        if (state_->notice)
            state_->notice->fit_to(client, dpi);
    }

    // The window's keyboard focus goes on into the page, so its password field
    // takes typing without a click first.
    void take_focus() override
    {
        if (state_->controller)
            succeeded(state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), "MoveFocus");
    }

    // WebView2 places its own popups (pickers, menus) and accessibility data from
    // the parent's position, which it does not watch itself.
    void parent_moved() override
    {
        if (state_->controller)
            succeeded(state_->controller->NotifyParentWindowPositionChanged(), "NotifyParentWindowPositionChanged");
    }

private:
    static void show_notice(ViewState& state)
    {
        if (!state.notice && state.parent)
            state.notice = make_runtime_notice(state.parent, state.dpi);
    }

    // COM and the loader, once per view; false when WebView2 cannot run here.
    static bool load_runtime(ViewState& state)
    {
        // WebView2 needs a single-threaded apartment on the window's thread.
        HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        state.com_started = SUCCEEDED(com);
        if (!state.com_started && com != RPC_E_CHANGED_MODE) {
            succeeded(com, "CoInitializeEx");
            return false;
        }
        // Only the program's folder and System32: no loader planted elsewhere on the search path.
        state.loader.reset(::LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!state.loader) {
            succeeded(HRESULT_FROM_WIN32(::GetLastError()), "WebView2Loader.dll yüklemesi");
            return false;
        }
        state.create_environment = reinterpret_cast<CreateEnvironment>(
            reinterpret_cast<void*>(::GetProcAddress(state.loader.get(), "CreateCoreWebView2EnvironmentWithOptions")));
        if (!state.create_environment) {
            succeeded(HRESULT_FROM_WIN32(::GetLastError()), "CreateCoreWebView2EnvironmentWithOptions araması");
            return false;
        }
        return true;
    }

    // Starts making the environment, then the controller, in callbacks; false when it could not start.
    static bool create_environment(const std::shared_ptr<ViewState>& state)
    {
        std::weak_ptr<ViewState> weak = state;
        auto created = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                     ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "CreateCoreWebView2EnvironmentWithOptions",
            [weak](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                auto state = weak.lock();
                if (state)
                    --state->creations_pending;
                if (!state || !state->parent)
                    return S_OK;
                if (!succeeded(result, "CreateCoreWebView2EnvironmentWithOptions") || !environment) {
                    show_notice(*state); // typically: the runtime is not installed
                    return S_OK;
                }
                state->environment = environment;
                create_controller(state);
                return S_OK;
            });
        const wchar_t* folder = state->data_folder.empty() ? nullptr : state->data_folder.c_str();
        if (!succeeded(state->create_environment(nullptr, folder, nullptr, created.Get()),
                       "CreateCoreWebView2EnvironmentWithOptions"))
            return false;
        ++state->creations_pending;
        return true;
    }

    static void create_controller(const std::shared_ptr<ViewState>& state)
    {
        std::weak_ptr<ViewState> weak = state;
        auto created = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                     ICoreWebView2Controller*>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "CreateCoreWebView2Controller",
            [weak](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                auto state = weak.lock();
                if (state)
                    --state->creations_pending;
                if (!state || !state->parent)
                    return S_OK;
                if (!succeeded(result, "CreateCoreWebView2Controller") || !controller ||
                    !succeeded(controller->get_CoreWebView2(&state->view), "get_CoreWebView2")) {
                    show_notice(*state);
                    return S_OK;
                }
                state->controller = controller;
                ++state->generation;
                configure(state);
                return S_OK;
            });
        if (succeeded(state->environment->CreateCoreWebView2Controller(state->parent, created.Get()),
                      "CreateCoreWebView2Controller"))
            ++state->creations_pending;
        else
            show_notice(*state);
    }

    static void configure(const std::shared_ptr<ViewState>& state)
    {
        auto& view = *state->view.Get();
        ComPtr<ICoreWebView2Settings> settings;
        if (succeeded(view.get_Settings(&settings), "get_Settings")) {
            succeeded(settings->put_IsScriptEnabled(!state->window->javascript_disabled), "put_IsScriptEnabled");
            succeeded(settings->put_AreDevToolsEnabled(FALSE), "put_AreDevToolsEnabled");
            succeeded(settings->put_IsStatusBarEnabled(FALSE), "put_IsStatusBarEnabled");
            succeeded(settings->put_IsZoomControlEnabled(state->window->zoom_hotkeys_enabled), "put_IsZoomControlEnabled");
            succeeded(settings->put_IsWebMessageEnabled(TRUE), "put_IsWebMessageEnabled");
            succeeded(settings->put_AreHostObjectsAllowed(FALSE), "put_AreHostObjectsAllowed");
        }

        std::weak_ptr<ViewState> weak = state;
        auto filter = wide_from_utf8(std::string(LOCAL_ORIGIN_WINDOWS) + "/*");
        succeeded(view.AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                  "AddWebResourceRequestedFilter");
        // Our origin is answered from the page table, never from the network.
        listen<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2WebResourceRequestedEventArgs>(
            view, &ICoreWebView2::add_WebResourceRequested, IID_ICoreWebView2WebResourceRequestedEventHandler,
            "WebResourceRequested", state->resource, [weak](ICoreWebView2WebResourceRequestedEventArgs* args) {
                if (auto state = weak.lock())
                    answer_local_request(*state, args);
            });

        // The bridge's calls from the page.
        listen<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2WebMessageReceivedEventArgs>(
            view, &ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
            "WebMessageReceived", state->message, [weak](ICoreWebView2WebMessageReceivedEventArgs* args) {
                if (auto state = weak.lock())
                    receive_call(state, args);
            });

        // window.open and target=_blank would open a WebView2 popup with neither the
        // bridge nor the resource filter, whose requests for our origin would go to
        // the network. Handled without a new window: nothing opens.
        listen<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2NewWindowRequestedEventArgs>(
            view, &ICoreWebView2::add_NewWindowRequested, IID_ICoreWebView2NewWindowRequestedEventHandler,
            "NewWindowRequested", state->new_window, [](ICoreWebView2NewWindowRequestedEventArgs* args) {
                succeeded(args->put_Handled(TRUE), "NewWindowRequested put_Handled");
            });

        // The main view stays on our origin: elsewhere a page would hold the
        // bridge's key and find none of our files.
        listen<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2NavigationStartingEventArgs>(
            view, &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
            "NavigationStarting", state->navigation, [](ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR uri = nullptr;
                bool read = succeeded(args->get_Uri(&uri), "NavigationStarting get_Uri");
                if (!is_local_page_address(take_text(uri)) || !read)
                    succeeded(args->put_Cancel(TRUE), "NavigationStarting put_Cancel");
            });

        // A browser or renderer process that dies would leave a blank window.
        listen<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2ProcessFailedEventArgs>(
            view, &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler, "ProcessFailed",
            state->process_failed, [weak](ICoreWebView2ProcessFailedEventArgs* args) {
                auto state = weak.lock();
                COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                if (state && state->parent && succeeded(args->get_ProcessFailedKind(&kind), "get_ProcessFailedKind"))
                    recover(state, kind);
            });

        // Masked and restored documents go to the Downloads folder under a name no
        // file has; anything else the page or a link would download is refused.
        if (succeeded(view.QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(state->view4.GetAddressOf())),
                      "QueryInterface(ICoreWebView2_4)"))
            listen<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2DownloadStartingEventArgs>(
                *state->view4.Get(), &ICoreWebView2_4::add_DownloadStarting, IID_ICoreWebView2DownloadStartingEventHandler,
                "DownloadStarting", state->download, [weak](ICoreWebView2DownloadStartingEventArgs* args) {
                    if (auto state = weak.lock())
                        start_download(state, args);
                });

        succeeded(state->controller->put_Bounds(state->bounds), "put_Bounds");
        succeeded(state->controller->put_IsVisible(TRUE), "put_IsVisible");
        if (::GetFocus() == state->parent)
            succeeded(state->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), "MoveFocus");

        // The script is only certain to run in the first document once its
        // registration has completed, so the page is loaded from there. WebView2
        // runs it in every frame; guarded, it does nothing outside the top one.
        auto script = wide_from_utf8(
            top_frame_only(bridge_prelude() + state->inner->bridge->injected_script(MESSAGE_HANDLER)));
        unsigned generation = state->generation;
        auto on_script_added = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                             HRESULT, LPCWSTR>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, "AddScriptToExecuteOnDocumentCreated",
            [weak, generation](HRESULT result, LPCWSTR) -> HRESULT {
                auto state = weak.lock();
                if (!state || !state->view || state->generation != generation)
                    return S_OK;
                // Without the bridge the page still shows and reaches the core; only host commands fail.
                succeeded(result, "AddScriptToExecuteOnDocumentCreated");
                succeeded(state->view->Navigate(page_address(*state->window).c_str()), "Navigate");
                return S_OK;
            });
        if (!succeeded(view.AddScriptToExecuteOnDocumentCreated(script.c_str(), on_script_added.Get()),
                       "AddScriptToExecuteOnDocumentCreated"))
            succeeded(view.Navigate(page_address(*state->window).c_str()), "Navigate");
    }

    // A page or runtime that dies again at once is not restarted forever.
    static bool may_recover(ViewState& state)
    {
        auto now = std::chrono::steady_clock::now();
        if (state.recoveries == 0 || now - state.recovery_window > std::chrono::minutes(1)) {
            state.recovery_window = now;
            state.recoveries = 0;
        }
        return ++state.recoveries <= MAX_RECOVERIES_PER_MINUTE;
    }

    // The browser process takes the whole view with it: it is made again. A
    // renderer's death leaves the view: the page is loaded again. Other helper
    // processes (GPU, utility …) are restarted by WebView2 itself.
    static void recover(const std::shared_ptr<ViewState>& state, COREWEBVIEW2_PROCESS_FAILED_KIND kind)
    {
        bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
        bool renderer = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
        if (!browser && !renderer) {
            log_line({"yardımcı süreci sona erdi (tür ", std::to_string(static_cast<int>(kind)), ")"});
            return;
        }
        if (!may_recover(*state)) {
            log_line({browser ? "tarayıcı" : "sayfa", " süreci bir dakikada ", std::to_string(MAX_RECOVERIES_PER_MINUTE),
                      " kezden çok sona erdi; yeniden başlatılmıyor"});
            if (browser) {
                close_view(*state);
                show_notice(*state);
            }
            return;
        }
        if (browser) {
            log_line({"tarayıcı süreci sona erdi; görünüm yeniden oluşturuluyor"});
            close_view(*state);
            if (!create_environment(state))
                show_notice(*state);
        } else {
            log_line({"sayfa süreci sona erdi; sayfa yeniden yükleniyor"});
            succeeded(state->view->Reload(), "Reload");
        }
    }

    // Handlers first, so none runs on a view half let go.
    static void close_view(ViewState& state)
    {
        if (state.view) {
            auto& view = *state.view.Get();
            auto remove = [&view](Subscription& subscription, auto method, const char* what) {
                if (subscription.added)
                    succeeded((view.*method)(subscription.token), what);
                subscription.added = false;
            };
            remove(state.message, &ICoreWebView2::remove_WebMessageReceived, "remove_WebMessageReceived");
            remove(state.resource, &ICoreWebView2::remove_WebResourceRequested, "remove_WebResourceRequested");
            remove(state.new_window, &ICoreWebView2::remove_NewWindowRequested, "remove_NewWindowRequested");
            remove(state.navigation, &ICoreWebView2::remove_NavigationStarting, "remove_NavigationStarting");
            remove(state.process_failed, &ICoreWebView2::remove_ProcessFailed, "remove_ProcessFailed");
        }
        if (state.view4 && state.download.added)
            succeeded(state.view4->remove_DownloadStarting(state.download.token), "remove_DownloadStarting");
        state.download.added = false;
        state.view4.Reset();
        if (state.controller)
            succeeded(state.controller->Close(), "Close");
        state.view.Reset();
        state.controller.Reset();
        state.environment.Reset();
    }

    // The page hears how its download ended, as on Linux; a view made since
    // (after a crash) is not the page that asked.
    static void tell_page(ViewState& state, unsigned generation, const nlohmann::json& detail)
    {
        if (!state.view || state.generation != generation)
            return;
        auto script = wide_from_utf8(download_event_script(detail));
        succeeded(state.view->ExecuteScript(script.c_str(), nullptr), "ExecuteScript(saklavar-download)");
    }

    static std::string utf8_of(const std::filesystem::path& path)
    {
        return utf8_from_wide(path.wstring());
    }

    // Only a file our own page made (its blob: or a data: URL) is saved, in the
    // Downloads folder under a name no file has yet; everything else is cancelled.
    static void start_download(const std::shared_ptr<ViewState>& state, ICoreWebView2DownloadStartingEventArgs* args)
    {
        ComPtr<ICoreWebView2DownloadOperation> download;
        LPWSTR target = nullptr;
        LPWSTR page = nullptr;
        bool read = state->view && succeeded(args->get_DownloadOperation(&download), "get_DownloadOperation") &&
                    succeeded(download->get_Uri(&target), "DownloadOperation get_Uri") &&
                    succeeded(state->view->get_Source(&page), "get_Source");
        auto target_text = take_text(target);
        auto page_text = take_text(page);
        if (!read || !is_page_download(LOCAL_ORIGIN_WINDOWS, page_text, target_text)) {
            succeeded(args->put_Cancel(TRUE), "DownloadStarting put_Cancel");
            return;
        }

        // WebView2's proposed path carries the page's file name (the link's download attribute).
        LPWSTR proposed = nullptr;
        succeeded(args->get_ResultFilePath(&proposed), "DownloadStarting get_ResultFilePath");
        std::wstring proposed_path = proposed ? proposed : L"";
        ::CoTaskMemFree(proposed);
        auto folder = downloads_folder();
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        auto path = unused_download_path(folder, utf8_of(std::filesystem::path(proposed_path).filename()));

        unsigned generation = state->generation;
        if (!succeeded(args->put_ResultFilePath(path.wstring().c_str()), "DownloadStarting put_ResultFilePath")) {
            succeeded(args->put_Cancel(TRUE), "DownloadStarting put_Cancel");
            tell_page(*state, generation, {{"state", "failed"}, {"detail", "Dosya kaydedilemedi: " + utf8_of(path)}});
            return;
        }
        // The page says where the file went; WebView2's download flyout would only repeat it.
        succeeded(args->put_Handled(TRUE), "DownloadStarting put_Handled");
        watch_download(state, generation, *download.Get(), path);
    }

    // Completed or interrupted, the page is told once and the handler removes itself.
    static void watch_download(const std::shared_ptr<ViewState>& state, unsigned generation,
                               ICoreWebView2DownloadOperation& download, const std::filesystem::path& chosen)
    {
        auto token = std::make_shared<EventRegistrationToken>();
        std::weak_ptr<ViewState> weak = state;
        auto changed = make_callback<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>(
            IID_ICoreWebView2StateChangedEventHandler, "DownloadOperation StateChanged",
            [weak, generation, token, chosen](ICoreWebView2DownloadOperation* download, IUnknown*) -> HRESULT {
                COREWEBVIEW2_DOWNLOAD_STATE now{};
                if (!succeeded(download->get_State(&now), "DownloadOperation get_State") ||
                    now == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
                    return S_OK;
                succeeded(download->remove_StateChanged(*token), "DownloadOperation remove_StateChanged");
                auto state = weak.lock();
                if (!state)
                    return S_OK;
                if (now == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
                    // Where WebView2 actually wrote it, should that differ from what was asked.
                    LPWSTR written = nullptr;
                    succeeded(download->get_ResultFilePath(&written), "DownloadOperation get_ResultFilePath");
                    std::filesystem::path path = written && *written ? std::filesystem::path(written) : chosen;
                    ::CoTaskMemFree(written);
                    tell_page(*state, generation,
                              {{"state", "saved"}, {"path", utf8_of(path)}, {"file", utf8_of(path.filename())}});
                    return S_OK;
                }
                COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason{};
                succeeded(download->get_InterruptReason(&reason), "DownloadOperation get_InterruptReason");
                log_line({"indirme yarıda kaldı (neden ", std::to_string(static_cast<int>(reason)), ")"});
                tell_page(*state, generation,
                          {{"state", "failed"},
                           {"detail", "Dosya kaydedilemedi: indirme yarıda kaldı (neden " +
                                          std::to_string(static_cast<int>(reason)) + ")"}});
                return S_OK;
            });
        succeeded(download.add_StateChanged(changed.Get(), token.get()), "DownloadOperation add_StateChanged");
    }

    static void answer_local_request(ViewState& state, ICoreWebView2WebResourceRequestedEventArgs* args)
    {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        if (!state.environment || !succeeded(args->get_Request(&request), "get_Request") ||
            !succeeded(request->get_Uri(&uri), "get_Uri"))
            return;
        auto path = request_path(take_text(uri));
        config::AssetResponse asset;
        if (state.inner->assets) {
            asset = state.inner->assets(path, LOCAL_ORIGIN_WINDOWS);
        } else {
            asset.status = 404;
            asset.mime_type = "text/plain";
        }
        auto header_text = wide_from_utf8(response_header_block(asset));
        ComPtr<IStream> body;
        body.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(asset.body.data()),
                                        static_cast<UINT>(asset.body.size())));
        if (!body) {
            // Still answered, so the request never goes on to the network.
            log_line({"SHCreateMemStream başarısız"});
            asset.status = 500;
            header_text.clear();
        }
        ComPtr<ICoreWebView2WebResourceResponse> response;
        auto reason = wide_from_utf8(reason_phrase(asset.status));
        if (succeeded(state.environment->CreateWebResourceResponse(body.Get(), asset.status, reason.c_str(),
                                                                   header_text.c_str(), &response),
                      "CreateWebResourceResponse"))
            succeeded(args->put_Response(response.Get()), "put_Response");
    }

    static void receive_call(const std::shared_ptr<ViewState>& state, ICoreWebView2WebMessageReceivedEventArgs* args)
    {
        LPWSTR json = nullptr;
        LPWSTR source = nullptr;
        if (!succeeded(args->get_WebMessageAsJson(&json), "get_WebMessageAsJson") ||
            !succeeded(args->get_Source(&source), "get_Source")) {
            ::CoTaskMemFree(json);
            ::CoTaskMemFree(source);
            return;
        }
        auto message = nlohmann::json::parse(take_text(json), nullptr, false);
        auto origin = origin_of(take_text(source));
        if (!message.is_object() || !message.contains("saklavarCall") || !message["saklavarCall"].is_number_integer() ||
            !message.contains("text") || !message["text"].is_string())
            return;
        auto call_number = message["saklavarCall"].get<std::int64_t>();
        auto call = parse_bridge_call(message["text"].get<std::string>());
        auto& inner = *state->inner;
        // A wrong key is dropped without an answer, as on Linux.
        if (!call || !inner.bridge->accepts_key(call->key) || !inner.workers)
            return;

        CallOrigin caller;
        caller.window_label = state->window->label;
        caller.webview_label = state->window->label;
        caller.origin = origin;
        caller.is_local = origin == LOCAL_ORIGIN_WINDOWS;

        Invocation context;
        context.window_label = caller.window_label;
        context.webview_label = caller.webview_label;
        context.origin = caller.origin;
        context.resources = state->resources.get();
        std::weak_ptr<ViewState> weak = state;
        context.send_to_channel = [weak, &inner](std::uint32_t channel, const nlohmann::json& message) {
            auto script = wide_from_utf8(channel_script(channel, message));
            inner.backend->post([weak, script] {
                if (auto state = weak.lock(); state && state->view)
                    succeeded(state->view->ExecuteScript(script.c_str(), nullptr), "ExecuteScript");
            });
        };

        inner.workers->submit([weak, &inner, call = std::move(*call), caller, context, call_number]() mutable {
            AppHandle app(inner);
            auto outcome = inner.bridge->dispatch(app, call, caller, context);
            if (!outcome)
                return;
            nlohmann::ordered_json answer;
            if (outcome->ok()) {
                answer["ok"] = true;
                answer["value"] = outcome->value();
            } else {
                answer["ok"] = false;
                answer["error"] = outcome->error();
            }
            nlohmann::json reply{{"saklavarReply", call_number}, {"text", json_text(answer)}};
            auto reply_text = wide_from_utf8(json_text(reply));
            inner.backend->post([weak, reply_text] {
                if (auto state = weak.lock(); state && state->view)
                    succeeded(state->view->PostWebMessageAsJson(reply_text.c_str()), "PostWebMessageAsJson");
            });
        });
    }

    std::shared_ptr<ViewState> state_;
};

} // namespace

std::unique_ptr<WebView> make_web_view(const WebViewSetup& setup) { return std::make_unique<WebView2View>(setup); }

} // namespace saklavar::shell::win32
