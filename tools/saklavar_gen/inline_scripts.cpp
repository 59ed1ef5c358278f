/*
 * Scans HTML text with a small tokenizer to collect the bodies of script elements that have no src
 * attribute. find_inline_scripts walks from one '<' to the next, skips comments, and matches a
 * case-insensitive "<script" tag name. It then calls read_start_tag to find where the start tag
 * ends and whether it names src. The body runs up to the next case-insensitive "</script". The
 * returned views point into the caller's string, so that string must outlive them.
 */
#include "saklavar_gen/inline_scripts.h"

#include <cctype>
#include <string>

namespace saklavar::gen {
namespace {

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix)
{
    // Requires at <= text.size() because the subtraction is unsigned; prefix must be lowercase,
    // since only the text side is folded.
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    }
    return true;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

struct StartTag {
    std::size_t end = 0; // index just past '>'
    bool has_src = false;
};

// Reads the attributes of a start tag beginning at `at` (just past the tag name).
Result<StartTag> read_start_tag(std::string_view html, std::size_t at)
{
    StartTag tag;
    std::size_t i = at;
    while (i < html.size()) {
        // Slashes are skipped like spaces, so a self-closing "/>" still ends the tag.
        while (i < html.size() && (is_space(html[i]) || html[i] == '/'))
            ++i;
        if (i >= html.size())
            break;
        if (html[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        std::size_t name_start = i;
        while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
            ++i;
        std::string name(html.substr(name_start, i - name_start));
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only presence matters: a bare src with no value also marks the script as external.
        if (name == "src")
            tag.has_src = true;
        while (i < html.size() && is_space(html[i]))
            ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i]))
                ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i];
                auto close = html.find(quote, i + 1);
                // An unclosed quote stops the scan and falls through to the error below.
                if (close == std::string_view::npos)
                    break;
                i = close + 1;
            } else {
                while (i < html.size() && !is_space(html[i]) && html[i] != '>')
                    ++i;
            }
        }
    }
    return make_error("a <script> start tag is not closed");
}

} // namespace

Result<std::vector<std::string_view>> find_inline_scripts(std::string_view html)
{
    std::vector<std::string_view> scripts;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        // An unterminated comment hides the rest of the page, so the scripts found so far are
        // returned.
        if (html.compare(i, 4, "<!--") == 0) {
            auto end = html.find("-->", i + 4);
            if (end == std::string_view::npos)
                return scripts;
            i = end + 3;
            continue;
        }
        constexpr std::string_view open = "<script";
        std::size_t after = i + open.size();
        // The character after the name must end it, so "<scripts>" or "<script-x>" is not taken as
        // a script tag.
        bool is_script = starts_with_nocase(html, i, open)
            && (after == html.size() || is_space(html[after]) || html[after] == '>' || html[after] == '/');
        if (!is_script) {
            ++i;
            continue;
        }
        auto tag = TRY(read_start_tag(html, i + open.size()));
        std::size_t close = tag.end;
        while (close < html.size() && !starts_with_nocase(html, close, "</script"))
            ++close;
        if (close >= html.size())
            return make_error("a <script> element has no </script> end tag");
        if (!tag.has_src)
            scripts.push_back(html.substr(tag.end, close - tag.end));
        i = close + 1;
    }
    return scripts;
}

} // namespace saklavar::gen
