// Update packages: a ZIP extracted into a fresh folder must leave nothing outside it.
#include "fuzz_check.h"
#include "update/installer_files.h"

#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    // Per-process folder, so parallel fuzz jobs do not collide.
    static const fs::path root = fs::temp_directory_path() / ("nrv-fuzz-zip-" + std::to_string(::getpid()));
    // Clears whatever the previous input extracted.
    fs::remove_all(root);
    fs::create_directories(root / "into");
    (void)saklavar::update::extract_zip({ data, size }, root / "into");
    std::size_t beside = 0;
    // Any entry in root other than into was written outside the target folder.
    for (const auto& entry : fs::directory_iterator(root))
        beside += entry.path().filename() != "into" ? 1 : 0;
    FUZZ_CHECK(beside == 0);
    fs::remove_all(root);
    return 0;
}
