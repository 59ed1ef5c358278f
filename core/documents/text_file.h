#pragma once
// Plain text files as lawyers have them: UTF-8 with or without a byte order mark,
// UTF-16 with one, or the old Turkish Windows code page (1254). The file is
// rewritten in the encoding it came in.
#include "common/result.h"
#include "core/documents/text_changes.h"

#include <cstdint>
#include <span>
#include <string>

namespace saklavar::documents {

enum class TextEncoding { utf8, utf8_bom, utf16le, utf16be, cp1254 };

struct DecodedText {
    std::string utf8;
    TextEncoding encoding;
};

// Fails for bytes that are not text in any of these encodings (NUL bytes without
// a UTF-16 mark, broken UTF-16).
Result<DecodedText> decode_text_file(std::span<const std::uint8_t> bytes);
// A character the code page lacks (only possible in a restored value) becomes '?'.
std::string encode_text_file(std::string_view utf8, TextEncoding encoding);

Result<std::string> rewrite_txt(std::span<const std::uint8_t> bytes, TextRewriter& rewriter);

} // namespace saklavar::documents
