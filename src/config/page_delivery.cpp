/*
 * Turns a request path into a response. find_asset resolves the path in a page table, and
 * media_type_for names its type. HTML pages take their body and Content-Security-Policy from
 * compose_policy when a policy is configured. respond_to_asset_request supplies the compiled
 * table, the configured policy and random_nonce.
 */
#include "config/page_delivery.h"

#include "config/app_config.h"
#include "config/asset_path.h"
#include "config/media_type.h"
#include "config/page_delivery_core.h"

namespace saklavar::config {

AssetResponse respond_from_table(const PageTable& table, const std::optional<std::string>& configured_policy,
    std::string_view path, std::string_view window_origin, const NonceSource& next_nonce)
{
    AssetResponse response;
    auto found = find_asset(table, path);
    // A failed lookup answers 500 with find_asset's error text as a plain-text body, still
    // carrying the allow-origin header.
    if (!found) {
        response.status = 500;
        response.mime_type = "text/plain";
        response.headers = { { "Content-Type", "text/plain" },
            { "Access-Control-Allow-Origin", std::string(window_origin) } };
        response.body = found.error();
        return response;
    }

    response.mime_type = std::string(media_type_for(found->key));
    response.headers.emplace_back("Content-Type", response.mime_type);
    // Non-HTML assets, and every page when no policy is configured, are sent byte for byte with no
    // policy header.
    if (configured_policy && found->key.ends_with(".html")) {
        auto hashes = table.hashes_for(found->key);
        auto composed = compose_policy(found->bytes, *configured_policy, hashes, next_nonce);
        response.headers.emplace_back("Content-Security-Policy", std::move(composed.policy));
        response.body = std::move(composed.page);
    } else {
        response.body = std::move(found->bytes);
    }
    // Added last, so the headers come in the order Content-Type, then the policy if any, then the
    // origin.
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
    return response;
}

AssetResponse respond_to_asset_request(std::string_view path, std::string_view window_origin)
{
    // Read once: building the record parses its sections, which no request needs.
    static const std::optional<std::string> configured_policy = make_app_config().security.csp;
    // Function-local statics are initialised once, on the first call, so the policy is read once
    // per process.
    static const NonceSource nonces = random_nonce;
    return respond_from_table(compiled_page_table(), configured_policy, path, window_origin, nonces);
}

} // namespace saklavar::config
