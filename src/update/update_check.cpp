/*
 * Runs the update check by asking each configured endpoint in turn, with the version and platform
 * words filled in, until one answers with a readable release description. A fresh ManifestReceiver
 * per request sorts the status into an Outcome and collects a 2xx body up to kManifestSizeLimit,
 * and that outcome decides whether the loop stops, moves on or fails. The accepted manifest is
 * compared with the running version by should_offer, and only then does choose_target pick the URL
 * and signature for this target.
 */
#include "update/update_check.h"

#include <vector>

#include "update/endpoint_template.h"
#include "update/http_headers.h"
#include "update/url.h"

namespace saklavar::update {
namespace {

// Skipped means a non-2xx status and the next endpoint is tried; NoUpdate is a 204, which ends the
// check with no offer; Body is a 2xx whose body is read.
enum class Outcome { Skipped, NoUpdate, Body };

// Reads a 2xx body up to the manifest limit; other statuses are not read at all.
class ManifestReceiver final : public HttpBodyReceiver {
public:
    bool on_head(const HttpResponseHead& head) override
    {
        // 204 is tested before is_success so that it ends the check instead of being read as a
        // body; returning false for anything but Body tells the client not to deliver one.
        if (head.status == 204)
            outcome = Outcome::NoUpdate;
        else if (head.is_success())
            outcome = Outcome::Body;
        else
            outcome = Outcome::Skipped;
        return outcome == Outcome::Body;
    }

    Result<void> on_block(std::span<const std::uint8_t> block) override
    {
        // The sum is checked before appending, so the body never passes the limit; e.g. with 10
        // bytes of room left, an 11-byte block fails and a 10-byte one is taken.
        if (body.size() + block.size() > kManifestSizeLimit)
            return make_error("the update server's answer is larger than the limit of "
                              + std::to_string(kManifestSizeLimit) + " bytes");
        body.append(reinterpret_cast<const char*>(block.data()), block.size());
        return {};
    }

    Outcome outcome = Outcome::Skipped;
    std::string body;
};

Result<nlohmann::ordered_json> parse_body(const std::string& body)
{
    try {
        return nlohmann::ordered_json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return make_error(std::string("error decoding the update server's answer: ") + e.what());
    }
}

std::string quoted_list(const std::vector<std::string>& keys)
{
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i)
        out += (i ? ", \"" : "\"") + keys[i] + "\"";
    return out + "]";
}

} // namespace

bool should_offer(const SemVer& current, const SemVer& release, bool allow_downgrades)
{
    // With downgrades allowed, any release that differs is offered, older ones included; otherwise
    // compare_with_build must rank it strictly above the current one, so an equal version is not
    // offered.
    if (allow_downgrades)
        return differs(release, current);
    return compare_with_build(release, current) > 0;
}

Result<TargetEntry> choose_target(const UpdateManifest& manifest, const std::optional<std::string>& target,
                                  const PlatformWords& platform)
{
    // A manifest without a platforms map is in flat form, which from_json sets whenever it leaves
    // platforms empty.
    if (!manifest.platforms)
        return *manifest.flat;
    const auto& platforms = *manifest.platforms;
    // An explicit target must match a key exactly; it never falls back to the platform words.
    if (target) {
        auto it = platforms.find(*target);
        if (it == platforms.end())
            return make_error("the platform `" + *target + "` was not found in the response `platforms` object");
        return it->second;
    }
    // Without a target the most specific key is tried first: e.g. os "windows", arch "x86_64",
    // kind "msi" tries "windows-x86_64-msi", then "windows-x86_64"; an "unknown" kind leaves only
    // the second.
    std::vector<std::string> keys;
    auto os_arch = std::string(platform.os) + "-" + std::string(platform.arch);
    if (platform.package_kind != "unknown")
        keys.push_back(os_arch + "-" + std::string(platform.package_kind));
    keys.push_back(os_arch);
    for (const auto& key : keys)
        if (auto it = platforms.find(key); it != platforms.end())
            return it->second;
    return make_error("None of the fallback platforms `" + quoted_list(keys)
                      + "` were found in the response `platforms` object");
}

