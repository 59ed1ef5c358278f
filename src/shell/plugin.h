#pragma once
// What a facility (updater, launch at login, child processes) offers the window
// shell: a name, its commands, an initialisation step run in registration order
// while the application is built, and a command entry point that the command
// bridge calls on a worker thread once the grant check has let the call through.
// Platform-free on purpose: facilities are tested without a window.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "config/app_config.h"

namespace saklavar::shell {

// Handles a web view's commands keep between calls (a pending update, downloaded
// bytes). Valid only in the web view that created them; guarded by its own lock.
class ResourceTable {
public:
    template <typename T>
    std::uint32_t add(std::shared_ptr<T> resource)
    {
        std::lock_guard lock(mutex_);
        auto rid = next_rid_++;
        resources_.emplace(rid, Entry{std::type_index(typeid(T)), std::move(resource)});
        return rid;
    }

    // The page chooses the handle, so a handle of another kind is refused like a
    // missing one instead of being cast to the wrong type.
    template <typename T>
    Result<std::shared_ptr<T>> get(std::uint32_t rid) const
    {
        std::lock_guard lock(mutex_);
        auto it = resources_.find(rid);
        if (it == resources_.end() || it->second.type != std::type_index(typeid(T)))
            return make_error(missing_resource_message(rid));
        return std::static_pointer_cast<T>(it->second.value);
    }

    bool remove(std::uint32_t rid)
    {
        std::lock_guard lock(mutex_);
        return resources_.erase(rid) > 0;
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        resources_.clear();
    }

    // The host's message for a handle that does not exist.
    static std::string missing_resource_message(std::uint32_t rid)
    {
        return "resource id " + std::to_string(rid) + " is invalid";
    }

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> value;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, Entry> resources_;
    std::uint32_t next_rid_ = 1;
};

// What the host offers a facility, independent of the window system.
class PluginHost {
public:
    virtual ~PluginHost() = default;
    virtual const config::AppConfig& config() const = 0;
    // The program's own command-line arguments, without the program path.
    virtual std::vector<std::string> process_arguments() const = 0;
    // The pre-exit clean-up: empties every web view's resource table.
    virtual void cleanup_before_exit() = 0;
};

// One call from a page, as the bridge hands it to a facility.
struct Invocation {
    std::string command; // the command's own name, e.g. "check" of "plugin:updater|check"
    nlohmann::json args = nlohmann::json::object();
    std::string window_label;
    std::string webview_label;
    std::string origin;
    ResourceTable* resources = nullptr; // the calling web view's table
    // Sends a message on a channel the page passed as an argument; failures are ignored.
    std::function<void(std::uint32_t channel_id, const nlohmann::json& message)> send_to_channel;
};

// A channel argument as the page's script passes it: "__CHANNEL__:<id>".
inline std::optional<std::uint32_t> parse_channel(const nlohmann::json& value)
{
    static constexpr std::string_view prefix = "__CHANNEL__:";
    if (!value.is_string())
        return std::nullopt;
    auto text = value.get<std::string>();
    if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size())
        return std::nullopt;
    std::uint64_t id = 0;
    for (char c : std::string_view(text).substr(prefix.size())) {
        if (c < '0' || c > '9' || id > UINT32_MAX / 10)
            return std::nullopt;
        id = id * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (id > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(id);
}

class Plugin {
public:
    virtual ~Plugin() = default;
    // The facility's namespace: "autostart", "shell", "updater".
    virtual std::string_view name() const = 0;
    // Every command the facility answers; the bridge reaches them as
    // "plugin:" + name() + "|" + command.
    virtual std::vector<std::string> commands() const = 0;
    // Run once while the application is built; an error fails the start.
    virtual Result<void> initialise(PluginHost& host) = 0;
    // Run on a worker thread; an error text rejects the page's call.
    virtual Result<nlohmann::json> invoke(PluginHost& host, const Invocation& call) = 0;
    // What the bridge calls: the same answer with its object keys in the order the
    // facility wrote them (nlohmann::json sorts them). Facilities whose answers
    // have a fixed key order override this one and answer invoke() through it.
    virtual Result<nlohmann::ordered_json> invoke_ordered(PluginHost& host, const Invocation& call)
    {
        auto answer = invoke(host, call);
        if (!answer.ok())
            return make_error(answer.error());
        return nlohmann::ordered_json(std::move(answer).value());
    }
};

} // namespace saklavar::shell
