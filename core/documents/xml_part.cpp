/*
 * Parses one XML part into a heap-held pugixml document, refuses it if a DOCTYPE stands at its top
 * level, and writes it back raw, with no declaration, in the encoding pugixml detected on load.
 */
#include "core/documents/xml_part.h"

#include <cstring>

namespace saklavar::documents {
namespace {

// Full parsing keeps comments, declarations and processing instructions, and whitespace-only text
// stays; line endings and attribute whitespace are left as written, so unchanged text comes back
// out unaltered.
constexpr unsigned kParseFlags = (pugi::parse_full | pugi::parse_ws_pcdata)
    & ~(pugi::parse_eol | pugi::parse_wconv_attribute);

struct StringWriter final : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

} // namespace

XmlPart::XmlPart(std::unique_ptr<pugi::xml_document> document, pugi::xml_encoding encoding)
    : document_(std::move(document))
    , encoding_(encoding)
{ }

Result<XmlPart> XmlPart::parse(std::string_view bytes)
{
    auto document = std::make_unique<pugi::xml_document>();
    const auto parsed = document->load_buffer(bytes.data(), bytes.size(), kParseFlags);
    if (!parsed)
        return make_error(std::string("XML okunamadı: ") + parsed.description());
    // A DOCTYPE can only appear among the document's top-level children, so only they are checked.
    for (auto node : document->children())
        if (node.type() == pugi::node_doctype)
            return make_error("XML bir DOCTYPE bildirimi içeriyor");
    return XmlPart(std::move(document), parsed.encoding);
}

std::string XmlPart::serialise() const
{
    StringWriter writer;
    document_->save(writer, "", pugi::format_raw | pugi::format_no_declaration, encoding_);
    return std::move(writer.out);
}

// Only the first colon splits: "a:b:c" gives "b:c". The view points into `name`'s storage and
// lives no longer than it.
std::string_view local_name(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

} // namespace saklavar::documents
