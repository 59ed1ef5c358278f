/*
 * Percent-encodes version strings and free words for use in URLs. It also fills the placeholders
 * of an endpoint template, whether written with plain braces or braces already encoded as %7B and
 * %7D, using values the caller has encoded beforehand.
 */
#include "update/endpoint_template.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace saklavar::update {
namespace {

template <typename Keep>
std::string percent_encode(std::string_view text, Keep keep)
{
    // Each escaped byte becomes "%" followed by the uppercase hex of its high and low nibble. For
    // example, "+" (0x2B) gives %2B.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string encode_version_for_url(std::string_view version)
{
    // Space, "/" and ":" are kept as they are; only control bytes, DEL, "+" and bytes of 0x80 and
    // above are escaped.
    return percent_encode(version, [](unsigned char c) { return c >= 0x20 && c != 0x7F && c != '+' && c < 0x80; });
}

std::string encode_word_for_url(std::string_view word)
{
    return percent_encode(word, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~';
    });
}

std::string fill_endpoint_template(std::string_view endpoint, const TemplateWords& words)
{
    // The encoded forms are listed so that a template which has itself been URL-encoded still
    // matches.
    const std::pair<std::string_view, const std::string*> replacements[] = {
        {"%7B%7Bcurrent_version%7D%7D", &words.current_version},
        {"%7B%7Btarget%7D%7D", &words.target},
        {"%7B%7Barch%7D%7D", &words.arch},
        {"%7B%7Bbundle_type%7D%7D", &words.bundle_type},
        {"{{current_version}}", &words.current_version},
        {"{{target}}", &words.target},
        {"{{arch}}", &words.arch},
        {"{{bundle_type}}", &words.bundle_type},
    };
    // One pass over the template: an inserted value is never scanned again, so a
    // value that itself reads like a word stays as it is.
    std::string url;
    url.reserve(endpoint.size());
    std::size_t pos = 0;
    while (pos < endpoint.size()) {
        const auto rest = endpoint.substr(pos);
        const auto* match = std::find_if(std::begin(replacements), std::end(replacements),
            [&](const auto& replacement) { return rest.starts_with(replacement.first); });
        // For example, "v={{target}}x" copies "v=" byte by byte, inserts target, skips the 10-byte
        // word and then copies "x".
        if (match == std::end(replacements)) {
            url += endpoint[pos++];
            continue;
        }
        url += *match->second;
        pos += match->first.size();
    }
    return url;
}

} // namespace saklavar::update
