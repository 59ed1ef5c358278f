/*
 * Turns the update server's JSON answer into an UpdateManifest, checking each field's type as it
 * is read. Helpers read optional and required texts and a url and signature pair. from_json then
 * picks the per-platform form or the flat form, depending on whether a non-null "platforms" is
 * present.
 */
#include "update/update_manifest.h"

#include "update/url.h"

namespace saklavar::update {
namespace {

using nlohmann::ordered_json;

Result<std::optional<std::string>> optional_text(const ordered_json& object, const char* key)
{
    auto it = object.find(key);
    // A missing key and an explicit null are both absent, so required_text reports either as not
    // set.
    if (it == object.end() || it->is_null())
        return std::optional<std::string>{};
    if (!it->is_string())
        return make_error(std::string("invalid type for `") + key + "`: expected a string, found " + it->type_name());
    return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_text(const ordered_json& object, const char* key, const std::string& where)
{
    auto text = TRY(optional_text(object, key));
    if (!text)
        return make_error(std::string("the `") + key + "` field was not set on the " + where);
    return *text;
}

Result<TargetEntry> read_target(const ordered_json& object, const std::string& where)
{
    TargetEntry entry;
    entry.url = TRY(required_text(object, "url", where));
    // The url must parse as absolute; the result is only checked, and the text is stored as given.
    if (auto url = parse_absolute_url(entry.url); !url.ok())
        return make_error("invalid value for `url`: " + url.error());
    entry.signature = TRY(required_text(object, "signature", where));
    return entry;
}

std::string strip_leading_v(std::string text)
{
    // Every leading 'v' is removed, not just one: "v1.2.0" and "vv1.2.0" both give "1.2.0", and
    // text of only 'v's becomes empty.
    auto first = text.find_first_not_of('v');
    return first == std::string::npos ? std::string{} : text.substr(first);
}

} // namespace

Result<UpdateManifest> UpdateManifest::from_json(const nlohmann::ordered_json& value)
{
    static const std::string response = "updater response";
    if (!value.is_object())
        return make_error(std::string("the updater response must be a JSON object, found ") + value.type_name());
    UpdateManifest manifest;

    auto version_text = TRY(optional_text(value, "version"));
    // "name" is read only when "version" is absent or null; a "version" that is not a string fails
    // instead of falling back.
    if (!version_text)
        version_text = TRY(optional_text(value, "name"));
    if (!version_text)
        return make_error("the `version` field was not set on the updater response");
    auto version = SemVer::parse(strip_leading_v(*version_text));
    if (!version.ok())
        return make_error("invalid value for `version`: " + version.error());
    manifest.version = std::move(version).value();

    manifest.notes = TRY(optional_text(value, "notes"));
    // pub_date is optional, but when it is given it must be RFC 3339 text, or the whole manifest
    // is refused.
    if (auto date = TRY(optional_text(value, "pub_date"))) {
        auto parsed = DateTime::parse_rfc3339(*date);
        if (!parsed.ok())
            return make_error("invalid value for `pub_date`: " + parsed.error());
        manifest.pub_date = parsed.value();
    }

    auto platforms = value.find("platforms");
    if (platforms != value.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return make_error(std::string("invalid type for `platforms`: expected an object, found ")
                              + platforms->type_name());
        std::map<std::string, TargetEntry> targets;
        // Each platform entry must be an object with its own url and signature, and one bad entry
        // fails the whole manifest; the std::map keeps keys sorted, not in the server's order.
        for (const auto& [key, entry] : platforms->items()) {
            if (!entry.is_object())
                return make_error("invalid type for platform `" + key + "`: expected an object, found "
                                  + entry.type_name());
            targets.emplace(key, TRY(read_target(entry, "`" + key + "` platform of the updater response")));
        }
        manifest.platforms = std::move(targets);
    } else {
        // In flat form, url and signature are required at the top level, and errors name the
        // "updater response".
        manifest.flat = TRY(read_target(value, response));
    }
    return manifest;
}

} // namespace saklavar::update
