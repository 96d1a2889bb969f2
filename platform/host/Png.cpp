// PNG output of the host, through libpng.
#include "platform/host/Png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace platform {

// Writes the caller's pixels through libpng in one pass, with every failure reported on standard
// error and returned as false. Arguments are checked before the file is opened, because opening
// with "wb" empties an existing file; a failure after that leaves a partial one behind.
bool WritePng(const std::string& path, const std::uint8_t* rgba, int width, int height) {
    if (width <= 0 || height <= 0 || !rgba) {
        std::fprintf(stderr, "PNG: nothing to write to %s\n", path.c_str());
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "PNG: cannot open %s for writing\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Copes with either pointer still being null, so one call covers both failed allocations.
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "PNG: out of memory writing %s\n", path.c_str());
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // Rows point into the caller's buffer without copying. Widening y first keeps the offset out
    // of int arithmetic: at width 640, row 2 starts at byte 5120.
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgba + std::size_t(y) * width * 4);
    // libpng reports errors by longjmp; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "PNG: error writing %s\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
    // close.
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "PNG: error closing %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace platform
