// nirvel-saklavar: the tray host around the local core.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "config/app_config.h"
#include "config/page_delivery.h"
#include "core_health.h"
#include "core_process.h"
#include "launch_at_login/launch_at_login_plugin.h"
#include "lifecycle.h"
#include "main_window.h"
#include "shell/app.h"
#include "shell/child_process_plugin.h"
#include "shell/single_instance.h"
#include "tray.h"
#if SAKLAVAR_HAVE_UPDATER
#include "update/updater_plugin.h"
#endif
#if SAKLAVAR_WEBDRIVER_AUTOMATION
#include "webdriver_automation.h"
#endif
#ifdef _WIN32
#include <windows.h>
#endif

using namespace saklavar;

int main()
{
#if SAKLAVAR_WEBDRIVER_AUTOMATION
    // Test build only: WebDriver reaches the main window's view through the inspector port.
    allow_webdriver_automation();
#elif defined(_WIN32)
    // WebView2 passes these to its browser process, where they can open a
    // remote-debugging port, as WebKit's inspector variables do on Linux.
    ::SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
#else
    // WebKit opens a remote-inspector port for any process that inherits these.
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
    ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
#endif

    auto context = shell::materialise_context([] {
        return shell::Context{config::make_app_config(), &config::respond_to_asset_request, make_grant_table()};
    });
    if (!context) {
        std::fprintf(stderr, "%s\n", context.error().c_str());
        return EXIT_FAILURE;
    }

    shell::AppBuilder builder;
    builder.plugin(shell::make_single_instance_plugin(
        [](shell::AppHandle& app, std::vector<std::string> args, std::string cwd) { handle_second_instance(app, args, cwd); }));
    builder.plugin(shell::make_child_process_plugin());
#if SAKLAVAR_HAVE_UPDATER
    builder.plugin(make_updater_plugin());
#endif
    builder.plugin(make_launch_at_login_plugin());
    builder.manage(std::make_shared<CoreProcess>());
    builder.invoke_handler(handle_command);
    builder.setup([](shell::AppHandle& app) -> Result<void> {
        start_core(app);
        return build_tray(app);
    });
    builder.on_window_event(
        [](shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event) { handle_close_request(app, window, event); });

    auto app = builder.build(std::move(context).value());
    if (!app) {
        std::fprintf(stderr, "%s başlatılamadı: %s\n", std::string(shell::SHELL_NAME).c_str(), app.error().c_str());
        return EXIT_FAILURE;
    }
    return app->run([](shell::AppHandle& handle, shell::RunEvent& event) { handle_exit_requested(handle, event); });
}
