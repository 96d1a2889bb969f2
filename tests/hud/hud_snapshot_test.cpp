// The leader's HUD on screen: a development boot of 1-01 (hand-driven clock
// at 1/60 s a frame) is snapshot at frame 200, well over 2.5 s of level time
// after the level's start (about frame 27), and the HUD's parts are probed
// where the tree puts them: the health bar from (48, 36) inside the safe
// area, the ammunition panel ending at (592, 444) and the crosshair at the
// centre. The snapshot is the 640 × 448 display: screen line y is its row
// y − 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "Vorn/Render.h"
#include "Vorn/Renderable.h"
#include "game/flow/MultiPlayerGame.h"
#include "game/flow/SinglePlayerGame.h"
#include "game/player/Player.h"
#include "hud/GameHud.h"
#include "hud/HUDGraphic.h"
#include "platform/host/Frame.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"
#include "tests/common/WorldPlayers.h"
#include "world/World.h"
#include "world/Util.h"
#include "world/WorldEntities.h"
#include "tests/common/DemoDisc.h"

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

#ifndef BRONDELS_SANITIZE
TEST(HudSnapshot, LeaderHudOnLevel101) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // The player is kept from harm: room B's enemies shoot at it, and each
    // hit takes a segment of the health bar the probe measures.
    const BootPicture shot =
        BootSnapshot(std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/1-01", "1-01", 200, KeepThePlayerFromHarm);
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
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/";
    const BootPicture devices = BootSnapshot(dir + "1-05", "1-05", 210);
    const BootPicture squad = BootSnapshot(dir + "1-04", "1-04", 210);
    ASSERT_EQ(640, devices.width);
    ASSERT_EQ(640, squad.width);
    EXPECT_GT(Bright(devices, 286, 330, 354, 398), 40);
    EXPECT_EQ(0, Bright(devices, 360, 330, 420, 398));
    EXPECT_GT(Bright(squad, 48, 376, 142, 446), 400);
    EXPECT_GT(Bright(squad, 150, 376, 244, 446), 400);
    // Nothing of a third panel right of them: the panels' lines are white,
    // where the lit floor tiles behind that corner come near Bright's mark.
    int white = 0;
    for (int y = 376 - 16; y < 446 - 16; ++y)
        for (int x = 250; x < 520; ++x) {
            const std::uint8_t* c = squad.At(x, y);
            white += c[0] > 220 && c[1] > 220 && c[2] > 220;
        }
    EXPECT_EQ(0, white);
}

// The campaign game's world markers over the 1-04 fight (the agents' pad
// script): both agents mark the guard, and the marker must stand over the
// guard as the renderer draws it. Three runs of the same scene differ only
// in what is drawn on the compared frame: the guard's pixels are where the
// picture changes when its model is not drawn, the marker's where it changes
// when the markers are transparent. In all three every other model (the
// civilian standing between the leader and the guard, the door, the agents)
// is left undrawn from a few frames before, so nothing covers the guard.
enum class FightDraw { kAll, kNoGuard, kNoMarkers };

BootPicture FightMarkerSnapshot(const std::string& dir, long long frame, FightDraw draw) {
    std::ifstream in(std::string(BRONDELS_SOURCE_DIR) + "/tests/game/agents/golden/fight_104.pads");
    std::stringstream pads;
    pads << in.rdbuf();
    UseFreshCards();
    return BootSnapshot(
        dir, "1-04", frame,
        [frame, draw] {
            if (static_cast<long long>(platform::FrameCount()) < frame - 4) return;
            auto* game = dynamic_cast<SinglePlayerGame*>(Game::Instance());
            WorldEntities* world = EntityWorld();
            if (!game || !world) return;
            const int guard = game->agentTargets[0];
            std::vector<Entity*> all;
            world->GetActiveEntitiesFromWorld(all);
            for (Entity* e : all) {
                if (!e->model || !e->model->renderable || dynamic_cast<ENTITYVEXAPlayer*>(e)) continue;
                if (e->id == guard && draw != FightDraw::kNoGuard) continue;
                // Drawn or not by the test alone from now on.
                e->flagsB |= ENTITYB_HAS_SCENE_VIEW;
                e->model->renderable->Enable(false);
            }
            if (draw == FightDraw::kNoMarkers)
                for (GameHUDMarker* m : game->targetMarkers) {
                    m->colour.w = 0.0f;
                    for (IHUDGraphic* g : {m->visibleIcon, m->hiddenIcon, m->edgeIcon})
                        if (g) g->SetColour(m->colour);
                }
        },
        pads.str());
}

