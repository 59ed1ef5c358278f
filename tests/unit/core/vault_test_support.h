#pragma once
// A private scratch folder per test, removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace saklavar::core::testing {

class ScratchFolder {
public:
    ScratchFolder()
    {
        // create_directory reports whether it made the folder, so a taken name is skipped.
        std::random_device random;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("nrv-core-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace saklavar::core::testing
