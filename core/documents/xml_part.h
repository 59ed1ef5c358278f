#pragma once
// One XML part of a document package, read and written back with pugixml so that
// only what we change differs: whitespace-only text kept, no declaration added,
// the original encoding reused. A DOCTYPE refuses the part: Office and UYAP never
// write one, and pugixml would not expand its entities anyway, so a file carrying
// one was made to attack a reader.
#include "common/result.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace saklavar::documents {

class XmlPart final {
public:
    static Result<XmlPart> parse(std::string_view bytes);

    pugi::xml_document& document() { return *document_; }
    std::string serialise() const;

private:
    explicit XmlPart(std::unique_ptr<pugi::xml_document> document, pugi::xml_encoding encoding);
    std::unique_ptr<pugi::xml_document> document_; // pugi documents do not move
    pugi::xml_encoding encoding_;
};

// The name after its namespace prefix: "w:t" → "t".
std::string_view local_name(const char* name);

} // namespace saklavar::documents
