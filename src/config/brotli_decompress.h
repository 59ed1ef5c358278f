#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace saklavar::config {

// Decodes one complete Brotli stream into a fresh buffer; nothing if the stream
// is damaged, truncated or followed by stray bytes.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

} // namespace saklavar::config
