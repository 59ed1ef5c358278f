#pragma once
// A UYAP document (.udf): a ZIP package whose content.xml holds the whole text in
// the CDATA of <content>, and elements under <elements> that point into it with
// startOffset and length (in UTF-16 code units, as the editor counts). The text is
// rewritten at once and every offset and length is moved with it.
#include "common/result.h"
#include "core/documents/text_changes.h"

#include <cstdint>
#include <span>
#include <string>

namespace saklavar::documents {

Result<std::string> rewrite_udf(std::span<const std::uint8_t> package, TextRewriter& rewriter);

// The content.xml part on its own (the package's one changed entry).
Result<std::string> rewrite_udf_content(std::string_view xml, TextRewriter& rewriter);

} // namespace saklavar::documents
