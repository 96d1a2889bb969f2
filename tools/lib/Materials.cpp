// The demo levels' surface materials, drawn texel by texel from integer
// hashes (no outside images), so the bytes are the same on every run.
#include "tools/lib/Materials.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace tools {

namespace {

struct MatRgb {
    float r, g, b;
};

MatRgb operator*(MatRgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
MatRgb operator+(MatRgb c, float d) { return {c.r + d, c.g + d, c.b + d}; }
MatRgb MatMix(MatRgb a, MatRgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

std::uint32_t MatHash(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h = a * 0x8DA6B343u ^ b * 0xD8163841u ^ c * 0xCB1AB31Fu ^ 0x9E3779B9u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    h *= 0x27D4EB2Du;
    h ^= h >> 16;
    return h;
}
// -1 .. 1 from a hash.
float MatSigned(std::uint32_t h) { return float(h & 0xFFFFu) / 32767.5f - 1.0f; }

// Smooth noise of period 1 over the image: a lattice of cellsX x cellsY
// values (wrapping, so the texture tiles), eased between; -1 .. 1.
float MatNoise(float u, float v, unsigned cellsX, unsigned cellsY, std::uint32_t seed) {
    const float x = u * float(cellsX), y = v * float(cellsY);
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    const unsigned ix = unsigned(long(fx)) % cellsX, iy = unsigned(long(fy)) % cellsY;
    const unsigned jx = (ix + 1) % cellsX, jy = (iy + 1) % cellsY;
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float a = MatSigned(MatHash(ix, iy, seed)), b = MatSigned(MatHash(jx, iy, seed));
    const float c = MatSigned(MatHash(ix, jy, seed)), d = MatSigned(MatHash(jx, jy, seed));
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// One texel's grain: -1 .. 1, different per texel.
float MatGrain(unsigned x, unsigned y, std::uint32_t seed) { return MatSigned(MatHash(x, y, seed ^ 0xA5A5u)); }

// The colour of material m at texel (x, y) of a w x h image.
MatRgb MatTexel(Material m, unsigned x, unsigned y, unsigned w, unsigned h) {
    const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
    // Features scale with the image: one texel at 32 x 32 is `line` texels here.
    const unsigned line = std::max(1u, std::min(w, h) / 32);
    switch (m) {
    case Material::Brick: {
        // Four courses a repeat, two bricks a course, every second course
        // offset by half a brick; mortar joints a texel wide.
        const unsigned courseH = std::max(2u, h / 4), brickL = std::max(2u, w / 2);
        const unsigned course = y / courseH, inY = y % courseH;
        const unsigned xs = (x + (course & 1 ? brickL / 2 : 0)) % w;
        const unsigned brick = xs / brickL, inX = xs % brickL;
        if (inY < line || inX < line) return MatRgb{122, 102, 88} + 2.0f * MatGrain(x, y, 1);
        const std::uint32_t id = MatHash(course, brick, 7);
        MatRgb c = MatRgb{140, 80, 60} * (1.0f + 0.06f * MatSigned(id));
        c.r += 4.0f * MatSigned(id >> 7);
        c = c + 4.0f * MatNoise(u, v, 8, 8, 3) + 2.0f * MatGrain(x, y, 2);
        if (inY + line >= courseH) c = c * 0.93f; // the course's lower edge in shade
        return c;
    }
    case Material::Concrete: {
        // Cast slabs: a darker joint along the repeat's edges, mottling and
        // a fine grain.
        MatRgb c = MatRgb{132, 130, 124} + 7.0f * MatNoise(u, v, 4, 4, 11) + 3.0f * MatNoise(u, v, 12, 12, 12) +
                2.0f * MatGrain(x, y, 13);
        if (x < line || y < line) c = c * 0.84f;
        return c;
    }
    case Material::FloorTiles: {
        // Four by four square tiles in two close shades, grout between.
        const unsigned tw = std::max(2u, w / 4), th = std::max(2u, h / 4);
        const unsigned tx = x / tw, ty = y / th;
        if (x % tw < line || y % th < line) return MatRgb{128, 114, 100} + 2.0f * MatGrain(x, y, 21);
        const MatRgb light{196, 172, 140}, dark{180, 158, 128};
        MatRgb c = (tx + ty) & 1 ? dark : light;
        return c + 3.0f * MatNoise(u, v, 16, 16, 22) + 2.0f * MatGrain(x, y, 23);
    }
    case Material::Carpet: {
        // A tight weave: alternating rows of loops, mottled.
        const float weave = ((x / line + y / line) & 1) ? 2.5f : -2.5f;
        const float rows = ((y / (2 * line)) & 1) ? 1.5f : -1.5f;
        return MatRgb{74, 82, 100} + weave + rows + 5.0f * MatNoise(u, v, 8, 8, 31) + 3.0f * MatGrain(x, y, 32);
    }
    case Material::WoodPanels: {
        // Upright boards, four a repeat, each its own shade, grain running
        // along the board, a dark seam between boards.
        const unsigned bw = std::max(2u, w / 4);
        const unsigned board = x / bw, inX = x % bw;
        if (inX < line) return MatRgb{100, 68, 44} + 1.5f * MatGrain(x, y, 41);
        const std::uint32_t id = MatHash(board, 0, 42);
        MatRgb c = MatRgb{128, 88, 56} * (1.0f + 0.05f * MatSigned(id));
        // Grain: noise stretched along the board.
        c = c + 4.0f * MatNoise(u, v, std::max(2u, w / 4), 2, 43 + board) + 1.5f * MatGrain(x, y, 44);
        return c;
    }
    case Material::PaintedMetal: {
        // Square panels, two by two a repeat, a dark seam with a lit edge
        // beside it, a rivet near each panel corner.
        const unsigned pw = std::max(4u, w / 2), ph = std::max(4u, h / 2);
        const unsigned inX = x % pw, inY = y % ph;
        if (inX < line || inY < line) return MatRgb{70, 80, 86};
        MatRgb c = MatRgb{98, 112, 118} + 3.0f * MatNoise(u, v, 4, 4, 51) + 1.5f * MatGrain(x, y, 52);
        if (inX < 2 * line || inY < 2 * line) c = c + 8.0f;
        const unsigned r = 3 * line;
        const bool nearX = inX / line == r / line || (pw - 1 - inX) / line == (r - line) / line;
        const bool nearY = inY / line == r / line || (ph - 1 - inY) / line == (r - line) / line;
        if (nearX && nearY) c = c + 14.0f;
        return c;
    }
    case Material::CeilingTiles: {
        // Suspended tiles, two a repeat across, on a light metal grid,
        // with a fine fissured speckle.
        const unsigned tw = std::max(4u, w / 2), th = std::max(4u, h);
        if (x % tw < line || y % th < line) return MatRgb{168, 168, 164};
        MatRgb c = MatRgb{206, 204, 196} + 3.0f * MatNoise(u, v, 8, 4, 61);
        if ((MatHash(x, y, 62) & 15) == 0) c = c + -10.0f;
        return c + 1.5f * MatGrain(x, y, 63);
    }
    case Material::Glass: {
        // A blue-green tinted pane with two soft diagonal streaks of light.
        const float d = std::fmod(u + v, 1.0f);
        const float streak = std::max(0.0f, 1.0f - std::fabs(d - 0.3f) * 12.0f) +
                             0.6f * std::max(0.0f, 1.0f - std::fabs(d - 0.42f) * 20.0f);
        return MatRgb{64, 150, 164} + 16.0f * streak + 2.0f * MatNoise(u, v, 4, 4, 71);
    }
    case Material::Grass: {
        // Mown grass: broad stripes of two shades, patches of drier grass,
        // a blade-fine grain mostly in green.
        const MatRgb green{70, 98, 46}, dry{92, 104, 56};
        const float patch = 0.5f + 0.5f * MatNoise(u, v, 4, 4, 81);
        MatRgb c = MatMix(green, dry, patch * 0.6f);
        c = c + ((x / std::max(1u, w / 4)) & 1 ? 3.0f : -3.0f);
        c = c + 3.0f * MatNoise(u, v, 16, 16, 82);
        const float g = MatGrain(x, y, 83);
        c.g += 4.0f * g;
        c.r += 1.5f * g;
        return c;
    }
    case Material::Tarmac: {
        // Dark asphalt with a stone speckle; a worn painted line along one
        // edge of the repeat (a parking bay's side).
        if (x < 2 * line) return MatRgb{168, 164, 142} + 4.0f * MatNoise(u, v, 4, 8, 91);
        return MatRgb{68, 68, 70} + 4.0f * MatNoise(u, v, 8, 8, 92) + 3.5f * MatGrain(x, y, 93);
    }
    case Material::None:
        break;
    }
    return MatRgb{128, 128, 128};
}

std::uint8_t Byte(float v) { return std::uint8_t(std::clamp(int(std::lround(v)), 0, 255)); }

// A 5-bit channel spread back over 8 bits.
unsigned Spread5(unsigned c5) { return c5 << 3 | c5 >> 2; }

} // namespace

MaterialFormat MaterialFormatOf(Material m) {
    switch (m) {
    case Material::Brick:
    case Material::WoodPanels:
    case Material::PaintedMetal:
        return {19, 32, 32, 2, 1}; // walls: 8-bit CLUT, CT16 palette
    case Material::CeilingTiles:
        return {2, 64, 32, 0, 3}; // CT16 with its mip levels
    case Material::Glass:
        return {0, 32, 32, 0, 1};
    case Material::Concrete:
    case Material::FloorTiles:
    case Material::Carpet:
    case Material::Grass:
    case Material::Tarmac:
    case Material::None:
        break;
    }
    return {0, 64, 64, 0, 1}; // floors: CT32
}

const char* MaterialName(Material m) {
    switch (m) {
    case Material::None: return "none";
    case Material::Brick: return "brick";
    case Material::Concrete: return "concrete";
    case Material::FloorTiles: return "floortiles";
    case Material::Carpet: return "carpet";
    case Material::WoodPanels: return "woodpanels";
    case Material::PaintedMetal: return "paintedmetal";
    case Material::CeilingTiles: return "ceilingtiles";
    case Material::Glass: return "glass";
    case Material::Grass: return "grass";
    case Material::Tarmac: return "tarmac";
    }
    return "none";
}

std::string MaterialTextureName(Material m) { return std::string("Materials\\") + MaterialName(m) + ".shader"; }

QibImage MaterialImage(Material m) {
    const MaterialFormat f = MaterialFormatOf(m);
    return MaterialImage(m, f.format, f.width, f.height, f.paletteFormat);
}

QibImage MaterialImage(Material m, unsigned format, unsigned width, unsigned height, unsigned paletteFormat) {
    QibImage img;
    img.format = format;
    img.width = width;
    img.height = height;
    const std::size_t n = std::size_t(width) * height;
    std::vector<MatRgb> colours(n);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) colours[std::size_t(y) * width + x] = MatTexel(m, x, y, width, height);
    if (format == 0) {
        img.texels.resize(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            img.texels[i * 4 + 0] = Byte(colours[i].r);
            img.texels[i * 4 + 1] = Byte(colours[i].g);
            img.texels[i * 4 + 2] = Byte(colours[i].b);
            // Glass is see-through: its texels are half opaque
            // (0x80 is opaque), tinting what lies behind.
            img.texels[i * 4 + 3] = m == Material::Glass ? 0x40 : 0x80;
        }
        return img;
    }
    // CT16 and the palette: 5 bits a channel.
    std::vector<std::uint16_t> c15(n);
    for (std::size_t i = 0; i < n; ++i)
        c15[i] = std::uint16_t(Byte(colours[i].r) >> 3 | (Byte(colours[i].g) >> 3) << 5 | (Byte(colours[i].b) >> 3) << 10);
    if (format == 2) {
        img.texels.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t p = std::uint16_t(c15[i] | 0x8000u);
            img.texels[i * 2] = std::uint8_t(p);
            img.texels[i * 2 + 1] = std::uint8_t(p >> 8);
        }
        return img;
    }
    // T8: the 256 most used colours (ties by value); every texel takes the
    // nearest of them.
    std::map<std::uint16_t, unsigned> counts;
    for (std::uint16_t c : c15) ++counts[c];
    std::vector<std::pair<unsigned, std::uint16_t>> byUse;
    for (const auto& [c, k] : counts) byUse.push_back({k, c});
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (byUse.size() > 256) byUse.resize(256);
    std::vector<std::uint16_t> entries;
    for (const auto& e : byUse) entries.push_back(e.second);
    std::sort(entries.begin(), entries.end());
    auto channel = [](std::uint16_t c, int k) { return int((c >> (5 * k)) & 31); };
    std::map<std::uint16_t, std::uint8_t> index;
    img.texels.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto found = index.find(c15[i]);
        if (found == index.end()) {
            int best = 0, bestD = 1 << 30;
            for (std::size_t e = 0; e < entries.size(); ++e) {
                int d = 0;
                for (int k = 0; k < 3; ++k) d += (channel(c15[i], k) - channel(entries[e], k)) * (channel(c15[i], k) - channel(entries[e], k));
                if (d < bestD) bestD = d, best = int(e);
            }
            found = index.emplace(c15[i], std::uint8_t(best)).first;
        }
        img.texels[i] = found->second;
    }
    img.paletteFormat = paletteFormat;
    img.palette.assign(256, 0x80000000u);
    for (std::size_t e = 0; e < entries.size(); ++e)
        img.palette[e] = Spread5(unsigned(channel(entries[e], 0))) | Spread5(unsigned(channel(entries[e], 1))) << 8 |
                         Spread5(unsigned(channel(entries[e], 2))) << 16 | 0x80u << 24;
    return img;
}

