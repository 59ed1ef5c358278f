#pragma once
// The updater section of the configuration, as the facility reads it at start.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace saklavar::update {

enum class InstallMode { BasicUi, Quiet, Passive };

// The largest package a download accepts unless the section sets `maxPackageSize`.
inline constexpr std::uint64_t kDefaultMaxPackageSize = 512ull * 1024 * 1024;

struct UpdateSettings {
    std::vector<std::string> endpoints;
    std::string pubkey; // base64 of the minisign public-key file
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    std::uint64_t max_package_size = kDefaultMaxPackageSize; // bytes
};

inline constexpr const char* kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the section: camelCase or kebab-case names, unknown keys ignored. Fails on
// a missing pubkey, a wrong type, a malformed URL, or (without the insecure
// transport switch) an endpoint that is not https.
Result<UpdateSettings> parse_update_settings(const nlohmann::json& section);

} // namespace saklavar::update
