/*
 * Turns a top-down RGBA pixel buffer into an owned 32-bit icon. The pixels are copied, with red
 * and blue swapped, into a DIB section, paired with an all-zero monochrome mask and handed to
 * CreateIconIndirect. Both bitmaps are OwnedBitmap, so every early return frees them, and only the
 * icon leaves the function.
 */
#include "shell/win32/icon_image.h"

#include <string>
#include <vector>

#include "shell/win32/window_class.h"

namespace saklavar::shell::win32 {
namespace {

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

} // namespace

Result<OwnedIcon> icon_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba)
{
    // The buffer must hold exactly 4 bytes per pixel: 16×16 needs 1024 bytes.
    if (width == 0 || height == 0 || width > 256 || height > 256 ||
        rgba.size() != static_cast<std::size_t>(width) * height * 4)
        return make_error("icon pixels do not match its size");

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(width);
    header.bV5Height = -static_cast<LONG>(height); // top-down, like the RGBA rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // With BI_BITFIELDS these masks lay each little-endian 32-bit pixel out in memory as B, G, R,
    // A, the order the copy loop writes.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    OwnedBitmap colour(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                          nullptr, 0));
    ::ReleaseDC(nullptr, screen);
    if (!colour || !bits)
        return make_error(last_error_text("CreateDIBSection"));
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Bytes 0 and 2 trade places: RGBA 10,20,30,255 is stored as 30,20,10,255.
        out[i + 0] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i + 0];
        out[i + 3] = rgba[i + 3];
    }
    ::GdiFlush();

    // Monochrome rows are padded to 16 bits; zero everywhere leaves transparency to alpha.
    std::vector<std::uint8_t> mask_bits(((width + 15) / 16) * 2 * height, 0);
    // Example: width 20 gives (20+15)/16*2 = 4 bytes a row, which is the row size CreateBitmap
    // reads for a 1-bit plane.
    OwnedBitmap mask(::CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, mask_bits.data()));
    if (!mask)
        return make_error(last_error_text("CreateBitmap"));

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    OwnedIcon icon(::CreateIconIndirect(&info)); // copies both bitmaps
    if (!icon)
        return make_error(last_error_text("CreateIconIndirect"));
    // colour and mask are deleted as the function returns; the icon keeps its own copies.
    return icon;
}

} // namespace saklavar::shell::win32
