#include "saklavar_gen/config_source.h"

#include <array>
#include <cctype>
#include <string_view>

#include "saklavar_gen/cpp_literal.h"

namespace saklavar::gen {
namespace {

using nlohmann::json;

// Window settings this build understands, by their name in the configuration file.
// A setting outside this list fails the build rather than being silently dropped.
struct WindowField {
    std::string_view json_name;
    std::string_view member;
    json::value_t type;
};
constexpr std::array kWindowFields {
    WindowField { "label", "label", json::value_t::string },
    WindowField { "title", "title", json::value_t::string },
    WindowField { "url", "url", json::value_t::string },
    WindowField { "width", "width", json::value_t::number_float },
    WindowField { "height", "height", json::value_t::number_float },
    WindowField { "create", "create", json::value_t::boolean },
    WindowField { "resizable", "resizable", json::value_t::boolean },
    WindowField { "visible", "visible", json::value_t::boolean },
    WindowField { "center", "center", json::value_t::boolean },
    WindowField { "maximizable", "maximizable", json::value_t::boolean },
    WindowField { "minimizable", "minimizable", json::value_t::boolean },
    WindowField { "closable", "closable", json::value_t::boolean },
    WindowField { "decorations", "decorations", json::value_t::boolean },
    WindowField { "focus", "focus", json::value_t::boolean },
    WindowField { "focusable", "focusable", json::value_t::boolean },
    WindowField { "fullscreen", "fullscreen", json::value_t::boolean },
    WindowField { "maximized", "maximized", json::value_t::boolean },
    WindowField { "transparent", "transparent", json::value_t::boolean },
    WindowField { "alwaysOnTop", "always_on_top", json::value_t::boolean },
    WindowField { "skipTaskbar", "skip_taskbar", json::value_t::boolean },
    WindowField { "shadow", "shadow", json::value_t::boolean },
    WindowField { "dragDropEnabled", "drag_drop_enabled", json::value_t::boolean },
    WindowField { "useHttpsScheme", "use_https_scheme", json::value_t::boolean },
    WindowField { "incognito", "incognito", json::value_t::boolean },
    WindowField { "javascriptDisabled", "javascript_disabled", json::value_t::boolean },
    WindowField { "zoomHotkeysEnabled", "zoom_hotkeys_enabled", json::value_t::boolean },
};

bool has_type(const json& value, json::value_t type)
{
    if (type == json::value_t::number_float)
        return value.is_number();
    return value.type() == type;
}

Result<std::string> require_string(const json& parent, const char* key, const std::string& where)
{
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return make_error(where + "." + key + " must be a non-empty string");
    return it->get<std::string>();
}

Result<const json*> require_object(const json& parent, const char* key, const std::string& where)
{
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_object())
        return make_error(where + "." + key + " must be an object");
    return &*it;
}

bool is_semantic_version(std::string_view text)
{
    // MAJOR.MINOR.PATCH, numbers without leading zeros; pre-release and build parts allowed.
    auto core_end = text.find_first_of("-+");
    auto core = text.substr(0, core_end);
    int parts = 0;
    std::size_t i = 0;
    while (i <= core.size()) {
        auto dot = core.find('.', i);
        auto number = core.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
        if (number.empty() || (number.size() > 1 && number[0] == '0'))
            return false;
        for (char c : number) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        }
        ++parts;
        if (dot == std::string_view::npos)
            break;
        i = dot + 1;
    }
    return parts == 3 && (core_end == std::string_view::npos || core_end + 1 < text.size());
}

Result<std::string> window_source(const json& window, const std::string& where)
{
    if (!window.is_object())
        return make_error(where + " must be an object");
    std::string out = "    {\n        WindowConfig window;\n";
    for (const auto& [key, value] : window.items()) {
        const WindowField* field = nullptr;
        for (const auto& candidate : kWindowFields) {
            if (candidate.json_name == key)
                field = &candidate;
        }
        if (!field)
            return make_error(where + "." + key + " is not a window setting this build supports");
        if (!has_type(value, field->type))
            return make_error(where + "." + key + " has the wrong JSON type");
        out += "        window." + std::string(field->member) + " = ";
        if (field->type == json::value_t::string)
            out += "std::string(" + cpp_string_literal(value.get<std::string>()) + ")";
        else if (field->type == json::value_t::boolean)
            out += value.get<bool>() ? "true" : "false";
        else
            out += cpp_double_literal(value.get<double>());
        out += ";\n";
    }
    out += "        config.windows.push_back(std::move(window));\n    }\n";
    return out;
}

Result<std::string> security_source(const json& security)
{
    static constexpr std::array kKnown { "csp", "devCsp", "freezePrototype", "assetProtocol", "isolation",
        "withGlobalApi" };
    for (const auto& [key, value] : security.items()) {
        bool known = false;
        for (auto name : kKnown)
            known = known || key == name;
        if (!known)
            return make_error("app.security." + key + " is not a security setting this build supports");
    }
    auto optional_text = [&](const char* key) -> Result<std::string> {
        auto it = security.find(key);
        if (it == security.end() || it->is_null())
            return std::string("std::nullopt");
        if (!it->is_string())
            return make_error(std::string("app.security.") + key + " must be a string or null");
        return "std::string(" + cpp_string_literal(it->get<std::string>()) + ")";
    };
    auto flag = [&](const json& parent, const char* key, const char* where) -> Result<std::string> {
        auto it = parent.find(key);
        if (it == parent.end())
            return std::string("false");
        if (!it->is_boolean())
            return make_error(std::string(where) + key + " must be true or false");
        return std::string(it->get<bool>() ? "true" : "false");
    };

    std::string out;
    out += "    config.security.csp = " + TRY(optional_text("csp")) + ";\n";
    out += "    config.security.dev_csp = " + TRY(optional_text("devCsp")) + ";\n";
    out += "    config.security.freeze_prototype = " + TRY(flag(security, "freezePrototype", "app.security."))
        + ";\n";
    std::string asset_protocol = "false";
    if (auto it = security.find("assetProtocol"); it != security.end() && !it->is_null()) {
        if (!it->is_object())
            return make_error("app.security.assetProtocol must be an object");
        asset_protocol = TRY(flag(*it, "enable", "app.security.assetProtocol."));
    }
    out += "    config.security.asset_protocol_enabled = " + asset_protocol + ";\n";
    auto isolation = security.find("isolation");
    bool isolated = isolation != security.end() && !isolation->is_null();
    out += std::string("    config.security.isolation = ") + (isolated ? "true" : "false") + ";\n";
    out += "    config.security.with_global_api = " + TRY(flag(security, "withGlobalApi", "app.security."))
        + ";\n";
    return out;
}

} // namespace

