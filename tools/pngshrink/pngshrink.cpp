// pngshrink: a snapshot made small for the README's pictures. Reads a PNG,
// averages each `factor` x `factor` block of pixels into one, keeps `bits`
// bits of each colour channel (fewer colours pack smaller) and writes an
// opaque RGB PNG.
//
//   pngshrink IN.png OUT.png [factor] [bits]     (defaults 2 and 5)
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/pngshrink/PictureShrink.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: pngshrink IN.png OUT.png [factor 1-8] [bits 1-8]\n");
        return 2;
    }
    const int factor = argc > 3 ? std::atoi(argv[3]) : 2;
    const int bits = argc > 4 ? std::atoi(argv[4]) : 5;
    if (factor < 1 || factor > 8 || bits < 1 || bits > 8) {
        std::fprintf(stderr, "pngshrink: factor must be 1-8 and bits 1-8\n");
        return 2;
    }
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1])) {
        std::fprintf(stderr, "pngshrink: %s: %s\n", argv[1], in.message);
        return 1;
    }
    in.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "pngshrink: %s: %s\n", argv[1], in.message);
        return 1;
    }
    const unsigned w = in.width / unsigned(factor), h = in.height / unsigned(factor);
    if (w == 0 || h == 0) {
        std::fprintf(stderr, "pngshrink: %s is smaller than the factor\n", argv[1]);
        return 1;
    }
    const std::vector<png_byte> out = tools::ShrinkPicture(pixels.data(), in.width, in.height, 3, factor, bits);
    png_image o{};
    o.version = PNG_IMAGE_VERSION;
    o.width = w;
    o.height = h;
    o.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&o, argv[2], 0, out.data(), 0, nullptr)) {
        std::fprintf(stderr, "pngshrink: %s: %s\n", argv[2], o.message);
        return 1;
    }
    return 0;
}
