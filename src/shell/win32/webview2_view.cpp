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
#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <type_traits>

#include "common/constants.h"
#include "common/windows_text.h"
#include "shell/win32/web_view.h"

using Microsoft::WRL::ComPtr;

namespace saklavar::shell::win32 {
namespace {

constexpr const char* MESSAGE_HANDLER = "saklavarIpc";

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// A COM callback object around a function: the completion and event handlers
// WebView2 calls back into.
template <typename Interface, typename... Args>
class Callback final : public Interface {
public:
    Callback(const IID& iid, std::function<HRESULT(Args...)> function) : iid_(iid), function_(std::move(function)) {}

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
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    IID iid_;
    std::function<HRESULT(Args...)> function_;
    std::atomic<ULONG> references_{1};
};

template <typename Interface, typename... Args>
ComPtr<Interface> make_callback(const IID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> function)
{
    ComPtr<Interface> callback;
    callback.Attach(new Callback<Interface, Args...>(iid, std::move(function)));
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

// What callbacks reach; they hold it weakly, so a window that is gone is left alone.
struct ViewState {
    HWND parent = nullptr;
    const config::WindowConfig* window = nullptr;
    detail::AppInner* inner = nullptr;
    UINT dpi = 96;
    RECT bounds{};
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    EventRegistrationToken message_token{};
    EventRegistrationToken resource_token{};
    std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
    std::unique_ptr<WebView> notice; // set when WebView2 cannot run here
};

class WebView2View final : public WebView {
public:
    explicit WebView2View(const WebViewSetup& setup) : state_(std::make_shared<ViewState>())
    {
        state_->parent = setup.parent;
        state_->window = setup.window;
        state_->inner = setup.inner;
        state_->dpi = setup.dpi;
        ::GetClientRect(setup.parent, &state_->bounds);
        setup.inner->resource_tables.push_back(state_->resources);
        if (auto failed = start(setup.data_folder); !failed.empty())
            show_notice(*state_);
    }

    ~WebView2View() override
    {
        auto& state = *state_;
        if (state.view) {
            state.view->remove_WebMessageReceived(state.message_token);
            state.view->remove_WebResourceRequested(state.resource_token);
        }
        if (state.controller)
            state.controller->Close();
        state.view.Reset();
        state.controller.Reset();
        state.environment.Reset();
        state.notice.reset();
        state.parent = nullptr;
    }

    void fit_to(const RECT& client, UINT dpi) override
    {
        state_->bounds = client;
        state_->dpi = dpi;
        if (state_->controller)
            state_->controller->put_Bounds(client);
        if (state_->notice)
            state_->notice->fit_to(client, dpi);
    }

private:
    static void show_notice(ViewState& state)
    {
        if (!state.notice && state.parent)
            state.notice = make_runtime_notice(state.parent, state.dpi);
    }

    // Returns an empty text once creation is under way; the rest happens in callbacks.
    std::string start(const std::wstring& data_folder)
    {
        // WebView2 needs a single-threaded apartment on the window's thread.
        HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(com) && com != RPC_E_CHANGED_MODE)
            return "COM could not start";
        // Only the program's folder and System32: no loader planted elsewhere on the search path.
        HMODULE loader = ::LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                                          LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!loader)
            return "WebView2Loader.dll is missing";
        auto create = reinterpret_cast<CreateEnvironment>(
            reinterpret_cast<void*>(::GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
        if (!create)
            return "WebView2Loader.dll has no environment entry";

        std::weak_ptr<ViewState> weak = state_;
        auto created = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                     ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [weak](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                auto state = weak.lock();
                if (!state || !state->parent)
                    return S_OK;
                if (FAILED(result) || !environment) {
                    show_notice(*state); // typically: the runtime is not installed
                    return S_OK;
                }
                state->environment = environment;
                create_controller(state);
                return S_OK;
            });
        HRESULT started = create(nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), nullptr, created.Get());
        if (FAILED(started))
            return "the WebView2 environment could not be created";
        return {};
    }