Result<std::string> make_config_source(const json& config, const RgbaImage& default_icon)
{
    if (!config.is_object())
        return make_error("the configuration must be a JSON object");
    auto product_name = TRY(require_string(config, "productName", "configuration"));
    auto version = TRY(require_string(config, "version", "configuration"));
    if (!is_semantic_version(version))
        return make_error("configuration.version \"" + version + "\" is not a semantic version");
    auto identifier = TRY(require_string(config, "identifier", "configuration"));
    for (unsigned char c : identifier) {
        if (c >= 0x80 || !(std::isalnum(c) || c == '.' || c == '-'))
            return make_error("configuration.identifier may hold only ASCII letters, digits, '.' and '-'");
    }
    const json& package = *TRY(require_object(config, "package", "configuration"));
    auto package_name = TRY(require_string(package, "name", "package"));
    auto package_description = TRY(require_string(package, "description", "package"));
    std::string authors;
    if (auto it = package.find("authors"); it != package.end()) {
        if (!it->is_array())
            return make_error("package.authors must be an array of strings");
        for (const auto& author : *it) {
            if (!author.is_string())
                return make_error("package.authors must be an array of strings");
            authors += (authors.empty() ? "" : ", ") + author.get<std::string>();
        }
    }
    const json& app = *TRY(require_object(config, "app", "configuration"));

    std::string out;
    out += "// Generated by saklavar-gen from the configuration file; do not edit.\n";
    out += "#include \"config/app_config.h\"\n\n#include <cstdint>\n#include <utility>\n\n";
    out += "namespace saklavar::config {\nnamespace {\n\n";
    out += "constexpr std::uint8_t kDefaultIconRgba[" + std::to_string(default_icon.pixels.size()) + "] = {";
    out += cpp_byte_list(default_icon.pixels);
    out += "};\n\n";

    std::string sections;
    if (auto it = config.find("plugins"); it != config.end()) {
        if (!it->is_object())
            return make_error("configuration.plugins must be an object of sections");
        std::size_t index = 0;
        for (const auto& [name, section] : it->items()) {
            // Each section is kept as its JSON text and parsed when the record is built.
            std::string symbol = "kSection" + std::to_string(index++);
            out += "// The \"" + name + "\" section, as it stands in the configuration file.\n";
            out += "constexpr const char* " + symbol + " = " + cpp_string_literal(section.dump()) + ";\n";
            sections += "    config.plugins.emplace(std::string(" + cpp_string_literal(name)
                + "), nlohmann::json::parse(" + symbol + "));\n";
        }
    }
    out += "\n} // namespace\n\nAppConfig make_app_config()\n{\n    AppConfig config;\n";
    out += "    config.product_name = std::string(" + cpp_string_literal(product_name) + ");\n";
    out += "    config.version = std::string(" + cpp_string_literal(version) + ");\n";
    out += "    config.identifier = std::string(" + cpp_string_literal(identifier) + ");\n";
    out += "    config.package_name = std::string(" + cpp_string_literal(package_name) + ");\n";
    out += "    config.package_description = std::string(" + cpp_string_literal(package_description) + ");\n";
    out += "    config.package_authors = std::string(" + cpp_string_literal(authors) + ");\n";

    auto windows = app.find("windows");
    if (windows == app.end() || !windows->is_array())
        return make_error("app.windows must be an array");
    for (std::size_t i = 0; i < windows->size(); ++i)
        out += TRY(window_source((*windows)[i], "app.windows[" + std::to_string(i) + "]"));

    auto security = app.find("security");
    if (security == app.end() || !security->is_object())
        return make_error("app.security must be an object");
    out += TRY(security_source(*security));

    out += "    config.default_icon = Icon{" + std::to_string(default_icon.width) + ", "
        + std::to_string(default_icon.height) + ", std::span<const std::uint8_t>(kDefaultIconRgba)};\n";

    if (auto bundle = config.find("bundle");
        bundle != config.end() && bundle->is_object() && bundle->contains("externalBin")) {
        const auto& binaries = bundle->at("externalBin");
        if (!binaries.is_array())
            return make_error("bundle.externalBin must be an array of strings");
        for (const auto& binary : binaries) {
            if (!binary.is_string())
                return make_error("bundle.externalBin must be an array of strings");
            out += "    config.external_binaries.push_back(std::string("
                + cpp_string_literal(binary.get<std::string>()) + "));\n";
        }
    }
    out += sections;
    out += "    return config;\n}\n\n} // namespace saklavar::config\n";
    return out;
}

} // namespace saklavar::gen
