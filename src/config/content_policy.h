#pragma once
// The content policy sent with each HTML response: the configured policy text
// amended with fresh nonces for the page's placeholders and with the page's
// build-time script hashes.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/page_table.h"

namespace saklavar::config {

// Directive name → sources, in the order first seen (later additions at the end).
using DirectiveMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

DirectiveMap parse_policy(std::string_view policy);
std::string write_policy(const DirectiveMap& directives);

// Where nonces come from; the real one reads the system's random source, tests pass their own.
using NonceSource = std::function<std::uint64_t()>;
std::uint64_t random_nonce();

inline constexpr std::string_view SCRIPT_NONCE_PLACEHOLDER = "__SCRIPT_NONCE__";
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__STYLE_NONCE__";

struct ComposedPage {
    std::string page; // the page text with every placeholder replaced
    std::string policy; // the policy text to send with it
};

// `page` is taken as UTF-8 (ill-formed sequences become U+FFFD).
ComposedPage compose_policy(std::string_view page, std::string_view configured_policy,
    std::span<const HashEntry> hashes, const NonceSource& next_nonce);

} // namespace saklavar::config