    static void create_controller(const std::shared_ptr<ViewState>& state)
    {
        std::weak_ptr<ViewState> weak = state;
        auto created = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                     ICoreWebView2Controller*>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [weak](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                auto state = weak.lock();
                if (!state || !state->parent)
                    return S_OK;
                if (FAILED(result) || !controller || FAILED(controller->get_CoreWebView2(&state->view))) {
                    show_notice(*state);
                    return S_OK;
                }
                state->controller = controller;
                configure(state);
                return S_OK;
            });
        if (FAILED(state->environment->CreateCoreWebView2Controller(state->parent, created.Get())))
            show_notice(*state);
    }

    static void configure(const std::shared_ptr<ViewState>& state)
    {
        auto& view = *state->view.Get();
        ComPtr<ICoreWebView2Settings> settings;
        if (SUCCEEDED(view.get_Settings(&settings))) {
            settings->put_IsScriptEnabled(!state->window->javascript_disabled);
            settings->put_AreDevToolsEnabled(FALSE);
            settings->put_IsStatusBarEnabled(FALSE);
            settings->put_IsZoomControlEnabled(state->window->zoom_hotkeys_enabled);
            settings->put_IsWebMessageEnabled(TRUE);
            settings->put_AreHostObjectsAllowed(FALSE);
        }

        // Document-created scripts run in the top frame only, so no other
        // frame learns the invoke key.
        auto script = wide_from_utf8(bridge_prelude() + state->inner->bridge->injected_script(MESSAGE_HANDLER));
        view.AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);

        std::weak_ptr<ViewState> weak = state;
        auto filter = wide_from_utf8(std::string(LOCAL_ORIGIN_WINDOWS) + "/*");
        view.AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        auto on_resource = make_callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                         ICoreWebView2WebResourceRequestedEventArgs*>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                if (auto state = weak.lock())
                    answer_local_request(*state, args);
                return S_OK;
            });
        view.add_WebResourceRequested(on_resource.Get(), &state->resource_token);

        auto on_message = make_callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                        ICoreWebView2WebMessageReceivedEventArgs*>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                if (auto state = weak.lock())
                    receive_call(state, args);
                return S_OK;
            });
        view.add_WebMessageReceived(on_message.Get(), &state->message_token);

        state->controller->put_Bounds(state->bounds);
        state->controller->put_IsVisible(TRUE);
        view.Navigate(page_address(*state->window).c_str());
    }

    static void answer_local_request(ViewState& state, ICoreWebView2WebResourceRequestedEventArgs* args)
    {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri)))
            return;
        auto path = request_path(take_text(uri));
        config::AssetResponse asset;
        if (state.inner->assets) {
            asset = state.inner->assets(path, LOCAL_ORIGIN_WINDOWS);
        } else {
            asset.status = 404;
            asset.mime_type = "text/plain";
        }
        std::string headers;
        if (!asset.mime_type.empty())
            headers += "Content-Type: " + asset.mime_type + "\r\n";
        for (const auto& [name, value] : asset.headers)
            headers += name + ": " + value + "\r\n";
        ComPtr<IStream> body;
        body.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(asset.body.data()),
                                        static_cast<UINT>(asset.body.size())));
        ComPtr<ICoreWebView2WebResourceResponse> response;
        auto reason = wide_from_utf8(reason_phrase(asset.status));
        auto header_text = wide_from_utf8(headers);
        if (SUCCEEDED(state.environment->CreateWebResourceResponse(body.Get(), asset.status, reason.c_str(),
                                                                   header_text.c_str(), &response)))
            args->put_Response(response.Get());
    }

    static void receive_call(const std::shared_ptr<ViewState>& state, ICoreWebView2WebMessageReceivedEventArgs* args)
    {
        LPWSTR json = nullptr;
        LPWSTR source = nullptr;
        if (FAILED(args->get_WebMessageAsJson(&json)) || FAILED(args->get_Source(&source))) {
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
                    state->view->ExecuteScript(script.c_str(), nullptr);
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
                    state->view->PostWebMessageAsJson(reply_text.c_str());
            });
        });
    }

    std::shared_ptr<ViewState> state_;
};

} // namespace

std::unique_ptr<WebView> make_web_view(const WebViewSetup& setup) { return std::make_unique<WebView2View>(setup); }

} // namespace saklavar::shell::win32
