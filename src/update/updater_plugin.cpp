/*
 * Implements the updater plugin's four commands over settings and a public key loaded once in
 * initialise. check runs the update check and stores the offer as a PendingUpdate resource whose
 * handle it returns. download fetches and verifies the package into a DownloadedPackage resource,
 * install takes both handles and starts the installer, and download_and_install does both without
 * storing the bytes. Arguments reads each command's JSON arguments, and UpdaterEnvironment
 * supplies the HTTP client, limits, directories and installer launch.
 */
#include "update/updater_plugin.h"

#include <algorithm>
#include <cstdlib>

#include "update/installer_files.h"
#include "update/installer_launch.h"
#include "update/minisign.h"
#include "update/package_download.h"
#include "update/package_format.h"
#include "update/path_text.h"
#include "update/pending_update.h"
#include "update/signed_release.h"
#include "update/update_check.h"
#include "update/update_settings.h"
#include "update/url.h"

namespace saklavar::update {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Reads the command's named arguments; null counts as absent.
class Arguments {
public:
    // Holds a reference and a view, so an Arguments must not outlive the call's args; each command
    // builds its own.
    Arguments(const json& args, std::string_view command) : args_(args), command_(command) {}

    const json* find(const char* name) const
    {
        // A non-object args value makes every argument absent rather than an error.
        if (!args_.is_object())
            return nullptr;
        auto it = args_.find(name);
        return it == args_.end() || it->is_null() ? nullptr : &*it;
    }

    Error invalid(const char* name, std::string_view expected) const
    {
        return make_error("invalid argument `" + std::string(name) + "` for command `" + std::string(command_)
                          + "`: expected " + std::string(expected));
    }

    Result<std::optional<std::string>> text(const char* name) const
    {
        const json* value = find(name);
        if (!value)
            return std::optional<std::string>{};
        if (!value->is_string())
            return invalid(name, "a text");
        return std::optional<std::string>(value->get<std::string>());
    }

    Result<bool> flag(const char* name) const
    {
        const json* value = find(name);
        if (!value)
            return false;
        if (!value->is_boolean())
            return invalid(name, "a boolean");
        return value->get<bool>();
    }

    // A whole number that is not negative, whichever way the JSON reader stored it.
    static std::optional<std::uint64_t> whole_number(const json& value)
    {
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>();
        if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
            return static_cast<std::uint64_t>(value.get<std::int64_t>());
        return std::nullopt;
    }

    // A handle must be present and a whole number within 32 bits; e.g. 4294967296, -1 and absence
    // are all refused.
    Result<std::uint32_t> handle(const char* name) const
    {
        const json* value = find(name);
        auto number = value ? whole_number(*value) : std::nullopt;
        if (!number || *number > UINT32_MAX)
            return invalid(name, "a resource handle");
        return static_cast<std::uint32_t>(*number);
    }

    Result<std::optional<std::chrono::milliseconds>> timeout() const
    {
        const json* value = find("timeout");
        if (!value)
            return std::optional<std::chrono::milliseconds>{};
        auto number = whole_number(*value);
        if (!number)
            return invalid("timeout", "a whole number of milliseconds");
        // Unsigned JSON numbers above INT64_MAX are clamped so the cast to the signed count stays
        // in range.
        auto clamped = std::min<std::uint64_t>(*number, static_cast<std::uint64_t>(INT64_MAX));
        return std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(static_cast<std::int64_t>(clamped)));
    }

    Result<std::optional<HeaderList>> headers() const
    {
        const json* value = find("headers");
        if (!value)
            return std::optional<HeaderList>{};
        if (!value->is_array())
            return invalid("headers", "a list of [name, value] pairs");
        HeaderList list;
        for (const auto& pair : *value) {
            // Each entry must be exactly a two-text array such as ["Accept", "application/json"];
            // any other shape rejects the whole list.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return invalid("headers", "a list of [name, value] pairs");
            list.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        return std::optional<HeaderList>(std::move(list));
    }

    Result<std::uint32_t> channel(const char* name) const
    {
        const json* value = find(name);
        // parse_channel decides what counts as a channel; absence and an unparsable value give the
        // same error.
        auto id = value ? shell::parse_channel(*value) : std::nullopt;
        if (!id)
            return invalid(name, "a channel");
        return *id;
    }

private:
    const json& args_;
    std::string_view command_;
};

class UpdaterPlugin final : public shell::Plugin {
public:
    explicit UpdaterPlugin(UpdaterEnvironment environment) : env_(std::move(environment)) {}

    std::string_view name() const override { return "updater"; }

    std::vector<std::string> commands() const override
    {
        return {"check", "download", "install", "download_and_install"};
    }

