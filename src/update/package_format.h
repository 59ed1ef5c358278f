#pragma once
// What kind of installer package a downloaded file is, by its first bytes.
#include <cstdint>
#include <span>

#include "common/result.h"

namespace saklavar::update {

enum class PackageFormat { Zip, Nsis, Msi };

inline constexpr const char* kInvalidFormatMessage = "invalid updater binary format";

Result<PackageFormat> detect_package_format(std::span<const std::uint8_t> bytes);

} // namespace saklavar::update
