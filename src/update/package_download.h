#pragma once
// Fetching an update package into memory, reporting progress as it arrives.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "update/http_client.h"

namespace saklavar::update {

// One progress message for the page: {"event": "Started"|"Progress"|"Finished", "data": ...}.
using ProgressSink = std::function<void(const nlohmann::json& event)>;

// The Content-Length value when it is visible ASCII and an unsigned decimal
// number (a leading "+" allowed); otherwise none.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// GETs the package: "Started" with the first block, "Progress" for every block,
// "Finished" after the last. Adds Accept: application/octet-stream unless given.
Result<std::vector<std::uint8_t>> download_package(HttpClient& client, HttpRequest request,
                                                   const ProgressSink& on_event);

} // namespace saklavar::update
