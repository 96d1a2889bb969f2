// The leader's HUD on screen: a development boot of 1-01 (hand-driven clock
// at 1/60 s a frame) is snapshot at frame 200, well over 2.5 s of level time
// after the level's start (about frame 27), and the HUD's parts are probed
// where the tree puts them: the health bar from (48, 36) inside the safe
// area, the ammunition panel ending at (592, 444) and the crosshair at the
// centre. The snapshot is the 640 × 448 display: screen line y is its row
// y − 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/player/Player.h"
#include "tests/common/BootSnapshot.h"
#include "world/WorldEntities.h"

namespace {

// Pixels of the screen rectangle (480-line coordinates) brighter than the
// level's walls in every channel.
[[maybe_unused]] int Bright(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            if (c[0] > 150 && c[1] > 150 && c[2] > 150) ++n;
        }
    return n;
}

// Keeps the player from harm: room B's enemies shoot at it, and each hit
// takes a segment of the health bar the probe measures.
void KeepTheLeaderFromHarm() {
    WorldEntities* world = EntityWorld();
    if (!world) return;
    std::vector<Entity*> all;
    world->GetActiveEntitiesFromWorld(all);
    for (Entity* e : all)
        if (auto* player = dynamic_cast<ENTITYVEXAPlayer*>(e)) player->Invulnerable = true;
}

#ifndef BRONDELS_SANITIZE
TEST(HudSnapshot, LeaderHudOnLevel101) {
    const BootPicture shot =
        BootSnapshot(std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/1-01", "1-01", 200, KeepTheLeaderFromHarm);
    ASSERT_EQ(640, shot.width);
    ASSERT_EQ(448, shot.height);
    // The health bar: five segments of the leader's 500 from (48, 36), 34 +
    // 3 × 18 + 26 = 114 wide; nothing left of the safe margin or past its end.
    EXPECT_GT(Bright(shot, 48, 36, 162, 53), 300);
    EXPECT_EQ(0, Bright(shot, 0, 36, 47, 53));
    EXPECT_EQ(0, Bright(shot, 163, 36, 240, 53));
    // The ammunition panel: two 29 × 59 boxes 4 apart ending at (592, 444).
    EXPECT_GT(Bright(shot, 530, 385, 592, 444), 200);
    EXPECT_EQ(0, Bright(shot, 594, 385, 640, 444));
    // The rifle crosshair: its four arms round the centre (320, 240), the
    // centre itself open.
    EXPECT_GT(Bright(shot, 318, 220, 322, 236), 10);
    EXPECT_GT(Bright(shot, 300, 238, 316, 242), 10);
    EXPECT_EQ(0, Bright(shot, 317, 237, 323, 243));
}

// Neighbours' scenes with the leader's HUD, 210 frames into a development
// boot (over 2.5 s of level time after the level's start): on 1-05 the
// brackets ring the usable item in front of the player (a white outline
// round it, nothing beside it); on 1-04 the squad panels of the two agents
// sit bottom left, side by side, each with its portrait and health bar.
TEST(HudSnapshot, BracketsAndSquadPanels) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/";
    const BootPicture devices = BootSnapshot(dir + "1-05", "1-05", 210);
    const BootPicture squad = BootSnapshot(dir + "1-04", "1-04", 210);
    ASSERT_EQ(640, devices.width);
    ASSERT_EQ(640, squad.width);
    EXPECT_GT(Bright(devices, 286, 330, 354, 398), 40);
    EXPECT_EQ(0, Bright(devices, 360, 330, 420, 398));
    EXPECT_GT(Bright(squad, 48, 376, 142, 446), 400);
    EXPECT_GT(Bright(squad, 150, 376, 244, 446), 400);
    EXPECT_EQ(0, Bright(squad, 250, 376, 520, 446));
}

// Pad 0 pulled out in the level (frame 200, about three seconds after 1-01's
// start): the controller message in the dialogue font on the checker's dark
// box, snapshot 40 frames later. Its glyphs are probed on the message's line
// at 160 and 184 (sharp edges between neighbouring pixels, which the dark box
// over the level does not make), against the same line of the level with the
// pad in place.
TEST(HudSnapshot, PulledPadMessageInTheDialogueFont) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/pad_pull";
    const BootPicture pulled = BootSnapshot(dir, "1-01", 240, {}, "plug 0 dualshock2\nnext 200\nunplug 0\n");
    const BootPicture kept = BootSnapshot(dir + "_kept", "1-01", 240);
    ASSERT_EQ(640, pulled.width);
    ASSERT_EQ(640, kept.width);
    // Neighbouring pixels whose channel sums differ by more than 45.
    auto edges = [](const BootPicture& shot, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0 - 16; y < y1 - 16; ++y)
            for (int x = x0 + 1; x < x1; ++x) {
                const std::uint8_t* c = shot.At(x, y);
                const std::uint8_t* l = shot.At(x - 1, y);
                if (std::abs(int(c[0]) + c[1] + c[2] - l[0] - l[1] - l[2]) > 45) ++n;
            }
        return n;
    };
    // The message's two lines (160 and 184) under the dark box; the box's
    // band above them is smooth where it lies over room A's wall (from x 417
    // the doorway's jamb and the bright glass pane beyond it make a level
    // edge of their own through the box).
    const int first = edges(pulled, 100, 152, 540, 176);
    EXPECT_GT(first, 300);
    EXPECT_GT(edges(pulled, 100, 176, 540, 200), 150);
    EXPECT_LT(edges(pulled, 100, 120, 410, 144), 20);
    // With the pad in place that line is the level's own, whose textures
    // the player's exposure brightens into edges of their own: the glyphs
    // make at least twice as many.
    EXPECT_GT(first, 2 * edges(kept, 100, 152, 540, 176));
}
#endif

} // namespace
