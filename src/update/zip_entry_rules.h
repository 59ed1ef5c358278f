#pragma once
// Rules an archive's entries must keep before anything is extracted, beyond the
// path rules: names Windows would read as something else, and how much the
// archive may unpack to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace saklavar::update {

struct ZipLimits {
    std::uint64_t total_size = 2ull * 1024 * 1024 * 1024; // uncompressed bytes, all entries together
    std::uint64_t entries = 10000;
};

// Why Windows would not create the entry under its name, or nullopt: a ":" (an
// alternate data stream or a drive), a component ending in a dot or space (Windows
// drops them, so two names could meet), or a device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, CONIN$, CONOUT$), with or without an extension.
std::optional<std::string> windows_name_problem(std::string_view name);

// Adds up entries as they are checked; an error once the archive holds too many
// or unpacks to too much.
class ZipBudget {
public:
    explicit ZipBudget(const ZipLimits& limits) : limits_(limits) {}
    std::optional<std::string> add(std::uint64_t uncompressed_size);

private:
    ZipLimits limits_;
    std::uint64_t entries_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace saklavar::update
