#pragma once
// The seam between the platform-free application (app.cpp) and one platform
// backend (gtk/ on Linux). Only the shell itself includes this.
#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/app.h"
#include "shell/command_bridge.h"
#include "shell/worker_pool.h"

namespace saklavar::shell {

class Backend {
public:
    virtual ~Backend() = default;
    virtual Result<void> create_window(const config::WindowConfig& window) = 0;
    virtual Window* window(std::string_view label) = 0;
    virtual Result<void> add_tray_icon(TrayIconSpec tray) = 0;
    // Runs the loop; `on_ready` runs once inside it. Returns when quit() was called.
    virtual void run(std::function<void()> on_ready) = 0;
    virtual bool running() const = 0;
    // Runs `task` on the loop's thread (at once when already there).
    virtual void post(std::function<void()> task) = 0;
    virtual void quit() = 0;
    // Drops tray icons, windows and the bus connection, flushing pending replies.
    virtual void release() = 0;
};

// Creates the platform backend: fails when the display cannot be opened.
Result<std::unique_ptr<Backend>> make_backend(AppHandle handle);

// The program's own arguments, without the program path.
std::vector<std::string> current_process_arguments();

namespace detail {

struct AppInner {
    config::AppConfig config;
    AssetResolver assets;
    GrantTable grants;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;
    CommandHandler command_handler;
    SetupHandler setup;
    WindowEventHandler window_event_handler;
    RunEventHandler run_event_handler;
    std::unique_ptr<Backend> backend;
    std::optional<int> exit_code;
    std::vector<std::shared_ptr<ResourceTable>> resource_tables;
    std::unique_ptr<CommandBridge> bridge;
    // Last: destroyed first, so no command still runs once the rest is gone.
    std::unique_ptr<WorkerPool> workers;
};

} // namespace detail
} // namespace saklavar::shell
