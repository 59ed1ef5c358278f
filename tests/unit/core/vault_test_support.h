/*
 * Helpers shared by the core tests: a uniquely named folder under the system temp directory, and
 * whole-file binary read and write.
 */
#pragma once
// A private scratch folder per test, removed afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace saklavar::core::testing {

class ScratchFolder {
public:
    ScratchFolder()
    {
        // create_directory reports whether it made the folder, so a taken name is skipped.
        std::random_device random;
        for (;;) {
            // create_directory throws on real errors, so the loop only repeats when a name is
            // already taken.
            path_ = std::filesystem::temp_directory_path() / ("nrv-core-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        // Uses the non-throwing overload so the destructor cannot throw.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return { std::istreambuf_iterator<char>(in), {} };
}

inline void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    // Truncates first, so a shorter write fully replaces a longer file, as the truncation tests
    // require.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace saklavar::core::testing
