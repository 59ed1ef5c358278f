/*
 * Applies the grant table to one call. A denial that covers the caller vetoes the command
 * outright; otherwise every allowed grant that covers the caller is returned. A grant covers a
 * caller when three things match: the origin, the window label and, if the grant lists any, the
 * web-view label. For the origin, a local caller is checked against the local flag and a remote
 * one against the remote patterns. All labels and patterns are compared with matches_pattern's '*'
 * globs.
 */
#include "shell/grant_table.h"

#include <algorithm>

namespace saklavar::shell {

// Example: pattern "a*c" against "abbc". 'a' matches, then '*' records star=1 and resume=1. 'c'
// fails on 'b', so the star absorbs one more character (t=2), then fails again and absorbs another
// (t=3). 'c' then matches and the pattern is used up, so the result is true. An empty pattern
// matches only empty text.
bool matches_pattern(std::string_view pattern, std::string_view text)
{
    // Iterative glob with backtracking to the last '*': linear enough for labels and URLs.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars may match nothing, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

bool covers(const Grant& grant, const CallOrigin& caller)
{
    auto any = [](const std::vector<std::string>& patterns, std::string_view value) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& pattern) { return matches_pattern(pattern, value); });
    };
    // A local caller is judged only by local_origin; its origin string is never compared.
    bool origin_ok = caller.is_local ? grant.local_origin : any(grant.remote_origins, caller.origin);
    bool window_ok = any(grant.windows, caller.window_label);
    // An empty webviews list puts no limit on the web view, but an empty windows list matches no
    // window at all.
    bool webview_ok = grant.webviews.empty() || any(grant.webviews, caller.webview_label);
    return origin_ok && window_ok && webview_ok;
}

} // namespace

std::optional<std::vector<Grant>> find_grants(const GrantTable& table, std::string_view command,
                                              const CallOrigin& caller)
{
    std::string key(command);
    // Denials are checked before allowances, so a covering denial wins even when an allowed grant
    // also covers the caller.
    if (auto denied = table.denied.find(key); denied != table.denied.end()) {
        for (const auto& grant : denied->second)
            if (covers(grant, caller))
                return std::nullopt;
    }
    auto allowed = table.allowed.find(key);
    if (allowed == table.allowed.end())
        return std::nullopt;
    std::vector<Grant> matching;
    for (const auto& grant : allowed->second)
        if (covers(grant, caller))
            matching.push_back(grant);
    // A known command that no grant covers returns the same nullopt as an unknown command.
    if (matching.empty())
        return std::nullopt;
    return matching;
}

} // namespace saklavar::shell