// The box round the pixels where two pictures differ (any channel by more
// than 24) in rows top to bottom; empty (x1 < x0) when they do not.
struct SnapshotChangedBox {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    float CentreX() const { return float(x0 + x1) * 0.5f; }
};

SnapshotChangedBox SnapshotsChanged(const BootPicture& a, const BootPicture& b, int top = 0, int bottom = 1 << 20) {
    SnapshotChangedBox box;
    for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = a.At(x, y);
            const std::uint8_t* q = b.At(x, y);
            if (std::abs(int(p[0]) - q[0]) <= 24 && std::abs(int(p[1]) - q[1]) <= 24 && std::abs(int(p[2]) - q[2]) <= 24)
                continue;
            box.x0 = std::min(box.x0, x);
            box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y);
            box.y1 = std::max(box.y1, y);
        }
    return box;
}

TEST(HudSnapshot, AgentMarkerStandsOverTheGuard) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    constexpr long long kFrame = 505;
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/markers_";
    const BootPicture all = FightMarkerSnapshot(dir + "all", kFrame, FightDraw::kAll);
    const BootPicture noGuard = FightMarkerSnapshot(dir + "no_guard", kFrame, FightDraw::kNoGuard);
    const BootPicture noMarkers = FightMarkerSnapshot(dir + "no_markers", kFrame, FightDraw::kNoMarkers);
    ASSERT_EQ(640, all.width);
    ASSERT_EQ(640, noGuard.width);
    ASSERT_EQ(640, noMarkers.width);
    const SnapshotChangedBox guard = SnapshotsChanged(all, noGuard);
    const SnapshotChangedBox marker = SnapshotsChanged(all, noMarkers);
    // The guard is seen (through the doorway, some 8 m off) and so is its
    // marker, above it.
    ASSERT_GT(guard.x1 - guard.x0, 10) << "the guard is not drawn";
    ASSERT_GT(guard.y1 - guard.y0, 40) << "the guard is not drawn";
    ASSERT_GT(marker.x1 - marker.x0, 20) << "no marker drawn";
    // The marker is centred over the guard and its ring ends at the top of
    // the guard's figure.
    EXPECT_NEAR(marker.CentreX(), guard.CentreX(), 4.0f) << "guard x " << guard.x0 << "-" << guard.x1 << ", marker x "
                                                         << marker.x0 << "-" << marker.x1;
    EXPECT_NEAR(float(marker.y1), float(guard.y0), 4.0f) << "guard top " << guard.y0 << ", marker bottom " << marker.y1;
}

// The other player's marker on 40-01's split screen (the deathmatch pad
// script, frame 150: both players stand facing each other across the yard,
// the marked player's right on the viewer's left). The marker frames the
// marked entity's own model box, and the player entity's model is its
// first-person rig: the arms and gun, boxed from the rig's origin on the
// player's axis out to the gun on its right. So the ring is centred on that
// box, left of the figure the others see (the third-person body and its
// gun) by half the box's projected width at most. The child records the
// rig box projected through each viewer's camera; three runs differ only
// in the figures (undrawn) or the markers (transparent) on the compared
// frame.
enum class SplitDraw { kAll, kNoFigures, kNoMarkers };

// Stands in for a figure's model so that nothing draws it any more; its
// bones are still the drawn model's (the body's flash is placed at its gun's
// muzzle bone every frame).
struct UndrawnModel : Vorn::RenderableInternal {
    explicit UndrawnModel(Vorn::IRenderable* drawn) : drawn(drawn) {}
    const MathLib::BBox3& GetBounds() const override { return bounds; }
    Vorn::IAnimatable* GetAnimatableInterface() override { return drawn->GetAnimatableInterface(); }
    Vorn::IRenderable* drawn;
    MathLib::BBox3 bounds{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}};
};

// The rig box of the other player projected in each view: left, top,
// right, bottom in view pixels.
struct SplitRigBox {
    float lo[2][2] = {}, hi[2][2] = {};
    bool ok = false;
};

