/*
 * Stores a list of 32-bit counters as magic, count, values and a keyed BLAKE2b tag over everything
 * before it. Reading returns nothing unless the size, magic and tag all match. Writing rebuilds
 * the whole file and replaces it atomically.
 */
#include "core/high_water_mark.h"

#include "core/atomic_file.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace saklavar::core {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = { 'N', 'R', 'V', 'S', 'A', 'Y', 'A', 'C' };
constexpr std::size_t kTagBytes = 16;
// Bounds the file to 8 + 4 + 1024 + 16 = 1052 bytes at most.
constexpr std::size_t kMaxNumbers = 256;

std::array<std::uint8_t, kTagBytes> tag_of(
    std::span<const std::uint8_t> body, std::span<const std::uint8_t> key)
{
    std::array<std::uint8_t, kTagBytes> tag {};
    // Keyed BLAKE2b with a 16-byte output.
    crypto_generichash(tag.data(), tag.size(), body.data(), body.size(), key.data(), key.size());
    return tag;
}

// Little-endian: the bytes 01 00 00 00 read as 1.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8
        | static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::filesystem::path high_water_mark_path(const std::filesystem::path& vault_file)
{
    // "dir/kasa.nrv" gives "dir/kasa.nrv.sayac", in the same directory.
    return vault_file.parent_path() / (vault_file.filename().string() + ".sayac");
}

std::optional<std::vector<std::uint32_t>> read_high_water_mark(
    const std::filesystem::path& file, std::span<const std::uint8_t> key)
{
    // Asks for at most the largest size a valid file can have.
    const auto bytes = read_file(file, kMagic.size() + 4 + 4 * kMaxNumbers + kTagBytes);
    if (!bytes || bytes->size() < kMagic.size() + 4 + kTagBytes
        || !std::equal(kMagic.begin(), kMagic.end(), bytes->begin()))
        return std::nullopt;
    const std::span<const std::uint8_t> all(*bytes);
    const std::uint32_t count = u32_at(all, kMagic.size());
    // The size must match the count exactly: a count of 3 needs 8 + 4 + 12 + 16 = 40 bytes.
    // Checking the count first keeps the sum small.
    if (count > kMaxNumbers || all.size() != kMagic.size() + 4 + 4 * std::size_t { count } + kTagBytes)
        return std::nullopt;
    const auto body = all.first(all.size() - kTagBytes);
    const auto tag = tag_of(body, key);
    // sodium_memcmp compares in constant time.
    if (sodium_memcmp(tag.data(), all.data() + body.size(), kTagBytes) != 0)
        return std::nullopt;
    std::vector<std::uint32_t> numbers(count);
    for (std::uint32_t i = 0; i < count; ++i)
        numbers[i] = u32_at(all, kMagic.size() + 4 + 4 * std::size_t { i });
    return numbers;
}

Result<void> write_high_water_mark(const std::filesystem::path& file, std::span<const std::uint32_t> numbers,
    std::span<const std::uint8_t> key)
{
    // The body is built in the same order the reader parses it, and the tag is computed over
    // exactly these bytes.
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    put_u32(out, static_cast<std::uint32_t>(numbers.size()));
    for (const auto n : numbers)
        put_u32(out, n);
    const auto tag = tag_of(out, key);
    out.insert(out.end(), tag.begin(), tag.end());
    return write_file_atomically(file, out, ExistingFile::replace, Sync::no);
}

} // namespace saklavar::core
