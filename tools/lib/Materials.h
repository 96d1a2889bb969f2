// The demo levels' surface materials: procedural textures of real building
// materials (brick, concrete, tiles, carpet, wood, painted metal, ceiling
// tiles, glass, grass, tarmac), each a regular structure (courses, joints,
// boards, tiles) under a low grain, in muted colours, tiling seamlessly.
// Written at the formats and sizes the levels draw with: walls as 8-bit
// CLUT 32 x 32 with a CT16 palette, floors as CT32 64 x 64, ceiling tiles
// and the sky as CT16 with their mip levels.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/lib/QibWriter.h"

namespace tools {

enum class Material : std::uint8_t {
    None, // nothing drawn (an open ceiling) or the level's default
    Brick,
    Concrete,
    FloorTiles,
    Carpet,
    WoodPanels,
    PaintedMetal,
    CeilingTiles,
    Glass,
    Grass,
    Tarmac,
};
inline constexpr int kMaterialCount = 10; // Brick .. Tarmac

// The format a material is written at: QibImage's format (0 CT32, 2 CT16,
// 19 T8), its size, the T8 palette's format and the mip levels.
struct MaterialFormat {
    unsigned format = 0;
    unsigned width = 0, height = 0;
    unsigned paletteFormat = 0;
    unsigned mips = 1;
};
MaterialFormat MaterialFormatOf(Material m);

// A material's short name ("brick", "floortiles", ...); "none" for None.
const char* MaterialName(Material m);
// The texture name a level package holds the material under
// ("Materials\\brick.shader").
std::string MaterialTextureName(Material m);

// The material's image at its own format and size (level 0). The same bytes
// on every call.
QibImage MaterialImage(Material m);
// The material drawn at any format and size (sides powers of two, 8 to 256):
// CT32 and CT16 directly; T8 through a palette of the image's own colours
// (CT16 precision, stored in paletteFormat).
QibImage MaterialImage(Material m, unsigned format, unsigned width, unsigned height, unsigned paletteFormat = 2);

// The sky behind the outdoor levels: a pale blue gradient with soft cloud,
// CT16 64 x 32, written with 3 mip levels.
QibImage SkyImage();
inline constexpr unsigned kSkyMips = 3;

// A level package's material textures, each added once, on first use.
class MaterialTextures {
public:
    explicit MaterialTextures(QibWriter& w) : w_(w) {}
    // The texture record of m (added now if new); `fallback` for None.
    std::uint32_t Get(Material m, std::uint32_t fallback = ~0u);
    // Records that m is already in the package as `texture` (under another
    // name), so Get answers it rather than adding the image again.
    void Seed(Material m, std::uint32_t texture) { added_[m] = texture; }

private:
    QibWriter& w_;
    std::map<Material, std::uint32_t> added_;
};

} // namespace tools