BootPicture SplitMarkerSnapshot(const std::string& dir, long long frame, SplitDraw draw, SplitRigBox* rig) {
    std::ifstream in(std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/dm_4001.pads");
    std::stringstream pads;
    pads << in.rdbuf();
    UseFreshCards();
    const std::string record = dir + "/rig.txt";
    std::filesystem::remove(record);
    BootPicture shot = BootSnapshot(
        dir, "40-01", frame,
        [frame, draw, record] {
            if (static_cast<long long>(platform::FrameCount()) < frame - 4) return;
            auto* game = dynamic_cast<MultiPlayerGame*>(Game::Instance());
            WorldEntities* world = EntityWorld();
            if (!game || !world) return;
            std::ofstream out(record);
            for (int view = 0; view < 2; ++view) {
                ENTITYVEXAPlayer* viewer = game->SlotPlayer(view);
                ENTITYVEXAPlayer* other = game->SlotPlayer(1 - view);
                if (!viewer || !other) return;
                auto* camera = dynamic_cast<WorldCamera*>(world->GetEntityFromWorld(viewer->cameraId));
                MathLib::BBox3 box;
                other->MyBounds(box);
                MathLib::Vec2f lo, hi;
                if (!camera || !Util::GetBounds(camera, other->matrix, box, lo, hi)) return;
                out << lo.x << ' ' << lo.y << ' ' << hi.x << ' ' << hi.y << '\n';
                if (draw == SplitDraw::kNoFigures) {
                    auto* body = dynamic_cast<ThirdPersonPlayer*>(other->GetThirdPersonPlayer());
                    for (Entity* e : {static_cast<Entity*>(body), body ? world->GetEntityFromWorld(body->GunID) : nullptr}) {
                        if (!e || !e->model || !e->model->renderable || dynamic_cast<UndrawnModel*>(e->model->renderable))
                            continue;
                        e->model->renderable->Enable(false);
                        e->model->renderable = new UndrawnModel(e->model->renderable);
                    }
                }
            }
            if (draw == SplitDraw::kNoMarkers)
                for (GameHUDMarker* m : game->PlayerMarkers) {
                    if (!m) continue;
                    m->colour.w = 0.0f;
                    for (IHUDGraphic* g : {m->visibleIcon, m->hiddenIcon, m->edgeIcon})
                        if (g) g->SetColour(m->colour);
                }
        },
        pads.str());
    if (rig) {
        std::ifstream r(record);
        rig->ok = true;
        for (int view = 0; view < 2; ++view)
            if (!(r >> rig->lo[view][0] >> rig->lo[view][1] >> rig->hi[view][0] >> rig->hi[view][1])) rig->ok = false;
    }
    return shot;
}

TEST(HudSnapshot, SplitScreenMarkerFramesTheOtherPlayersRig) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    constexpr long long kFrame = 150;
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/split_";
    SplitRigBox rig;
    const BootPicture all = SplitMarkerSnapshot(dir + "all", kFrame, SplitDraw::kAll, &rig);
    const BootPicture noFigures = SplitMarkerSnapshot(dir + "no_figures", kFrame, SplitDraw::kNoFigures, nullptr);
    const BootPicture noMarkers = SplitMarkerSnapshot(dir + "no_markers", kFrame, SplitDraw::kNoMarkers, nullptr);
    ASSERT_EQ(640, all.width);
    ASSERT_EQ(640, noFigures.width);
    ASSERT_EQ(640, noMarkers.width);
    ASSERT_TRUE(rig.ok) << "no rig box recorded";
    // View 0 is the upper half (view line y at row y - 16), view 1 the lower
    // (row 240 + y - 16).
    for (int view = 0; view < 2; ++view) {
        SCOPED_TRACE(view);
        const int top = view == 0 ? 0 : 224, bottom = view == 0 ? 224 : 448;
        const SnapshotChangedBox figure = SnapshotsChanged(all, noFigures, top, bottom);
        const SnapshotChangedBox marker = SnapshotsChanged(all, noMarkers, top, bottom);
        ASSERT_GT(figure.x1 - figure.x0, 3) << "the other player is not drawn";
        ASSERT_GT(figure.y1 - figure.y0, 30) << "the other player is not drawn";
        ASSERT_GT(marker.x1 - marker.x0, 20) << "no marker drawn";
        const float rigCentre = (rig.lo[view][0] + rig.hi[view][0]) * 0.5f;
        const float rigHalf = (rig.hi[view][0] - rig.lo[view][0]) * 0.5f;
        // The ring is centred over the rig box, its bottom at the box's top.
        EXPECT_NEAR(marker.CentreX(), rigCentre, 2.0f) << "marker x " << marker.x0 << "-" << marker.x1;
        EXPECT_NEAR(float(marker.y1), float(240 * view - 16) + rig.lo[view][1], 4.0f);
        // Left of the figure, by no more than half the box.
        const float offset = figure.CentreX() - marker.CentreX();
        EXPECT_GT(offset, 0.0f) << "figure x " << figure.x0 << "-" << figure.x1;
        EXPECT_LT(offset, rigHalf + 2.0f) << "figure x " << figure.x0 << "-" << figure.x1;
    }
}

