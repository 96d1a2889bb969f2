/*
 * Draws two small textures texel by texel and adds them to a package under the shader names the
 * world's managers use. AddWorldManagerShaders is the entry point; the two image functions take no
 * input and give the same texels on each call.
 */
#include "tools/lib/WorldManagerShaders.h"

#include <cmath>
#include <cstdint>

namespace tools {

QibImage TracerImage() {
    constexpr unsigned kAcross = 16, kAlong = 8;
    QibImage img;
    img.format = 0;
    img.width = kAcross;
    img.height = kAlong;
    img.texels.resize(std::size_t(kAcross) * kAlong * 4);
    for (unsigned y = 0; y < kAlong; ++y)
        for (unsigned x = 0; x < kAcross; ++x) {
            // d: 0 on the band's middle line, 1 at its edges. The core (the
            // middle half) is full; beyond it the alpha falls smoothly to 0.
            const float d = std::fabs((float(x) + 0.5f) / float(kAcross) * 2.0f - 1.0f);
            // Columns 4 to 11 have d up to 0.4375 and stay full. Column 3 has d = 0.5625, so s =
            // 0.875 and its alpha is 244; column 0 ends at 11.
            const float s = d <= 0.5f ? 1.0f : 1.0f - (d - 0.5f) / 0.5f;
            std::uint8_t* t = &img.texels[(std::size_t(y) * kAcross + x) * 4];
            t[0] = t[1] = t[2] = 0xFF;
            t[3] = static_cast<std::uint8_t>(std::lround(255.0f * s * s * (3.0f - 2.0f * s)));
        }
    return img;
}

QibImage DebrisRockImage() {
    QibImage rock;
    rock.width = rock.height = 16;
    rock.texels.resize(16 * 16 * 4);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            std::uint8_t* t = &rock.texels[(y * 16 + x) * 4];
            // v runs from 0x28 to 0x48, so taking 8 off below cannot wrap.
            const std::uint8_t v = static_cast<std::uint8_t>(0x28 + ((x * 7 + y * 13) % 5) * 0x08);
            t[0] = v;
            t[1] = static_cast<std::uint8_t>(v - 4);
            t[2] = static_cast<std::uint8_t>(v - 8);
            t[3] = 0x80;
        }
    return rock;
}

void AddWorldManagerShaders(QibWriter& w) {
    w.AddTexture(kTracerShader, TracerImage());
    w.AddTexture(kDebrisShader, DebrisRockImage());
}

} // namespace tools