QibImage SkyImage() {
    QibImage img;
    img.format = 2;
    img.width = 64;
    img.height = 32;
    img.texels.resize(64 * 32 * 2);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 64; ++x) {
            const float u = (float(x) + 0.5f) / 64.0f, v = (float(y) + 0.5f) / 32.0f;
            // Deeper blue overhead (row 0), paler toward the horizon, soft
            // cloud where the noise rises.
            MatRgb c = MatMix(MatRgb{92, 132, 196}, MatRgb{176, 196, 214}, v);
            const float cloud = std::max(0.0f, MatNoise(u, v, 4, 2, 101) + 0.5f * MatNoise(u, v, 8, 4, 102) - 0.2f);
            c = MatMix(c, MatRgb{226, 228, 232}, std::min(1.0f, cloud * 0.9f));
            const std::uint16_t p =
                std::uint16_t(Byte(c.r) >> 3 | (Byte(c.g) >> 3) << 5 | (Byte(c.b) >> 3) << 10 | 0x8000u);
            img.texels[(std::size_t(y) * 64 + x) * 2] = std::uint8_t(p);
            img.texels[(std::size_t(y) * 64 + x) * 2 + 1] = std::uint8_t(p >> 8);
        }
    return img;
}

std::uint32_t MaterialTextures::Get(Material m, std::uint32_t fallback) {
    if (m == Material::None) return fallback;
    const auto found = added_.find(m);
    if (found != added_.end()) return found->second;
    const std::uint32_t t = w_.AddTexture(MaterialTextureName(m), MaterialImage(m), MaterialFormatOf(m).mips);
    added_.emplace(m, t);
    return t;
}

} // namespace tools
