#pragma once
// What a successful check leaves in the asking web view's handle table, and the
// verified package bytes a download leaves beside it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/http_client.h"
#include "update/rfc3339.h"

namespace saklavar::update {

struct PendingUpdate {
    std::string endpoint_url; // the endpoint whose manifest offered it
    std::string current_version;
    std::string version;
    std::optional<DateTime> date;
    std::optional<std::string> notes;
    std::string download_url;
    std::string signature;
    bool allow_downgrades = false;    // as the check was asked
    HeaderList headers;               // of the check; a download may replace them
    std::optional<std::string> proxy; // of the check; its timeout is not kept
    std::vector<std::string> installer_args;
    std::string product_name;
    nlohmann::ordered_json raw_json;
};

struct DownloadedPackage {
    std::vector<std::uint8_t> bytes; // verified against the configured key
};

// {"rid", "currentVersion", "version", "date", "body", "rawJson"} in that order.
Result<nlohmann::ordered_json> update_info_json(std::uint32_t rid, const PendingUpdate& update);

} // namespace saklavar::update
