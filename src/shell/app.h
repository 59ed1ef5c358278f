#pragma once
// The window shell's public face: an AppBuilder that registers facilities,
// application state and handlers in a fixed order, the App it builds, and the
// AppHandle every handler receives. Platform-free: the backend behind it lives
// in src/shell/gtk/ (or another platform folder).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "config/app_config.h"
#include "config/page_delivery.h"
#include "shell/grant_table.h"
#include "shell/plugin.h"
#include "shell/run_event.h"
#include "shell/tray_icon.h"
#include "shell/window.h"

namespace saklavar::shell {

namespace detail {
struct AppInner;
}

class AppHandle final : public PluginHost {
public:
    explicit AppHandle(detail::AppInner& inner) : inner_(&inner) {}

    // Registered application state; asking for a type never registered is a
    // programming error and ends the process.
    template <typename T>
    T& state() const
    {
        return *static_cast<T*>(find_state(std::type_index(typeid(T))));
    }
    Window* window(std::string_view label) const;
    // Asks the event loop to exit with `code`; the run-event handler sees the
    // request first and may cancel it.
    void exit(int code) const;
    const config::Icon& default_window_icon() const;
    Result<void> add_tray_icon(TrayIconSpec tray) const;

    const config::AppConfig& config() const override;
    std::vector<std::string> process_arguments() const override;
    void cleanup_before_exit() override;

    // For the shell's own backends only.
    detail::AppInner& inner() const { return *inner_; }

private:
    void* find_state(std::type_index type) const;
    detail::AppInner* inner_;
};

using SecondInstanceHandler = std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;
using SetupHandler = std::function<Result<void>(AppHandle&)>;
using WindowEventHandler = std::function<void(AppHandle&, Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(AppHandle&, RunEvent&)>;
// The program's own commands: nullopt when the name is not one of them.
using CommandHandler = std::function<std::optional<Result<nlohmann::json>>(AppHandle&, const Invocation&)>;
using AssetResolver = std::function<config::AssetResponse(std::string_view path, std::string_view origin)>;

// Everything compiled in: the configuration record, the page table (behind the
// resolver) and the grant table.
struct Context {
    config::AppConfig config;
    AssetResolver assets;
    GrantTable grants;
};

// Builds the compiled context on a thread with an 8 MiB stack (generated
// initialisers can be deep); fails only if that thread cannot be created.
Result<Context> materialise_context(std::function<Context()> make);

class App {
public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    AppHandle handle() const;
    // Runs the event loop on the calling (main) thread until an exit is not
    // cancelled; returns the exit status after the shell has released its
    // tray icon, windows and other resources.
    int run(RunEventHandler on_run_event);

private:
    friend class AppBuilder;
    explicit App(std::unique_ptr<detail::AppInner> inner);
    std::unique_ptr<detail::AppInner> inner_;
};

class AppBuilder {
public:
    AppBuilder();
    AppBuilder(AppBuilder&&) noexcept;
    ~AppBuilder();

    AppBuilder& plugin(std::unique_ptr<Plugin> facility);
    template <typename T>
    AppBuilder& manage(std::shared_ptr<T> value)
    {
        add_state(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
        return *this;
    }
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupHandler handler);
    AppBuilder& on_window_event(WindowEventHandler handler);
    // Initialises the facilities in registration order, then the platform
    // backend. A second instance never returns from here.
    Result<App> build(Context context);

private:
    void add_state(std::type_index type, std::shared_ptr<void> value);
    std::unique_ptr<detail::AppInner> inner_;
};

// The name under which the shell reports that it could not start.
inline constexpr std::string_view SHELL_NAME = "saklavar-shell";

} // namespace saklavar::shell
