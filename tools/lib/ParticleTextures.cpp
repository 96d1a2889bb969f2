/*
 * Paints square white images whose alpha depends only on the distance from the centre, and packs
 * two of them into one package. Each image maker hands its own falloff to a shared painter.
 */
#include "tools/lib/ParticleTextures.h"

#include <cmath>

namespace tools {

namespace {

QibImage WhiteImage(unsigned size, float (*alpha)(float)) {
    QibImage img;
    img.format = 0;
    img.width = img.height = size;
    img.texels.resize(std::size_t(size) * size * 4);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            // Sampling at texel centres keeps the image symmetric: at size 8 the columns run from
            // -0.875 to 0.875.
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            std::uint8_t* t = &img.texels[(std::size_t(y) * size + x) * 4];
            t[0] = t[1] = t[2] = 0xFF;
            t[3] = std::uint8_t(std::lround(128.0f * alpha(std::sqrt(dx * dx + dy * dy))));
        }
    return img;
}

} // namespace

QibImage SoftParticleImage(unsigned size) {
    return WhiteImage(size, [](float r) {
        if (r >= 1.0f) return 0.0f;
        const float s = 1.0f - r;
        // Dividing by 0.49, the square of 0.7, makes the fade start at 1 where r is 0.3, so no
        // step shows.
        return r <= 0.3f ? 1.0f : s * s / 0.49f;
    });
}

QibImage SquareParticleImage(unsigned size) {
    return WhiteImage(size, [](float) { return 1.0f; });
}

Bytes WriteParticlePackage() {
    QibWriter w;
    w.AddTexture(kSoftParticleTexture, SoftParticleImage(32));
    w.AddTexture(kSquareParticleTexture, SquareParticleImage(8));
    return w.Finish();
}

} // namespace tools
