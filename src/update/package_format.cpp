/*
 * Classifies a package by comparing its leading bytes with fixed signatures, tested in order with
 * the first match winning: any of the four zip signatures gives Zip, the two-byte executable one
 * gives Nsis, the eight-byte compound-file one gives Msi, and anything else gives the
 * invalid-format error.
 */
#include "update/package_format.h"

#include <algorithm>
#include <array>

namespace saklavar::update {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic)
{
    // The size test comes first, so a buffer shorter than the signature, an empty one included,
    // fails instead of being read past its end.
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

} // namespace

Result<PackageFormat> detect_package_format(std::span<const std::uint8_t> bytes)
{
    static constexpr std::array<std::uint8_t, 4> zip_local{0x50, 0x4B, 0x03, 0x04};
    static constexpr std::array<std::uint8_t, 4> zip_empty{0x50, 0x4B, 0x05, 0x06};
    static constexpr std::array<std::uint8_t, 4> zip_spanned{0x50, 0x4B, 0x07, 0x08};
    static constexpr std::array<std::uint8_t, 8> zip_spanned_marker{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04};
    static constexpr std::array<std::uint8_t, 2> executable{'M', 'Z'};
    static constexpr std::array<std::uint8_t, 8> compound_file{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

    if (starts_with(bytes, zip_local) || starts_with(bytes, zip_empty) || starts_with(bytes, zip_spanned)
        || starts_with(bytes, zip_spanned_marker))
        return PackageFormat::Zip;
    if (starts_with(bytes, executable))
        return PackageFormat::Nsis;
    if (starts_with(bytes, compound_file))
        return PackageFormat::Msi;
    // No signature matched; an empty buffer also ends here.
    return make_error(kInvalidFormatMessage);
}

} // namespace saklavar::update
