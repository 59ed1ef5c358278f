// Drives the command bridge through a real web view: a page on the local
// origin calls core_health (answered by a small health server), a facility
// command, an unknown name and a keyless post, and reports what it saw through
// the bridge itself. Runs under xvfb-run; exit status 0 means every check held.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core_health.h"
#include "launch_at_login/launch_at_login_plugin.h"
#include "shell/app.h"
#include "shell/child_process_plugin.h"

using namespace saklavar;

namespace {

// The page makes each call in turn, stores its result or error text under a fixed key, and sends
// the whole record back through the report command; the keyless post goes straight to the message
// handler with a guessed key and is given 1.5 seconds, after which it counts as "no answer".
constexpr const char* PAGE = R"html(<!doctype html><html><body><script>
(async () => {
  const I = window.__SAKLAVAR_INTERNALS__;
  const seen = {};
  try { seen.health = await I.invoke("core_health", { ignored: true }); } catch (e) { seen.health_error = String(e); }
  try { await I.invoke("plugin:autostart|enable"); seen.acl = "ran"; } catch (e) { seen.acl = String(e); }
  try { await I.invoke("plugin:shell|execute", { program: "sh" }); seen.shell = "ran"; } catch (e) { seen.shell = String(e); }
  try { await I.invoke("nope"); seen.missing = "ran"; } catch (e) { seen.missing = String(e); }
  const keyless = window.webkit.messageHandlers.saklavarIpc.postMessage(JSON.stringify({ key: "guess", cmd: "core_health" }));
  seen.keyless = await Promise.race([keyless.then(() => "answered", () => "rejected"),
                                     new Promise(r => setTimeout(() => r("no answer"), 1500))]);
  // The bridge adds exactly one (non-enumerable) property to the page's global object.
  seen.extra_globals = Object.getOwnPropertyNames(window).filter(n => n.startsWith("__")).join(",");
  await I.invoke("report", seen);
})();
</script></body></html>)html";

// Count of failed checks; main exits 1 if any failed.
int failures = 0;

// Prints ok or FAIL for each check and carries on, so one run lists every failing check.
void expect(bool condition, const std::string& what)
{
    std::printf("%s: %s\n", condition ? "ok  " : "FAIL", what.c_str());
    failures += condition ? 0 : 1;
}

} // namespace

int main()
{
    // Both XDG homes point at one scratch folder, keeping the app's writes out of the user's
    // folders and letting the last check look there for an autostart entry.
    auto data = std::filesystem::temp_directory_path() / ("saklavar-bridge-e2e-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", data.c_str(), 1);

    httplib::Server health;
    // Answers 500 with a valid body, to show that core_health passes the body on whatever the
    // status.
    health.Get("/health", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content(R"({"configured":true,"unlocked":false,"pair_token":"t"})", "application/json");
    });
    // Binds a free loopback port; the invoke handler gives it to core_health.
    int port = health.bind_to_any_port("127.0.0.1");
    std::thread server([&] { health.listen_after_bind(); });

    config::AppConfig app_config;
    app_config.identifier = "com.example.bridge-test";
    app_config.product_name = "bridge test";
    config::WindowConfig window;
    window.visible = false;
    window.resizable = false;
    window.width = 300;
    window.height = 200;
    app_config.windows.push_back(window);

    nlohmann::json report;
    shell::AppBuilder builder;
    builder.plugin(shell::make_child_process_plugin());
    builder.plugin(make_launch_at_login_plugin());
    // Handles only the two test commands; nullopt leaves every other name, including the plugin
    // commands and the unknown one, to the shell.
    builder.invoke_handler([&](shell::AppHandle& app, const shell::Invocation& call) -> std::optional<Result<nlohmann::json>> {
        if (call.command == "core_health")
            return core_health(static_cast<std::uint16_t>(port));
        if (call.command == "report") {
            report = call.args;
            // Ending the run loop with 0 is how main knows the page reported in time.
            app.exit(0);
            return Result<nlohmann::json>(nullptr);
        }
        return std::nullopt;
    });
    auto assets = [](std::string_view path, std::string_view) {
        config::AssetResponse response;
        if (path == "/index.html") {
            response.mime_type = "text/html";
            response.body = PAGE;
        } else {
            response.status = 404;
            response.mime_type = "text/plain";
        }
        return response;
    };
    // With this empty grant table the checks below expect both plugin commands to be refused.
    auto app = builder.build(shell::Context{app_config, assets, shell::GrantTable{}});
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
        return 2;
    }
    // A page that never reports must not hang the test.
    std::thread watchdog([handle = app->handle()] {
        std::this_thread::sleep_for(std::chrono::seconds(40));
        handle.exit(3);
    });
    // Detached so main never joins it; the process ends without waiting out its 40 seconds.
    watchdog.detach();
    // Returns 3 if the watchdog ended the run, which fails the first check.
    int code = app->run(nullptr);
    health.stop();
    server.join();
    std::filesystem::remove_all(data);

    std::printf("page saw: %s\n", report.dump().c_str());
    expect(code == 0, "the page reported before the watchdog fired");
    // value() with a default turns a key the page never set into a failed comparison rather than
    // an exception.
    expect(report.value("health", nlohmann::json()) ==
               nlohmann::json::parse(R"({"configured":true,"unlocked":false,"pair_token":"t"})"),
           "core_health returns the core's body, status 500 or not");
    expect(report.value("acl", "") == "Command plugin:autostart|enable not allowed by ACL", "autostart refused by the grant check");
    expect(report.value("shell", "") == "Command plugin:shell|execute not allowed by ACL", "shell refused by the grant check");
    expect(report.value("missing", "") == "Command nope not found", "unknown name not found");
    // The keyless post must neither resolve nor reject within the page's 1.5-second wait.
    expect(report.value("keyless", "") == "no answer", "a keyless call gets no answer");
    expect(report.value("extra_globals", "?") == "__SAKLAVAR_INTERNALS__", "no global object for the page beyond the internal bridge");
    expect(!std::filesystem::exists(data / "autostart"), "the refused enable wrote no autostart entry");
    return failures == 0 ? 0 : 1;
}
