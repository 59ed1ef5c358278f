#pragma once
// Reads the default window icon: it must be a PNG of exactly the expected size
// in 8-bit RGBA, because the tray and the window take the raw pixels as they are.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.h"

namespace saklavar::gen {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4, rows top to bottom
};

Result<RgbaImage> read_rgba_png(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height);

} // namespace saklavar::gen
