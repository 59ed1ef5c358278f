/*
 * Checks and routes the calls that page scripts post through the webview's message handler.
 * injected_script() plants a random per-bridge key inside a frozen page global. Each posted text
 * is parsed by parse_bridge_call(). dispatch() gives no answer when the key does not match, checks
 * grants, then sends "plugin:name|command" calls to the named plugin and every other command to
 * the application's command handler. channel_script() builds the script that hands a message to a
 * callback the page registered through transformCallback().
 */
#include "shell/command_bridge.h"

#include <sodium.h>

#include <algorithm>

#include "shell/backend.h"

namespace saklavar::shell {
namespace {

// Commands with this prefix address a plugin, and they always need a grant.
constexpr std::string_view FACILITY_PREFIX = "plugin:";

// 32 random bytes become 64 hex characters; the buffer holds one more byte for the terminator.
// sodium_init must succeed before randombytes_buf is used.
std::string random_key()
{
    if (sodium_init() < 0)
        std::abort(); // no random source: refuse to run with a guessable key
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// sodium_memcmp takes the same time wherever the bytes differ. The sizes are compared first
// because it needs equal lengths.
bool keys_equal(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::optional<BridgeCall> parse_bridge_call(std::string_view posted)
{
    // With exceptions turned off, malformed text yields a discarded value. That value is not an
    // object, so the function returns nullopt rather than throwing.
    auto message = nlohmann::json::parse(posted, nullptr, false);
    if (!message.is_object())
        return std::nullopt;
    auto key = message.find("key");
    auto command = message.find("cmd");
    if (key == message.end() || !key->is_string() || command == message.end() || !command->is_string())
        return std::nullopt;
    BridgeCall call{key->get<std::string>(), command->get<std::string>(), nlohmann::json::object()};
    // Missing or null args become an empty object; any other JSON value, even a number, is kept as
    // sent.
    if (auto args = message.find("args"); args != message.end() && !args->is_null())
        call.args = *args;
    return call;
}

std::string origin_of(std::string_view url)
{
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return std::string(url.substr(0, url.find(':')));
    auto authority_end = url.find_first_of("/?#", scheme_end + 3);
    return std::string(url.substr(0, authority_end));
}

// Each bridge gets a fresh key, so a key taken from another bridge or an earlier run does not
// match.
CommandBridge::CommandBridge() : key_(random_key()) {}

std::string channel_script(std::uint32_t channel, const nlohmann::json& message)
{
    // The guard makes the script do nothing on a page without the internals. The replace handler
    // turns invalid UTF-8 into U+FFFD instead of throwing.
    return "window.__SAKLAVAR_INTERNALS__&&window.__SAKLAVAR_INTERNALS__.channel(" + std::to_string(channel) + ","
           + message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

bool CommandBridge::accepts_key(std::string_view key) const { return keys_equal(key, key_); }

std::string CommandBridge::injected_script(std::string_view handler) const
{
    // The key stays in the closure: page scripts can call invoke() but cannot read it.
    std::string script = R"js((function () {
  if (window.__SAKLAVAR_INTERNALS__) return;
  const key = "@KEY@";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers["@HANDLER@"];
  const callbacks = new Map();
  let nextCallback = 1;
  const internals = {
    invoke(cmd, args) {
      if (!handler) return Promise.reject("the host bridge is not available");
      return handler.postMessage(JSON.stringify({ key: key, cmd: String(cmd), args: args === undefined ? {} : args }))
        .then(function (text) {
          const answer = JSON.parse(text);
          if (answer.ok) return answer.value;
          throw answer.error;
        });
    },
    transformCallback(callback) {
      const id = nextCallback++;
      callbacks.set(id, callback);
      return id;
    },
    channel(id, message) {
      const callback = callbacks.get(id);
      if (callback) callback(message);
    },
  };
  Object.defineProperty(window, "__SAKLAVAR_INTERNALS__", { value: Object.freeze(internals), writable: false, configurable: false });
})();
)js";
    // Replaces the first occurrence; each marker appears exactly once in the template above.
    auto replace = [&script](std::string_view marker, std::string_view value) {
        script.replace(script.find(marker), marker.size(), value);
    };
    replace("@KEY@", key_);
    replace("@HANDLER@", handler);
    return script;
}

std::optional<Result<nlohmann::ordered_json>> CommandBridge::dispatch(AppHandle& app, const BridgeCall& call,
                                                                      const CallOrigin& caller,
                                                                      const Invocation& context) const
{
    // A wrong key yields no answer at all, which is distinct from an error result.
    if (!accepts_key(call.key))
        return std::nullopt;
    auto& inner = app.inner();
    bool facility = call.command.rfind(FACILITY_PREFIX, 0) == 0;
    // Local callers reach the app's own commands without a grant unless own_commands_need_grants
    // is set. Plugin commands, and any call from a non-local caller, always need one.
    bool needs_grant = facility || inner.grants.own_commands_need_grants || !caller.is_local;
    if (needs_grant && !find_grants(inner.grants, call.command, caller))
        return Result<nlohmann::ordered_json>(make_error("Command " + call.command + " not allowed by ACL"));
    auto not_found = [&] { return Result<nlohmann::ordered_json>(make_error("Command " + call.command + " not found")); };

    Invocation invocation = context;
    invocation.args = call.args;
    if (facility) {
        // For plugin:shell|kill the plugin name is shell and the command is kill. A call with no
        // bar is reported as not found.
        auto rest = std::string_view(call.command).substr(FACILITY_PREFIX.size());
        auto bar = rest.find('|');
        if (bar == std::string_view::npos)
            return not_found();
        auto name = rest.substr(0, bar);
        invocation.command = std::string(rest.substr(bar + 1));
        // The first plugin with a matching name decides. A command outside its commands() list is
        // reported as not found, and the plugin is not invoked.
        for (auto& plugin : inner.plugins) {
            if (plugin->name() != name)
                continue;
            auto commands = plugin->commands();
            if (std::find(commands.begin(), commands.end(), invocation.command) == commands.end())
                return not_found();
            // An exception thrown by the plugin becomes an error result instead of leaving
            // dispatch().
            try {
                return plugin->invoke_ordered(app, invocation);
            } catch (const std::exception& error) {
                return Result<nlohmann::ordered_json>(make_error(error.what()));
            }
        }
        return not_found();
    }
    invocation.command = call.command;
    if (!inner.command_handler)
        return not_found();
    try {
        auto answer = inner.command_handler(app, invocation);
        // An empty answer from the handler means the app does not know the command.
        if (!answer)
            return not_found();
        if (!answer->ok())
            return Result<nlohmann::ordered_json>(make_error(answer->error()));
        // The answer is converted to ordered_json to match the type that the plugin path returns.
        return Result<nlohmann::ordered_json>(nlohmann::ordered_json(std::move(*answer).value()));
    } catch (const std::exception& error) {
        return Result<nlohmann::ordered_json>(make_error(error.what()));
    }
}

} // namespace saklavar::shell
