#pragma once
// The permissions the registered facilities publish, so a grant can be written
// by permission name: per namespace a "default" set and, for every command c,
// "allow-c" and "deny-c" (underscores in c written as hyphens).
#include <string>
#include <vector>

namespace saklavar::shell {

struct Permission {
    std::string name;     // "allow-is-enabled"
    std::string command;  // "is_enabled"
    bool allows = true;
};

struct PermissionNamespace {
    std::string name;                       // "autostart", "core:window" …
    std::vector<std::string> commands;
    std::vector<std::string> default_set;   // permission names, possibly of other namespaces
    std::vector<Permission> permissions;    // allow-/deny- per command, in command order
};

// Every namespace of this build. The "core" namespaces hold the commands our own
// shell registers for pages, which is none.
const std::vector<PermissionNamespace>& permission_catalogue();

std::string permission_suffix(const std::string& command);

} // namespace saklavar::shell
