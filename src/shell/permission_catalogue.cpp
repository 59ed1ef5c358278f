/*
 * Builds the fixed list of permission namespaces once, on first use: three facility namespaces
 * with their commands and default sets, an umbrella "core" namespace whose default set names each
 * core part's default, and one empty namespace per core part. make_namespace derives an allow- and
 * deny- pair for each command, spelled through permission_suffix.
 */
#include "shell/permission_catalogue.h"

#include <algorithm>

namespace saklavar::shell {

// Only underscores change: "download_and_install" becomes "download-and-install".
std::string permission_suffix(const std::string& command)
{
    std::string suffix = command;
    std::replace(suffix.begin(), suffix.end(), '_', '-');
    return suffix;
}

namespace {

// Permissions follow command order, allow before deny, so "is_enabled" yields "allow-is-enabled"
// and then "deny-is-enabled".
PermissionNamespace make_namespace(std::string name, std::vector<std::string> commands, std::vector<std::string> defaults)
{
    PermissionNamespace ns{std::move(name), std::move(commands), std::move(defaults), {}};
    for (const auto& command : ns.commands) {
        ns.permissions.push_back({"allow-" + permission_suffix(command), command, true});
        ns.permissions.push_back({"deny-" + permission_suffix(command), command, false});
    }
    return ns;
}

std::vector<PermissionNamespace> build()
{
    std::vector<PermissionNamespace> all;
    all.push_back(make_namespace("autostart", {"enable", "disable", "is_enabled"},
                                 {"allow-enable", "allow-disable", "allow-is-enabled"}));
    all.push_back(make_namespace("shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"allow-open"}));
    all.push_back(make_namespace("updater", {"check", "download", "install", "download_and_install"},
                                 {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
    // "core" has no commands, so it publishes no allow/deny permissions; its defaults are
    // "core:path:default", "core:event:default" and so on, in this listed order.
    const char* core_parts[] = {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"};
    std::vector<std::string> core_defaults;
    for (const char* part : core_parts)
        core_defaults.push_back(std::string("core:") + part + ":default");
    all.push_back(make_namespace("core", {}, core_defaults));
    // The per-part namespaces are appended alphabetically (app, event, image, …), not in the order
    // core_parts lists them.
    std::vector<std::string> sorted(std::begin(core_parts), std::end(core_parts));
    std::sort(sorted.begin(), sorted.end());
    for (const auto& part : sorted)
        all.push_back(make_namespace("core:" + part, {}, {}));
    return all;
}

} // namespace

const std::vector<PermissionNamespace>& permission_catalogue()
{
    // A function-local static, so the list is built on the first call, initialised once even when
    // the first calls run concurrently, and the same reference is returned afterwards.
    static const std::vector<PermissionNamespace> catalogue = build();
    return catalogue;
}

} // namespace saklavar::shell
