#include "tools/lib/BulletHoles.h"

#include <algorithm>
#include <cmath>

#include "GameEntities/HEADERS/Bullet.h"

namespace tools {

namespace {

// The hole's colour by the surface word in its name: dark, a little of the
// surface's own hue.
struct HoleTint {
    const char* word;
    unsigned char rgb[3];
};
constexpr HoleTint kHoleTints[] = {
    {"wood", {40, 24, 10}},  {"metal", {30, 30, 36}}, {"brick", {40, 16, 12}}, {"snow", {70, 74, 82}},
    {"glass", {60, 70, 76}}, {"tile", {26, 26, 30}},  {"carpet", {30, 12, 12}}, {"paper", {50, 46, 40}},
};

} // namespace

std::vector<std::string> BulletHoleShaderNames() {
    std::vector<std::string> names;
    for (const BulletImpactRecord& row : impactInfo)
        for (int i = 0; row.decals && row.decals[i]; ++i)
            if (std::find(names.begin(), names.end(), row.decals[i]) == names.end()) names.emplace_back(row.decals[i]);
    return names;
}

QibImage BulletHoleTexture(const std::string& shaderName) {
    unsigned char rgb[3] = {20, 20, 20};
    for (const HoleTint& t : kHoleTints)
        if (shaderName.find(t.word) != std::string::npos) std::copy(t.rgb, t.rgb + 3, rgb);
    QibImage image;
    image.format = 0;
    image.width = image.height = 16;
    image.texels.reserve(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Opaque inside radius 5.5, fading out to radius 7.5: the hole
            // fills most of its decal, whose size (5 or 10 units) is all
            // there is of it on the screen.
            const float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((7.5f - r) / 2.0f, 0.0f, 1.0f);
            for (unsigned char c : rgb) image.texels.push_back(c);
            // PS2 alpha: 0x80 is opaque.
            image.texels.push_back(static_cast<unsigned char>(std::lround(a * 128.0f)));
        }
    return image;
}

} // namespace tools