    Result<void> initialise(shell::PluginHost& host) override
    {
        const auto& plugins = host.config().plugins;
        auto section = plugins.find("updater");
        // A missing section is read as an empty object, so the reported error is then the missing
        // pubkey.
        auto settings = parse_update_settings(section == plugins.end() ? json::object() : section->second);
        if (!settings.ok())
            return make_error("the configuration section `plugins > updater` is invalid: " + settings.error());
        // Read now, so a bad key stops the start instead of failing after a download.
        auto key = decode_base64_text(settings->pubkey);
        // A base64 failure is folded into the same Result, so both failures share the message
        // below.
        auto parsed = key.ok() ? MinisignPublicKey::parse(*key) : Result<MinisignPublicKey>(make_error(key.error()));
        if (!parsed.ok())
            return make_error("the configuration section `plugins > updater` is invalid: `pubkey` is not a minisign "
                              "public key: " + parsed.error());
        // Settings and key are stored only after both succeed, so the settings_ test in
        // invoke_ordered also vouches for key_.
        settings_ = std::move(settings).value();
        key_ = parsed.value();
        return {};
    }

    Result<json> invoke(shell::PluginHost& host, const shell::Invocation& call) override
    {
        // The ordered answer is converted to plain json, whose objects follow nlohmann::json's
        // sorted key order.
        auto answer = TRY(invoke_ordered(host, call));
        return json(std::move(answer));
    }

    Result<ordered_json> invoke_ordered(shell::PluginHost& host, const shell::Invocation& call) override
    {
        if (!settings_)
            return make_error("the updater has not been initialised");
        if (!call.resources)
            return make_error("the updater was called without a resource table");
        // Exceptions from any command, such as JSON access errors, become an error Result instead
        // of leaving the plugin.
        try {
            if (call.command == "check")
                return check(host, call);
            if (call.command == "download")
                return download(call);
            if (call.command == "install")
                return install(host, call);
            if (call.command == "download_and_install")
                return download_and_install(host, call);
        } catch (const std::exception& e) {
            return make_error(e.what());
        }
        return make_error("unknown command `" + call.command + "` of the updater");
    }

private:
    Result<ordered_json> check(shell::PluginHost& host, const shell::Invocation& call)
    {
        Arguments args(call.args, call.command);
        CheckOptions options;
        options.headers = TRY(args.headers()).value_or(HeaderList{});
        options.timeout = TRY(args.timeout());
        options.proxy = TRY(args.text("proxy"));
        options.target = TRY(args.text("target"));
        options.allow_downgrades = TRY(args.flag("allowDowngrades"));
        // Without a caller timeout the check deadline applies; the low-speed limit is always set
        // and cannot be lifted per call.
        if (!options.timeout)
            options.timeout = env_.limits.check_deadline;
        options.low_speed = env_.limits.low_speed;

        const auto& config = host.config();
        auto offered = TRY(check_for_update(*env_.http, *settings_, config.version, options, env_.platform));
        if (!offered)
            return ordered_json(nullptr);

        // The PendingUpdate keeps everything later calls need, this check's headers, proxy and
        // downgrade flag included, so download and install work from the handle alone.
        auto update = std::make_shared<PendingUpdate>();
        update->endpoint_url = offered->endpoint_url;
        update->current_version = offered->current_version;
        update->version = offered->version.to_string();
        update->date = offered->date;
        update->notes = offered->notes;
        update->download_url = offered->download_url;
        update->signature = offered->signature;
        update->allow_downgrades = options.allow_downgrades;
        update->headers = options.headers;
        update->proxy = options.proxy;
        update->installer_args = settings_->installer_args;
        update->product_name = config.product_name;
        update->raw_json = std::move(offered->raw_json);
        // Checked before the handle exists, so a failure leaves no handle behind.
        if (update->date)
            TRY(update->date->format_rfc3339());
        // download and download_and_install read this handle as "rid", install as "updateRid".
        auto rid = call.resources->add(update);
        return update_info_json(rid, *update);
    }

    Result<std::vector<std::uint8_t>> fetch_verified(const shell::Invocation& call, const PendingUpdate& update)
    {
        Arguments args(call.args, call.command);
        auto channel = TRY(args.channel("onEvent"));
        auto headers = TRY(args.headers());
        auto timeout = TRY(args.timeout());

        // The check's headers (credentials, say) were meant for the update server:
        // a package elsewhere gets none of them unless the download names its own.
        if (!headers && !same_origin(update.endpoint_url, update.download_url))
            headers = HeaderList{};
        // Download headers fall back to the check's, a caller timeout wins over the download
        // deadline, and max_package_size caps the body, which the check left to its receiver.
        HttpRequest request{update.download_url,
                            headers.value_or(update.headers),
                            timeout.value_or(env_.limits.download_deadline),
                            update.proxy,
                            settings_->dangerous_accept_invalid_certs,
                            settings_->dangerous_accept_invalid_hostnames,
                            settings_->dangerous_insecure_transport_protocol,
                            env_.limits.low_speed,
                            settings_->max_package_size};
        // Progress events reach the onEvent channel only when the call has a sender; the channel
        // is parsed first, so a missing one fails before anything is fetched.
        auto send = [&](const json& event) {
            if (call.send_to_channel)
                call.send_to_channel(channel, event);
        };
        auto bytes = TRY(download_package(*env_.http, std::move(request), send));
        // The signature covers the downloaded bytes and the version recorded at check time, and
        // the bytes are returned only after this passes.
        TRY_VOID(verify_release(bytes, *key_, update.signature,
                                {update.version, update.current_version, update.allow_downgrades}));
        return bytes;
    }

