/*
 * Reads the updater configuration section into UpdateSettings, leaving the struct's defaults for
 * anything not set. find_key looks up each setting under its camelCase or kebab-case name and
 * treats both at once as an error, and small readers check each value's type. Endpoints are first
 * checked to be absolute URLs, and they must be https only once the insecure-transport switch has
 * been read.
 */
#include "update/update_settings.h"

#include "update/url.h"

namespace saklavar::update {
namespace {

using nlohmann::json;

// The value under either accepted name; both at once is ambiguous.
Result<const json*> find_key(const json& object, const char* name, const char* alternative)
{
    auto first = object.find(name);
    // A null alternative means the setting has a single name, and end() then stands for not found.
    auto second = alternative ? object.find(alternative) : object.end();
    if (first != object.end() && second != object.end())
        return make_error(std::string("both `") + name + "` and `" + alternative + "` are set");
    if (first != object.end())
        return &*first;
    if (second != object.end())
        return &*second;
    // An absent key is a success holding null, distinct from the ambiguous case, so callers test
    // the pointer.
    return static_cast<const json*>(nullptr);
}

Result<bool> read_bool(const json& object, const char* name, const char* alternative)
{
    const json* value = TRY(find_key(object, name, alternative));
    // An absent switch reads as false; a present null is not a boolean and fails.
    if (!value)
        return false;
    if (!value->is_boolean())
        return make_error(std::string("`") + name + "` must be a boolean, found " + value->type_name());
    return value->get<bool>();
}

Result<std::vector<std::string>> read_text_list(const json& value, const char* name)
{
    if (!value.is_array())
        return make_error(std::string("`") + name + "` must be a list of texts, found " + value.type_name());
    std::vector<std::string> items;
    for (const auto& item : value) {
        if (!item.is_string())
            return make_error(std::string("`") + name + "` must be a list of texts, found an item of type "
                              + item.type_name());
        items.push_back(item.get<std::string>());
    }
    return items;
}

Result<std::uint64_t> read_size(const json& value, const char* name)
{
    // Zero and negatives are refused; both integer forms are tried because the JSON reader may
    // store a positive number either way, and a float such as 1.5 matches neither and fails.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > 0)
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() > 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    // dump() shows the offending value as JSON text, e.g. 0 or "big".
    return make_error(std::string("`") + name + "` must be a positive whole number of bytes, found " + value.dump());
}

Result<InstallMode> read_install_mode(const json& value)
{
    // Names are matched exactly, case included, so "Quiet" is refused.
    if (value.is_string()) {
        auto text = value.get<std::string>();
        if (text == "basicUi")
            return InstallMode::BasicUi;
        if (text == "quiet")
            return InstallMode::Quiet;
        if (text == "passive")
            return InstallMode::Passive;
        return make_error("unknown `installMode` \"" + text + "\", expected one of \"basicUi\", \"quiet\", \"passive\"");
    }
    return make_error(std::string("`installMode` must be a text, found ") + value.type_name());
}

Result<void> read_windows(const json& windows, UpdateSettings& settings)
{
    if (!windows.is_object())
        return make_error(std::string("`windows` must be an object, found ") + windows.type_name());
    // Both keys are optional inside windows; an absent one leaves Passive mode or an empty
    // argument list.
    if (const json* mode = TRY(find_key(windows, "installMode", "install-mode")))
        settings.install_mode = TRY(read_install_mode(*mode));
    if (const json* args = TRY(find_key(windows, "installerArgs", "installer-args")))
        settings.installer_args = TRY(read_text_list(*args, "installerArgs"));
    return {};
}

} // namespace

Result<UpdateSettings> parse_update_settings(const nlohmann::json& section)
{
    if (!section.is_object())
        return make_error(std::string("the updater section must be an object, found ") + section.type_name());
    UpdateSettings settings;

    // endpoints has a single accepted name and may be absent; each entry must parse as an absolute
    // URL, and its scheme is judged later.
    if (const json* endpoints = TRY(find_key(section, "endpoints", nullptr))) {
        settings.endpoints = TRY(read_text_list(*endpoints, "endpoints"));
        for (const auto& endpoint : settings.endpoints)
            TRY(parse_absolute_url(endpoint));
    }

    // pubkey is the only required field; here it is only checked to be text, not decoded.
    const json* pubkey = TRY(find_key(section, "pubkey", nullptr));
    if (!pubkey)
        return make_error("missing field `pubkey`");
    if (!pubkey->is_string())
        return make_error(std::string("`pubkey` must be a text, found ") + pubkey->type_name());
    settings.pubkey = pubkey->get<std::string>();

    if (const json* windows = TRY(find_key(section, "windows", nullptr)))
        TRY_VOID(read_windows(*windows, settings));

    settings.dangerous_insecure_transport_protocol =
        TRY(read_bool(section, "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"));
    settings.dangerous_accept_invalid_certs =
        TRY(read_bool(section, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"));
    settings.dangerous_accept_invalid_hostnames =
        TRY(read_bool(section, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"));

    if (const json* size = TRY(find_key(section, "maxPackageSize", "max-package-size")))
        settings.max_package_size = TRY(read_size(*size, "maxPackageSize"));

    // The https rule runs after every switch is read, so key order in the section does not matter;
    // e.g. an http endpoint passes only with dangerousInsecureTransportProtocol set to true.
    if (!settings.dangerous_insecure_transport_protocol) {
        for (const auto& endpoint : settings.endpoints) {
            auto url = TRY(parse_absolute_url(endpoint));
            if (url.scheme != "https")
                return make_error(kInsecureEndpointMessage);
        }
    }
    return settings;
}

} // namespace saklavar::update
