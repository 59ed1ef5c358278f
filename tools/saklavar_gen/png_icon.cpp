/*
 * Loads a PNG with libpng and accepts it only at the requested size in 8-bit RGBA. read_rgba_png
 * checks the signature, builds the libpng read structures and a zeroed buffer of the requested
 * size, and then hands them to decode, which makes every libpng call under setjmp. decode reports
 * the header values it found and reads pixels only when they match. The caller compares those
 * values to return either the image or a message naming the actual size, depth and colour type.
 */
#include "saklavar_gen/png_icon.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <png.h>

namespace saklavar::gen {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Passing null for an info pointer that was never created lets the same destructor release a
    // half-built struct.
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng reports errors by longjmp; everything with a destructor lives outside
// this function, which only makes C calls after setjmp.
bool decode(std::FILE* file, ReadStruct& rs, png_uint_32& width, png_uint_32& height, int& depth, int& colour,
    std::vector<std::uint8_t>& pixels, std::uint32_t want_w, std::uint32_t want_h)
{
    // setjmp returns nonzero when libpng jumps back after an error; that becomes false for the
    // caller.
    if (setjmp(png_jmpbuf(rs.png)))
        return false;
    png_init_io(rs.png, file);
    png_read_info(rs.png, rs.info);
    width = png_get_image_width(rs.png, rs.info);
    height = png_get_image_height(rs.png, rs.info);
    depth = png_get_bit_depth(rs.png, rs.info);
    colour = png_get_color_type(rs.png, rs.info);
    // On a mismatch no pixels are read; returning true with the found values lets the caller build
    // its message.
    if (width != want_w || height != want_h || depth != 8 || colour != PNG_COLOR_TYPE_RGB_ALPHA)
        return true; // the caller reports what is wrong
    // Lets png_read_image de-interlace Adam7 images, so the buffer holds plain rows either way.
    png_set_interlace_handling(rs.png);
    png_read_update_info(rs.png, rs.info);
    png_bytep rows[1024];
    for (png_uint_32 y = 0; y < height && y < 1024; ++y)
        rows[y] = pixels.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(rs.png, rows);
    png_read_end(rs.png, nullptr);
    return true;
}

} // namespace

Result<RgbaImage> read_rgba_png(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
    if (!f)
        return make_error("cannot open the icon " + file.string());
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, f.get()) != sizeof signature
        || png_sig_cmp(signature, 0, 8) != 0)
        return make_error("the icon " + file.string() + " is not a PNG file");
    ReadStruct rs;
    rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (rs.png)
        rs.info = png_create_info_struct(rs.png);
    if (!rs.png || !rs.info)
        return make_error("libpng could not be initialised");
    // fread already consumed the eight signature bytes, so libpng is told to skip them.
    png_set_sig_bytes(rs.png, 8);

    RgbaImage image { width, height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4) };
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = -1;
    // Keeps the height within the 1024-entry row pointer array in decode.
    if (height > 1024)
        return make_error("icon height limit exceeded");
    if (!decode(f.get(), rs, w, h, depth, colour, image.pixels, width, height))
        return make_error("the icon " + file.string() + " is not a readable PNG file");
    if (w != width || h != height || depth != 8 || colour != PNG_COLOR_TYPE_RGB_ALPHA) {
        return make_error("the icon " + file.string() + " must be " + std::to_string(width) + "x"
            + std::to_string(height) + " pixels of 8-bit RGBA, but it is " + std::to_string(w) + "x"
            + std::to_string(h) + ", " + std::to_string(depth) + "-bit, PNG colour type "
            + std::to_string(colour) + " (RGBA is type 6)");
    }
    return image;
}

} // namespace saklavar::gen
