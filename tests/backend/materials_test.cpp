// The surface materials the demo levels are drawn with: each at its format,
// size and mip chain (loaded back in texture_test), the same bytes on every run,
// smooth from texel to texel (unlike the codec's test pattern), and named by
// every room of every demo level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tools/lib/DemoLevels.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/Materials.h"
#include "tools/lib/MultiplayerLevels.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

using tools::Material;

std::vector<Material> AllMaterials() {
    std::vector<Material> all;
    for (int i = 1; i <= tools::kMaterialCount; ++i) all.push_back(Material(i));
    return all;
}

// A texel's colour as RGB bytes, whatever the image's format.
void TexelRgb(const tools::QibImage& img, unsigned x, unsigned y, int rgb[3]) {
    const std::size_t i = std::size_t(y) * img.width + x;
    std::uint32_t c = 0;
    if (img.format == 0) {
        c = img.texels[i * 4] | img.texels[i * 4 + 1] << 8 | img.texels[i * 4 + 2] << 16;
    } else if (img.format == 2) {
        const unsigned p = img.texels[i * 2] | img.texels[i * 2 + 1] << 8;
        c = (p & 31) << 3 | ((p >> 5) & 31) << 11 | ((p >> 10) & 31) << 19;
    } else {
        c = img.palette.at(img.texels[i]);
    }
    for (int k = 0; k < 3; ++k) rgb[k] = int((c >> (8 * k)) & 0xFF);
}

// The mean absolute difference, per channel, between horizontally
// neighbouring texels (wrapping, as the texture repeats).
double NeighbourDifference(const tools::QibImage& img) {
    double sum = 0;
    for (unsigned y = 0; y < img.height; ++y)
        for (unsigned x = 0; x < img.width; ++x) {
            int a[3], b[3];
            TexelRgb(img, x, y, a);
            TexelRgb(img, (x + 1) % img.width, y, b);
            for (int k = 0; k < 3; ++k) sum += std::abs(a[k] - b[k]);
        }
    return sum / (3.0 * img.width * img.height);
}

TEST(Materials, FormatsSizesAndMipChains) {
    const struct {
        Material m;
        unsigned format, width, height, mips;
    } cases[] = {
        {Material::Brick, 19, 32, 32, 1},      {Material::WoodPanels, 19, 32, 32, 1},
        {Material::PaintedMetal, 19, 32, 32, 1}, {Material::Concrete, 0, 64, 64, 1},
        {Material::FloorTiles, 0, 64, 64, 1},  {Material::Carpet, 0, 64, 64, 1},
        {Material::Grass, 0, 64, 64, 1},       {Material::Tarmac, 0, 64, 64, 1},
        {Material::Glass, 0, 32, 32, 1},       {Material::CeilingTiles, 2, 64, 32, 3},
    };
    ASSERT_EQ(std::size(cases), AllMaterials().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(tools::MaterialName(c.m));
        const tools::MaterialFormat f = tools::MaterialFormatOf(c.m);
        EXPECT_EQ(c.format, f.format);
        EXPECT_EQ(c.mips, f.mips);
        const tools::QibImage img = tools::MaterialImage(c.m);
        EXPECT_EQ(c.format, img.format);
        EXPECT_EQ(c.width, img.width);
        EXPECT_EQ(c.height, img.height);
        const unsigned bits = c.format == 0 ? 32 : c.format == 2 ? 16 : 8;
        EXPECT_EQ(std::size_t(c.width) * c.height * bits / 8, img.texels.size());
        EXPECT_EQ(c.format == 19 ? 256u : 0u, img.palette.size());
    }
}

TEST(Materials, SameBytesOnEveryRun) {
    for (Material m : AllMaterials()) {
        const tools::QibImage a = tools::MaterialImage(m), b = tools::MaterialImage(m);
        EXPECT_EQ(a.texels, b.texels) << tools::MaterialName(m);
        EXPECT_EQ(a.palette, b.palette) << tools::MaterialName(m);
    }
    EXPECT_EQ(tools::SkyImage().texels, tools::SkyImage().texels);
    EXPECT_EQ(tools::WriteRoomLevelPackage(tools::DemoLevel201Rooms(), 11),
              tools::WriteRoomLevelPackage(tools::DemoLevel201Rooms(), 11));
    EXPECT_EQ(tools::WriteGeoPackage(1, false, false, true), tools::WriteGeoPackage(1, false, false, true));
}

// Muted and smooth: neighbouring texels differ little (joints and seams are
// a texel in eight or more), where the codec's test pattern jumps in hue.
TEST(Materials, NeighbouringTexelsDifferLittle) {
    constexpr double kBound = 8.0;
    for (Material m : AllMaterials()) {
        const tools::QibImage img = tools::MaterialImage(m);
        EXPECT_LT(NeighbourDifference(img), kBound) << tools::MaterialName(m);
        // Muted: no channel of the mean colour far from the others (glass
        // is a tint over what lies behind, blue-green).
        if (m == Material::Glass) continue;
        double mean[3] = {0, 0, 0};
        for (unsigned y = 0; y < img.height; ++y)
            for (unsigned x = 0; x < img.width; ++x) {
                int c[3];
                TexelRgb(img, x, y, c);
                for (int k = 0; k < 3; ++k) mean[k] += c[k];
            }
        for (double& v : mean) v /= double(img.width * img.height);
        const double spread = std::max({mean[0], mean[1], mean[2]}) - std::min({mean[0], mean[1], mean[2]});
        EXPECT_LT(spread, 100.0) << tools::MaterialName(m);
    }
    EXPECT_LT(NeighbourDifference(tools::SkyImage()), kBound);
    EXPECT_GT(NeighbourDifference(tools::QibPattern(0, 64, 64, 1)), kBound);
    EXPECT_GT(NeighbourDifference(tools::QibPattern(19, 32, 32, 2, 2)), kBound);
}

TEST(Materials, EveryDemoLevelRoomNamesItsMaterials) {
    const struct {
        const char* level;
        tools::DemoRoomLevel rooms;
    } levels[] = {
        {"1-01", tools::DemoLevel101Rooms()},          {"1-02", tools::DemoLevel102Rooms()},
        {"1-03", tools::DemoLevel103Rooms()},          {"1-04", tools::DemoLevel104Rooms()},
        {"2-01", tools::DemoLevel201Rooms()},          {"3-01", tools::DemoLevel301Rooms()},
        {"30-01", tools::DemoMultiplayerRooms(true)},  {"40-01", tools::DemoMultiplayerRooms(false)},
        {"9-01", tools::ScalableRoomLevel(9)},
    };
    std::set<Material> used;
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        for (const tools::DemoRoom& r : l.rooms.rooms) {
            EXPECT_NE(Material::None, r.materials.walls) << r.name;
            EXPECT_NE(Material::None, r.materials.floor) << r.name;
            used.insert(r.materials.walls);
            used.insert(r.materials.floor);
        }
    }
    // The outdoor levels' grass and tarmac are among them.
    EXPECT_TRUE(used.count(Material::Grass));
    EXPECT_TRUE(used.count(Material::Tarmac));
}

} // namespace
