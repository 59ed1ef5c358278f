#pragma once
// Windows code page 1254 (Turkish). Its five unassigned bytes map to the C1
// controls of the same number, as Windows itself reads them, so every byte
// survives a round trip.
#include <cstdint>
#include <optional>

namespace saklavar::documents {

char32_t from_code_page_1254(std::uint8_t byte);
std::optional<std::uint8_t> to_code_page_1254(char32_t cp);

} // namespace saklavar::documents
