// The bank's wall beside the vault doorway on 3-01, walked into from the
// lobby: the player, stood 150 short of it beside the lobby's north wall
// (the doorway, z 200-400, out of view at its left), pushes the stick
// forward into it. Its swept body stops it 55 short of the wall and holds it
// in the lobby, and the wall is drawn in front of it, stood and pressed
// against it: the wall the lobby and the vault share is drawn whether or not
// their doorway is in view (not the sky and the void beyond the bank).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/WorldPlayers.h"

namespace {

// The blank the player is placed on (the level runs from about blank 37),
// where (keeping its facing, +x), and the two pictures: stood there, the
// level faded in; and pressed against the wall.
constexpr long long kPlaceBlank = 50;
constexpr float kPlaceX = 1250.0f, kPlaceZ = 60.0f;
constexpr long long kStoodFrame = 140, kAgainstFrame = 330;
// The stick is pushed forward from blank 150 on (the level has faded in).
const char* const kPads = "plug 0 dualshock2\nnext 150\nstick 0 128 0 128 128\nnext 200\n";

// The mean colour of the picture's left half between the HUD's bars, where
// the wall fills the view.
struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean BlockMean(const BootPicture& pic) {
    Mean m;
    int n = 0;
    for (int y = 110; y < 340; ++y)
        for (int x = 60; x < 280; ++x) {
            const std::uint8_t* p = pic.At(x, y);
            m.r += p[0], m.g += p[1], m.b += p[2];
            ++n;
        }
    m.r /= n, m.g /= n, m.b /= n;
    return m;
}

TEST(BankWall, WalkingIntoTheWallBesideTheVaultDoorway) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/bank_wall";
    const std::string pathFile = dir + "/path.txt";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(pathFile);
    static std::string gPathFile;
    gPathFile = pathFile;
    const BootPicture against = BootSnapshot(
        dir, "3-01", kAgainstFrame,
        [] {
            static long long blank = 0;
            ++blank;
            KeepThePlayerFromHarm();
            ForEachWorldPlayer([](ENTITYVEXAPlayer& p) {
                if (blank == kPlaceBlank) {
                    p.matrix.row[3] = MathLib::Vec4f{kPlaceX, 0.0f, kPlaceZ, 1.0f};
                    p.previousPosition = MathLib::Vec3f{kPlaceX, 0.0f, kPlaceZ};
                }
                if (blank < kPlaceBlank) return;
                const MathLib::Vec3f at = p.matrix.row[3].Xyz();
                std::ofstream(gPathFile, std::ios::app) << blank << ' ' << at.x << ' ' << at.z << '\n';
            });
        },
        kPads, [](platform::Settings& s) { s.snapshotFrames.push_back({kStoodFrame, kStoodFrame}); });
    ASSERT_GT(against.width, 0);
    const BootPicture stood = ReadBootPicture(BootSnapshotPath(dir, kStoodFrame));
    ASSERT_GT(stood.width, 0);
    // Every position from the placing on: in the lobby, off the wall by
    // the body's radius; and the push reached the wall.
    std::ifstream in(pathFile);
    long long blank = 0;
    float x = 0, z = 0, furthest = 0;
    int rows = 0;
    while (in >> blank >> x >> z) {
        ++rows;
        EXPECT_LE(x, 1400.0f - 55.0f + 0.5f) << "blank " << blank;
        EXPECT_NEAR(kPlaceZ, z, 5.0f) << "blank " << blank;
        furthest = std::max(furthest, x);
    }
    EXPECT_GT(rows, 150);
    EXPECT_GT(furthest, 1400.0f - 55.0f - 1.0f) << "it walked up to the wall";
    // Stood 150 back the view is the wall as it is pressed against it (not
    // the sky and the void behind it).
    const Mean a = BlockMean(stood), b = BlockMean(against);
    EXPECT_NEAR(a.r, b.r, 20.0);
    EXPECT_NEAR(a.g, b.g, 20.0);
    EXPECT_NEAR(a.b, b.b, 20.0);
}

} // namespace
