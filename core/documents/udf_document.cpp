#include "core/documents/udf_document.h"

#include "core/documents/document_package.h"
#include "core/documents/xml_part.h"
#include "core/documents/xml_walk.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace saklavar::documents {
namespace {

constexpr std::string_view kBadPackage = "Dosya bir UYAP belgesi (.udf) değil ya da bozuk.";

// Converts positions between UTF-8 bytes and UTF-16 code units, for sorted queries, in one pass.
class UnitCounter {
public:
    explicit UnitCounter(std::string_view text)
        : text_(text)
    { }
    // The byte where UTF-16 unit `unit` starts (the text's end past it). Units only grow.
    std::size_t byte_of_unit(std::size_t unit)
    {
        while (unit_ < unit && byte_ < text_.size())
            step();
        return byte_;
    }
    // The UTF-16 units before byte `byte`. Bytes only grow.
    std::size_t unit_of_byte(std::size_t byte)
    {
        while (byte_ < byte && byte_ < text_.size())
            step();
        return unit_;
    }

private:
    void step()
    {
        const auto lead = static_cast<unsigned char>(text_[byte_]);
        const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        byte_ = std::min(text_.size(), byte_ + size);
        unit_ += size == 4 ? 2 : 1;
    }
    std::string_view text_;
    std::size_t byte_ = 0;
    std::size_t unit_ = 0;
};

struct Range {
    pugi::xml_attribute start;
    pugi::xml_attribute length; // may be empty
    std::size_t begin = 0; // UTF-16 units of the old text, then of the new one
    std::size_t end = 0;
};

std::size_t number_of(pugi::xml_attribute attribute)
{
    const char* text = attribute.value();
    std::size_t value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// Every range's ends, from UTF-16 units of the old text to units of the new one.
void move_ranges(std::vector<Range>& ranges, std::string_view old_text, std::string_view new_text,
    const std::vector<TextChange>& changes)
{
    std::vector<std::size_t*> ends;
    for (auto& range : ranges) {
        ends.push_back(&range.begin);
        ends.push_back(&range.end);
    }
    auto by_value = [](const std::size_t* a, const std::size_t* b) { return *a < *b; };
    std::sort(ends.begin(), ends.end(), by_value);
    UnitCounter old_units(old_text);
    for (auto* end : ends)
        *end = old_units.byte_of_unit(*end);
    const PositionMap map(changes);
    for (auto* end : ends)
        *end = map(*end); // monotonic, so the order holds
    UnitCounter new_units(new_text);
    for (auto* end : ends)
        *end = new_units.unit_of_byte(*end);
}

} // namespace

Result<std::string> rewrite_udf_content(std::string_view xml, TextRewriter& rewriter)
{
    auto part = XmlPart::parse(xml);
    if (!part)
        return make_error(std::string(kBadPackage) + " (content.xml: " + part.error() + ")");
    auto root = part->document().document_element();
    auto content = root.child("content");
    if (!content)
        return make_error(std::string(kBadPackage) + " (metin bölümü yok)");
    // The editor writes the text as CDATA; plain text only counts when there is none
    // (the line breaks around a CDATA section are not part of the document).
    bool has_cdata = false;
    for (auto piece : content.children())
        has_cdata |= piece.type() == pugi::node_cdata;
    std::string text;
    for (auto piece : content.children())
        if (piece.type() == (has_cdata ? pugi::node_cdata : pugi::node_pcdata))
            text += piece.value();

    const auto changes = rewriter.changes_for(text);
    if (changes.empty())
        return std::string(xml);
    const std::string new_text = apply_changes(text, changes);

    std::vector<Range> ranges;
    walk_elements(root.child("elements"), [&](pugi::xml_node node) {
        auto start = node.attribute("startOffset");
        if (start) {
            auto length = node.attribute("length");
            const std::size_t begin = number_of(start);
            ranges.push_back({ start, length, begin, begin + (length ? number_of(length) : 0) });
        }
        return true;
    });
    move_ranges(ranges, text, new_text, changes);
    for (auto& range : ranges) {
        range.start.set_value(static_cast<unsigned long long>(range.begin));
        if (range.length)
            range.length.set_value(static_cast<unsigned long long>(range.end - range.begin));
    }

    while (content.first_child())
        content.remove_child(content.first_child());
    content.append_child(pugi::node_cdata).set_value(new_text.c_str());
    return part->serialise();
}

Result<std::string> rewrite_udf(std::span<const std::uint8_t> bytes, TextRewriter& rewriter)
{
    auto package = TRY(DocumentPackage::open(bytes, ".udf"));
    const auto* entry = package.archive().find("content.xml");
    if (!entry)
        return make_error(std::string(kBadPackage) + " (content.xml yok)");
    const std::string xml = TRY(package.read(*entry));
    const std::string rewritten = TRY(rewrite_udf_content(xml, rewriter));
    if (rewritten.size() == xml.size() && rewritten == xml)
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto written = zip::replace_entries(bytes, { { entry->index, rewritten } });
    if (!written)
        return make_error("Maskeli belge yazılamadı: " + written.error());
    return written;
}

} // namespace saklavar::documents
