#pragma once
// The page's way to the host's commands. An internal script, injected at
// document start, carries a per-process random invoke key; every call must
// bring it back, then passes the grant check, then reaches its handler: a
// facility ("plugin:<name>|<command>") or the program's own dispatcher.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/grant_table.h"

namespace saklavar::shell {

// One call as the page's script posts it.
struct BridgeCall {
    std::string key;
    std::string command;
    nlohmann::json args = nlohmann::json::object();
};

// Parses the posted text; nullopt for anything that is not a call.
std::optional<BridgeCall> parse_bridge_call(std::string_view posted);

// "scheme://host[:port]" of a page address.
std::string origin_of(std::string_view url);

// The script that hands `message` to the page's listener on `channel`.
std::string channel_script(std::uint32_t channel, const nlohmann::json& message);

class CommandBridge {
public:
    CommandBridge(); // draws a fresh invoke key
    const std::string& invoke_key() const { return key_; }
    // Constant-time comparison with the invoke key.
    bool accepts_key(std::string_view key) const;

    // The script injected into every page; `handler` is the message-handler name.
    std::string injected_script(std::string_view handler) const;

    // What happens to a call. Nullopt: dropped without an answer (wrong key).
    // Runs the command itself, so call it on a worker thread.
    std::optional<Result<nlohmann::ordered_json>> dispatch(AppHandle& app, const BridgeCall& call,
                                                           const CallOrigin& caller, const Invocation& context) const;

private:
    std::string key_;
};

} // namespace saklavar::shell