Result<std::optional<OfferedUpdate>> check_for_update(HttpClient& client, const UpdateSettings& settings,
                                                      const std::string& current_version,
                                                      const CheckOptions& options, const PlatformWords& platform)
{
    // The running version must itself parse, or nothing could be compared; this fails before any
    // request is sent.
    auto current = SemVer::parse(current_version);
    if (!current.ok())
        return make_error("the program's version \"" + current_version + "\" is not a semantic version: "
                          + current.error());
    if (settings.endpoints.empty())
        return make_error(kNoEndpointsMessage);
    // Caller headers are validated up front, so a bad header fails the whole check instead of one
    // endpoint.
    for (const auto& [name, value] : options.headers)
        TRY_VOID(validate_header(name, value));

    HeaderList headers = options.headers;
    if (!has_header(headers, "Accept"))
        headers.emplace_back("Accept", "application/json");
    // The proxy is parsed only to reject a malformed one early; its text is passed on as given.
    if (options.proxy)
        TRY(parse_absolute_url(*options.proxy));

    // A given target replaces the OS word in endpoint templates; arch and package kind go in
    // without URL encoding.
    TemplateWords words{encode_version_for_url(current_version),
                        encode_word_for_url(options.target.value_or(std::string(platform.os))),
                        std::string(platform.arch), std::string(platform.package_kind)};

    std::optional<std::string> last_error;
    std::optional<std::pair<UpdateManifest, nlohmann::ordered_json>> accepted;
    std::string answered_by;
    for (const auto& endpoint : settings.endpoints) {
        // A template that fills into a malformed URL ends the whole check instead of moving to the
        // next endpoint.
        auto url = TRY(parse_absolute_url(fill_endpoint_template(endpoint, words)));
        HttpRequest request{url.text,
                            headers,
                            options.timeout,
                            options.proxy,
                            settings.dangerous_accept_invalid_certs,
                            settings.dangerous_accept_invalid_hostnames,
                            settings.dangerous_insecure_transport_protocol,
                            options.low_speed,
                            std::nullopt}; // the receiver stops at the manifest limit
        ManifestReceiver receiver;
        auto response = client.get(request, receiver);
        // A request that failed before any body was accepted only records its error, and the next
        // endpoint is tried.
        if (!response.ok()) {
            // A body that started but could not be read to the end ends the check.
            if (receiver.outcome == Outcome::Body)
                return make_error(response.error());
            last_error = response.error();
            continue;
        }
        // A 204 from any endpoint ends the check at once with no offer, even after earlier
        // endpoints failed.
        if (receiver.outcome == Outcome::NoUpdate)
            return std::optional<OfferedUpdate>{};
        if (receiver.outcome == Outcome::Skipped)
            continue;
        // A 2xx body that is not JSON ends the check, while valid JSON that is not a manifest only
        // moves on.
        auto json = TRY(parse_body(receiver.body));
        auto manifest = UpdateManifest::from_json(json);
        if (!manifest.ok()) {
            last_error = manifest.error();
            continue;
        }
        accepted.emplace(std::move(manifest).value(), std::move(json));
        answered_by = url.text;
        // Clearing the error makes earlier endpoint failures irrelevant once one endpoint gives a
        // manifest.
        last_error.reset();
        break;
    }
    // Without a manifest the last recorded error is reported: e.g. endpoint A fails to connect and
    // B answers 404, so A's error is returned. The generic message is used only when every
    // endpoint was skipped by status.
    if (last_error)
        return make_error(*last_error);
    if (!accepted)
        return make_error(kNoValidReleaseMessage);

    auto& [manifest, raw] = *accepted;
    // The comparison comes before the target choice, so a manifest lacking this target fails only
    // when it offers an update.
    if (!should_offer(current.value(), manifest.version, options.allow_downgrades))
        return std::optional<OfferedUpdate>{};
    auto entry = TRY(choose_target(manifest, options.target, platform));
    return std::optional<OfferedUpdate>(OfferedUpdate{answered_by, current_version, manifest.version, manifest.pub_date,
                                                      manifest.notes, entry.url, entry.signature, std::move(raw)});
}

} // namespace saklavar::update
