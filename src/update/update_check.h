#pragma once
// The update check: ask each endpoint in turn for a release description, decide
// whether it is an update, and choose the package for this target.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "update/http_client.h"
#include "update/platform_words.h"
#include "update/rfc3339.h"
#include "update/semver.h"
#include "update/update_manifest.h"
#include "update/update_settings.h"

namespace saklavar::update {

// A release description larger than this is refused instead of read to the end.
inline constexpr std::size_t kManifestSizeLimit = 4 * 1024 * 1024;

inline constexpr const char* kNoEndpointsMessage = "Updater does not have any endpoints set.";
inline constexpr const char* kNoValidReleaseMessage = "Could not fetch a valid release JSON from the remote";

struct CheckOptions {
    HeaderList headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target;
    bool allow_downgrades = false;
    std::optional<LowSpeedLimit> low_speed;
};

// An offered update: what the check learnt and what the download will need.
struct OfferedUpdate {
    std::string endpoint_url; // the endpoint that answered, as asked
    std::string current_version;
    SemVer version;
    std::optional<DateTime> date;
    std::optional<std::string> notes;
    std::string download_url;
    std::string signature;
    nlohmann::ordered_json raw_json; // the manifest exactly as received
};

// Null when no update is offered.
Result<std::optional<OfferedUpdate>> check_for_update(HttpClient& client, const UpdateSettings& settings,
                                                      const std::string& current_version,
                                                      const CheckOptions& options,
                                                      const PlatformWords& platform = {});

// Download URL and signature of a manifest for this target (flat form: the top-level pair).
Result<TargetEntry> choose_target(const UpdateManifest& manifest, const std::optional<std::string>& target,
                                  const PlatformWords& platform);

// Whether the release is offered against the current version.
bool should_offer(const SemVer& current, const SemVer& release, bool allow_downgrades);

} // namespace saklavar::update
