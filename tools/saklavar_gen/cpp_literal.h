#pragma once
// Writing values as C++ source text for the generated files.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace saklavar::gen {

// A string literal that reproduces `bytes` exactly; every byte outside printable
// ASCII is written as a three-digit octal escape, which cannot run into the
// characters that follow it.
std::string cpp_string_literal(std::string_view bytes);

// The body of a brace initialiser for a byte array: "0x1f, 0x8b, ..." with line breaks.
std::string cpp_byte_list(std::span<const std::uint8_t> bytes);

// A double that reads back to the same value and always looks like a double ("460.0").
std::string cpp_double_literal(double value);

} // namespace saklavar::gen