// On 1-03 the leader's control speaks a radio line (speaker 0) 4 s into the
// level: its portrait fades in at the left, a grey head in a dark box over
// the level's saturated walls. Frame 200 is before the line, 330 during it.
TEST(HudSnapshot, RadioPortraitOnLevel103) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/radio_";
    UseFreshCards();
    // The player is kept from harm: a hit's red overlay would tint the grey.
    const BootPicture before = BootSnapshot(dir + "before", "1-03", 200, KeepThePlayerFromHarm);
    UseFreshCards();
    const BootPicture speaking = BootSnapshot(dir + "speaking", "1-03", 330, KeepThePlayerFromHarm);
    ASSERT_EQ(640, before.width);
    ASSERT_EQ(640, speaking.width);
    // Grey pixels (channels within 24 of each other) inside the portrait.
    auto grey = [](const BootPicture& shot) {
        int n = 0;
        for (int y = 180; y < 270; ++y)
            for (int x = 60; x < 128; ++x) {
                const std::uint8_t* c = shot.At(x, y);
                if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 24) ++n;
            }
        return n;
    };
    EXPECT_LT(grey(before), 300);
    EXPECT_GT(grey(speaking), 1200);
}

// Pad 0 pulled out in the level (frame 200, about three seconds after 1-01's
// start): the controller message in the dialogue font on the checker's dark
// box, snapshot 40 frames later. Its glyphs are probed on the message's line
// at 160 and 184 (sharp edges between neighbouring pixels, which the dark box
// over the level does not make), against the same line of the level with the
// pad in place. The dark box covers the whole screen, the HUD with the
// world: the HUD is still drawn (the world stands still, nothing hides it),
// dimmed like the level under the message.
TEST(HudSnapshot, PulledPadMessageInTheDialogueFont) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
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
    // The level below the message at under 60 % of its brightness; the
    // ammunition panel (bottom right) and the health bar (top left) keep
    // their shapes but lose their white.
    auto mean = [](const BootPicture& shot, int x0, int y0, int x1, int y1) {
        double sum = 0;
        for (int y = y0 - 16; y < y1 - 16; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* c = shot.At(x, y);
                sum += c[0] + c[1] + c[2];
            }
        return sum / ((x1 - x0) * (y1 - y0));
    };
    auto over = [](const BootPicture& shot, int x0, int y0, int x1, int y1, int level) {
        int n = 0;
        for (int y = y0 - 16; y < y1 - 16; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* c = shot.At(x, y);
                n += std::min({c[0], c[1], c[2]}) > level;
            }
        return n;
    };
    EXPECT_LT(mean(pulled, 0, 240, 300, 330), 0.6 * mean(kept, 0, 240, 300, 330));
    for (const auto& [x0, y0, x1, y1] : {std::array{528, 366, 594, 430}, std::array{44, 34, 166, 54}}) {
        SCOPED_TRACE(x0);
        EXPECT_GT(over(kept, x0, y0, x1, y1, 200), 100);
        EXPECT_EQ(0, over(pulled, x0, y0, x1, y1, 200));
    }
    EXPECT_GT(over(pulled, 528, 366, 594, 430, 90), 300);
}
#endif

} // namespace
