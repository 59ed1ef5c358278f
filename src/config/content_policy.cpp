/*
 * Builds the content policy sent with one HTML page. compose_policy repairs the page to UTF-8 and
 * parses the configured policy text into an ordered list of directives. Then, for script-src and
 * then style-src, it swaps each nonce placeholder in the page for a fresh nonce and appends
 * 'self', the nonces and the matching hashes to that directive. Last, it writes the list back out
 * as policy text. A directive is created or changed only when it has a nonce or a hash to carry;
 * otherwise the configured directives pass through only reparsed.
 */
#include "config/content_policy.h"

#include <algorithm>
#include <mutex>

#include <sodium.h>

#include "config/utf8_repair.h"

namespace saklavar::config {
namespace {

// Empty or all-whitespace input gives an empty view; otherwise the result runs from the first to
// the last non-whitespace character.
std::string_view trim(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// The linear search keeps first-seen order. A missing directive is appended with no sources, so
// the returned reference is valid only until the vector grows again.
std::vector<std::string>& sources_of(DirectiveMap& directives, std::string_view name)
{
    for (auto& [directive, sources] : directives) {
        if (directive == name)
            return sources;
    }
    return directives.emplace_back(std::string(name), std::vector<std::string> {}).second;
}

// Replaces each placeholder occurrence, left to right, with a new nonce; returns the nonces made.
std::vector<std::string> replace_placeholder(
    std::string& page, std::string_view placeholder, const NonceSource& next_nonce)
{
    std::vector<std::string> nonces;
    // With no occurrence the page is left as it is and next_nonce is never called.
    auto at = page.find(placeholder);
    if (at == std::string::npos)
        return nonces;
    std::string out;
    out.reserve(page.size());
    std::size_t from = 0;
    while (at != std::string::npos) {
        out.append(page, from, at - from);
        nonces.push_back(std::to_string(next_nonce()));
        out += nonces.back();
        // The search resumes after the replaced text, so two occurrences draw two separate nonces.
        from = at + placeholder.size();
        at = page.find(placeholder, from);
    }
    out.append(page, from, std::string::npos);
    page = std::move(out);
    return nonces;
}

void amend_directive(DirectiveMap& directives, std::string& page, std::string_view directive,
    std::string_view placeholder, std::span<const HashEntry> hashes, HashKind kind,
    const NonceSource& next_nonce)
{
    auto nonces = replace_placeholder(page, placeholder, next_nonce);
    bool any_hash
        = std::any_of(hashes.begin(), hashes.end(), [&](const HashEntry& h) { return h.kind == kind; });
    // With neither a nonce nor a hash of this kind, the directive is left alone; a policy without
    // script-src stays without one.
    if (nonces.empty() && !any_hash)
        return;
    auto& sources = sources_of(directives, directive);
    // 'self' is added only if it is absent, so a configured 'self' is not duplicated; it sits
    // before the new nonces and hashes.
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
        sources.emplace_back("'self'");
    for (const auto& nonce : nonces)
        sources.push_back("'nonce-" + nonce + "'");
    // Hashes keep the span's order; for table pages, that means the hashes for all pages come
    // first.
    for (const auto& hash : hashes) {
        if (hash.kind == kind)
            sources.emplace_back(hash.source);
    }
}

} // namespace

// Splits the text on ';' into directives and each directive on single spaces into words, skipping
// the empty words that doubled spaces leave. The first word names the directive and the rest are
// its sources. For example, "script-src  'self';; img-src *" gives script-src ['self'] and img-src
// [*], and the empty middle piece is dropped.
DirectiveMap parse_policy(std::string_view policy)
{
    DirectiveMap directives;
    while (!policy.empty()) {
        auto semicolon = policy.find(';');
        auto piece = trim(policy.substr(0, semicolon));
        policy = semicolon == std::string_view::npos ? std::string_view {} : policy.substr(semicolon + 1);

        std::vector<std::string> words;
        while (!piece.empty()) {
            auto space = piece.find(' ');
            if (space != 0)
                words.emplace_back(piece.substr(0, space));
            piece = space == std::string_view::npos ? std::string_view {} : piece.substr(space + 1);
        }
        if (words.empty())
            continue;
        // A repeated directive is ignored, as a browser would ignore it.
        bool repeated = std::any_of(directives.begin(), directives.end(),
            [&](const auto& directive) { return directive.first == words.front(); });
        // Names are compared exactly, so names that differ only in letter case count as distinct
        // directives.
        if (repeated)
            continue;
        auto name = std::move(words.front());
        words.erase(words.begin());
        directives.emplace_back(std::move(name), std::move(words));
    }
    return directives;
}

// Directives are joined with "; " and each name and source with one space; an empty list gives an
// empty string.
std::string write_policy(const DirectiveMap& directives)
{
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty())
            out += "; ";
        out += name;
        for (const auto& source : sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

std::uint64_t random_nonce()
{
    // call_once runs sodium_init a single time even when several threads call first, and its
    // result is otherwise ignored.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        if (sodium_init() < 0) {
            // randombytes_buf initialises its own source lazily, so this is not fatal.
        }
    });
    std::uint64_t nonce = 0;
    // The random bytes fill the integer directly, so any 64-bit value, including 0, can come out.
    randombytes_buf(&nonce, sizeof nonce);
    return nonce;
}

// Script placeholders draw their nonces before style ones. With a counting source that starts at
// 1, a page with one placeholder of each kind gets 'nonce-1' in script-src and 'nonce-2' in
// style-src.
ComposedPage compose_policy(std::string_view page, std::string_view configured_policy,
    std::span<const HashEntry> hashes, const NonceSource& next_nonce)
{
    ComposedPage composed;
    composed.page = repair_utf8(page);
    auto directives = parse_policy(configured_policy);
    amend_directive(directives, composed.page, "script-src", SCRIPT_NONCE_PLACEHOLDER, hashes,
        HashKind::Script, next_nonce);
    amend_directive(
        directives, composed.page, "style-src", STYLE_NONCE_PLACEHOLDER, hashes, HashKind::Style, next_nonce);
    composed.policy = write_policy(directives);
    return composed;
}

} // namespace saklavar::config
