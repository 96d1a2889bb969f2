// A picture made small for the README: each `factor` x `factor` block of
// pixels averaged into one (rounded), `bits` bits of each colour channel
// kept. pngshrink writes it; the tests that compare the README's pictures
// with what the game draws now make it the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

// `pixels`: width x height pixels of `bytesPerPixel` bytes (red, green and
// blue first) from the top row. The result is RGB, (width / factor) x
// (height / factor); a factor outside 1-8 or bits outside 1-8 give nothing.
inline std::vector<std::uint8_t> ShrinkPicture(const std::uint8_t* pixels, unsigned width, unsigned height,
                                               unsigned bytesPerPixel, int factor, int bits) {
    if (factor < 1 || factor > 8 || bits < 1 || bits > 8 || bytesPerPixel < 3) return {};
    const unsigned f = unsigned(factor), w = width / f, h = height / f;
    std::vector<std::uint8_t> out(std::size_t(w) * h * 3);
    const unsigned keep = (0xFFu << (8 - bits)) & 0xFFu;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (unsigned dy = 0; dy < f; ++dy)
                    for (unsigned dx = 0; dx < f; ++dx)
                        sum += pixels[(std::size_t(y * f + dy) * width + x * f + dx) * bytesPerPixel + c];
                const unsigned mean = (sum + f * f / 2) / (f * f);
                out[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(mean & keep);
            }
    return out;
}

} // namespace tools