    Result<ordered_json> download(const shell::Invocation& call)
    {
        Arguments args(call.args, call.command);
        auto update = TRY(call.resources->get<PendingUpdate>(TRY(args.handle("rid"))));
        // The package handle is added only after fetch_verified succeeds, so a failed download
        // adds no resource.
        auto package = std::make_shared<DownloadedPackage>();
        package->bytes = TRY(fetch_verified(call, *update));
        return ordered_json(call.resources->add(package));
    }

    Result<ordered_json> install(shell::PluginHost& host, const shell::Invocation& call)
    {
        Arguments args(call.args, call.command);
        auto update = TRY(call.resources->get<PendingUpdate>(TRY(args.handle("updateRid"))));
        // Both handles are looked up before anything runs, so a bad handle fails without touching
        // the disk.
        auto package = TRY(call.resources->get<DownloadedPackage>(TRY(args.handle("bytesRid"))));
        TRY_VOID(install_package(host, *update, package->bytes));
        return ordered_json(nullptr);
    }

    Result<ordered_json> download_and_install(shell::PluginHost& host, const shell::Invocation& call)
    {
        Arguments args(call.args, call.command);
        auto update = TRY(call.resources->get<PendingUpdate>(TRY(args.handle("rid"))));
        auto bytes = TRY(fetch_verified(call, *update));
        TRY_VOID(install_package(host, *update, bytes));
        return ordered_json(nullptr);
    }

    // Returns only on failure: on success the installer replaces this process.
    Result<void> install_package(shell::PluginHost& host, const PendingUpdate& update,
                                 std::span<const std::uint8_t> bytes)
    {
        // Support is checked before any folder is made, so an unsupported system leaves nothing on
        // disk.
        TRY_VOID(env_.installer_launch_supported());
        auto format = TRY(detect_package_format(bytes));
        auto directory = TRY(make_update_directory(env_.temp_directory(), update.product_name, update.version));
        // Declared before the held file, so the file is closed before its folder goes.
        FolderRemovedOnFailure folder{directory};
        std::optional<HeldFile> installer;
        // A zip is extracted within zip_limits and the installer found inside sets the format; any
        // other package is written out as one installer file.
        if (format == PackageFormat::Zip) {
            TRY_VOID(extract_zip(bytes, directory, env_.zip_limits));
            auto [found, found_format] = TRY(find_installer(directory));
            format = found_format;
            installer.emplace(TRY(hold_file(found)));
        } else {
            installer.emplace(TRY(write_installer_file(directory, update.product_name, update.version, format, bytes)));
        }

        auto forwarded = host.process_arguments();
        auto path = utf8_from_path(installer->path());
        // An MSI command also needs the system directory; every other format gets an NSIS command.
        auto command = format == PackageFormat::Msi
            ? msi_command(path, settings_->install_mode, forwarded, update.installer_args, TRY(env_.system_directory()))
            : TRY(nsis_command(path, settings_->install_mode, forwarded, update.installer_args));
        // Host cleanup must run before the launch, because a launch that succeeds is not expected
        // to return here.
        host.cleanup_before_exit();
        TRY_VOID(env_.launch_installer_and_exit(command));
        // Set only when the launch reports success, so the folder survives for the installer.
        folder.keep = true;
        return {};
    }

    // A folder that did not lead to a started installer is removed again.
    struct FolderRemovedOnFailure {
        std::filesystem::path path;
        bool keep = false;
        // remove_all gets an error_code, so a removal failure does not throw out of the
        // destructor.
        ~FolderRemovedOnFailure()
        {
            std::error_code ignored;
            if (!keep)
                std::filesystem::remove_all(path, ignored);
        }
    };

    UpdaterEnvironment env_;
    std::optional<UpdateSettings> settings_;
    std::optional<MinisignPublicKey> key_;
};

} // namespace

UpdaterEnvironment UpdaterEnvironment::system()
{
    UpdaterEnvironment env;
    env.http = make_system_http_client();
    // Each member is a function called at use, so the temp path is read when an install runs, not
    // when the environment is built.
    env.temp_directory = [] { return std::filesystem::temp_directory_path(); };
    env.system_directory = [] { return update::system_directory(); };
    env.installer_launch_supported = [] { return update::installer_launch_supported(); };
    env.launch_installer_and_exit = [](const InstallerCommand& command) {
        return update::launch_installer_and_exit(command);
    };
    return env;
}

std::unique_ptr<shell::Plugin> make_updater_plugin(UpdaterEnvironment environment)
{
    return std::make_unique<UpdaterPlugin>(std::move(environment));
}

} // namespace saklavar::update

namespace saklavar {

// Builds the plugin over the real system environment; the update::make_updater_plugin overload
// takes any other environment directly.
std::unique_ptr<shell::Plugin> make_updater_plugin()
{
    return update::make_updater_plugin(update::UpdaterEnvironment::system());
}

} // namespace saklavar
