#pragma once
// Which page may call which command: a table compiled at build time from the
// capability definitions, and the rule that applies it to every call.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace saklavar::shell {

// Patterns use '*' for any run of characters.
struct Grant {
    bool local_origin = true;                 // covers the program's own origin
    std::vector<std::string> remote_origins;  // URL patterns of other origins
    std::vector<std::string> windows;         // window-label patterns
    std::vector<std::string> webviews;        // web-view-label patterns
    std::optional<std::string> scope;         // key into GrantTable::command_scopes
};

struct GrantTable {
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
    std::map<std::string, nlohmann::json> command_scopes;
    std::map<std::string, nlohmann::json> plugin_scopes;
    // Whether the program's own commands need grants like facility commands.
    bool own_commands_need_grants = false;
};

struct CallOrigin {
    std::string window_label;
    std::string webview_label;
    std::string origin;  // scheme://host[:port] of the calling page
    bool is_local = false;
};

// The grants that cover this call, or nothing when none does or a denial matches.
std::optional<std::vector<Grant>> find_grants(const GrantTable& table, std::string_view command,
                                              const CallOrigin& caller);

bool matches_pattern(std::string_view pattern, std::string_view text);

} // namespace saklavar::shell
