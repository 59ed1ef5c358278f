#pragma once
// A request as route handlers see it and the answer they fill in. Shaped like
// the handler types of the HTTP library the core used before (the same member
// names), so route code reads the same; the server (core_server.cpp) turns them
// into and from the wire.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace saklavar::core {

namespace http_text {
// Header names compare without regard to case (ASCII only, as HTTP defines them).
inline bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return fold(x) == fold(y);
    });
}
} // namespace http_text

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method; // as sent, e.g. "GET"
    std::string path;   // the target up to '?'
    std::string query;  // after '?', undecoded; empty when there is none
    HeaderList headers;
    // JSON routes read it as text; document routes take the raw bytes. Not const
    // for the handler's owner only: wipe_request_body overwrites secrets in it.
    std::string body;

    bool has_header(std::string_view name) const { return find(name) != nullptr; }
    // The first value of a header, or "" when it is absent.
    std::string get_header_value(std::string_view name) const
    {
        const auto* value = find(name);
        return value != nullptr ? *value : std::string();
    }

private:
    const std::string* find(std::string_view name) const
    {
        for (const auto& [key, value] : headers)
            if (http_text::same_name(key, name))
                return &value;
        return nullptr;
    }
};

struct Response {
    int status = 200;
    HeaderList headers;
    std::string body;

    // Replaces a header of the same name.
    void set_header(std::string_view name, std::string value)
    {
        for (auto& [key, old] : headers)
            if (http_text::same_name(key, name)) {
                old = std::move(value);
                return;
            }
        headers.emplace_back(std::string(name), std::move(value));
    }
    bool has_header(std::string_view name) const
    {
        return std::any_of(headers.begin(), headers.end(),
            [&](const auto& header) { return http_text::same_name(header.first, name); });
    }
    void set_content(std::string content, std::string_view content_type)
    {
        body = std::move(content);
        set_header("Content-Type", std::string(content_type));
    }
};

} // namespace saklavar::core
