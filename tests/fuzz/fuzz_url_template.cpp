// Endpoint URLs: the template words filled in, then the URL parser. The input is
// the template, then up to four NUL-separated words.
#include "fuzz_check.h"
#include "update/endpoint_template.h"
#include "update/url.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar::update;
    auto text = fuzz_text(data, size);
    std::string_view parts[5];
    for (auto& part : parts) {
        const auto end = text.find('\0');
        part = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    const TemplateWords words { encode_version_for_url(parts[1]), std::string(parts[2]), std::string(parts[3]),
        std::string(parts[4]) };
    const auto url = fill_endpoint_template(parts[0], words);
    // Each word is at least 10 bytes of template, so one pass stays linear.
    const std::size_t longest = std::max({ words.current_version.size(), words.target.size(),
        words.arch.size(), words.bundle_type.size(), std::size_t { 1 } });
    FUZZ_CHECK(url.size() <= parts[0].size() * longest);
    const auto parsed = parse_absolute_url(url);
    if (parsed)
        FUZZ_CHECK(!parsed->scheme.empty());
    (void)url_without_credentials(url);
    return 0;
}
