// A UYAP document's content.xml: its text is masked, every element's offsets
// move with it. What we write must read back, and an element that pointed into
// the text must still point into it.
#include "core/documents/placeholder_rewriters.h"
#include "core/documents/udf_document.h"
#include "core/documents/xml_walk.h"
#include "fuzz_check.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace saklavar;

struct Span {
    unsigned long long start;
    unsigned long long length;
};

// The text (in UTF-16 units) and the elements' spans as the reader takes them,
// or nullopt when the part is not one we read.
struct Content {
    std::size_t units = 0;
    std::vector<std::optional<Span>> spans; // nullopt: a number we do not read plainly
};

std::optional<unsigned long long> plain_number(const pugi::xml_attribute& attribute)
{
    const char* text = attribute.value();
    const auto size = std::strlen(text);
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text, text + size, value);
    if (error != std::errc() || end != text + size || size == 0 || size > 12)
        return std::nullopt;
    return value;
}

std::optional<Content> read_content(std::string_view xml)
{
    // Read as the document reader reads it.
    constexpr unsigned kFlags = (pugi::parse_full | pugi::parse_ws_pcdata) & ~(pugi::parse_eol | pugi::parse_wconv_attribute);
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), kFlags))
        return std::nullopt;
    const auto root = document.document_element();
    const auto content = root.child("content");
    if (!content)
        return std::nullopt;
    bool has_cdata = false;
    for (auto piece : content.children())
        has_cdata |= piece.type() == pugi::node_cdata;
    Content result;
    for (auto piece : content.children()) {
        if (piece.type() != (has_cdata ? pugi::node_cdata : pugi::node_pcdata))
            continue;
        for (const unsigned char c : std::string_view(piece.value()))
            result.units += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
    }
    documents::walk_elements(root.child("elements"), [&](pugi::xml_node node) {
        const auto start_attribute = node.attribute("startOffset");
        if (!start_attribute)
            return true;
        const auto start = plain_number(start_attribute);
        const auto length_attribute = node.attribute("length");
        const auto length = length_attribute ? plain_number(length_attribute) : std::optional<unsigned long long>(0);
        result.spans.push_back(start && length ? std::optional<Span>(Span { *start, *length }) : std::nullopt);
        return true;
    });
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto xml = fuzz_text(data, size);
    mask::PlaceholderStore store;
    documents::MaskRewriter masking(mask::TypeSet::all(), store);
    const auto masked = documents::rewrite_udf_content(xml, masking);
    if (!masked)
        return 0;
    // We read what we wrote, and restoring it works as well.
    documents::UnmaskRewriter restoring(store);
    FUZZ_CHECK(documents::rewrite_udf_content(*masked, restoring).ok());

    const auto before = read_content(xml);
    const auto after = read_content(*masked);
    if (!before || !after || *masked == xml)
        return 0;
    FUZZ_CHECK(before->spans.size() == after->spans.size());
    for (std::size_t i = 0; i < before->spans.size(); ++i) {
        const auto& old_span = before->spans[i];
        if (!old_span || old_span->start + old_span->length > before->units)
            continue;
        // An element inside the old text lies inside the new one.
        const auto& new_span = after->spans[i];
        FUZZ_CHECK(new_span.has_value());
        FUZZ_CHECK(new_span->start + new_span->length <= after->units);
    }
    return 0;
}
