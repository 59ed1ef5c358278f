#pragma once
// The table- and nonce-independent form of respond_to_asset_request, so tests
// can serve their own tables with predictable nonces.
#include <optional>
#include <string>
#include <string_view>

#include "config/content_policy.h"
#include "config/page_delivery.h"
#include "config/page_table.h"

namespace saklavar::config {

AssetResponse respond_from_table(const PageTable& table, const std::optional<std::string>& configured_policy,
    std::string_view path, std::string_view window_origin, const NonceSource& next_nonce);

} // namespace saklavar::config
