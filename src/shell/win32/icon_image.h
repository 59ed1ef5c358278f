#pragma once
// Icons made from the raw RGBA pixels of the configuration, for the window's
// title bar and the notification area.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "common/result.h"

namespace saklavar::shell::win32 {

struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A 32-bit icon with its alpha channel: a BGRA colour bitmap plus an all-zero
// mask (the alpha channel decides what is transparent).
Result<OwnedIcon> icon_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

} // namespace saklavar::shell::win32
