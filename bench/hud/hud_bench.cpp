// The player HUD's frame: the leader's whole HUD tree (the builder the
// leader calls in its set-up) run for one frame, Update, PreRender and
// PostRender, over players that are no world entities, as one HUD and as
// four split-screen HUDs each in its quarter of the screen; and the leader's
// HUD in a room of the scalable level's collision with 5 and 20 usable items
// within 700 units of the head, every one a bracket candidate whose sight
// ray is batched and cast against the room (half of them behind the player,
// so at most ten brackets show). The graphics the widgets make record what
// they are given (the renderer's sprite side is left out), the weapon
// reading is fixed. No peer: the figures are our own cost, µs a frame, per
// ray and per candidate, and their growth from one HUD to four and from 5
// items to 20.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameEntities/HEADERS/Mainplayer.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"
#include "bench/LevelWorld.h"
#include "collision/CollisionCache.h"
#include "game/player/Player.h"
#include "hud/HUDGraphic.h"
#include "hud/HudWidgetSupport.h"
#include "hud/PlayerHud.h"
#include "hud/PlayerHudBuilders.h"
#include "tests/common/ScopedGameInfo.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoRooms.h"
#include "world/SceneView.h"
#include "world/World.h"

namespace {

// A graphic that keeps what the widgets give it.
struct HudBenchGraphic : IHUDGraphic {
    float x = 0, y = 0, w = 0, h = 0, u = 0, v = 0, priority = 0;
    MathLib::Vec4f colour{1, 1, 1, 1};
    bool visible = false;
    void SetVertexPosition(int i, float px, float py) override {
        if (i == 0) x = px, y = py;
        if (i == 3) w = px - x, h = py - y;
    }
    void SetQuad(float px, float py, float pw, float ph) override { x = px, y = py, w = pw, h = ph; }
    void SetVertexUV(int, float pu, float pv) override { u = pu, v = pv; }
    void SetColour(const MathLib::Vec4f& c) override { colour = c; }
    void SetVisibility(bool on) override { visible = on; }
    void SetPriorityOrder(float p) override { priority = p; }
};

int g_hudBenchGraphics = 0;
// The bracket corners' graphics (four a bracket), to count those shown.
std::vector<HudBenchGraphic*> g_hudBenchCorners;

// The sprites own and delete their graphics.
IHUDGraphic* MakeHudBenchGraphic(const char* name) {
    ++g_hudBenchGraphics;
    auto* g = new HudBenchGraphic;
    if (name && std::string(name).find("brak_t_l") != std::string::npos) g_hudBenchCorners.push_back(g);
    return g;
}

HudWidgets::WeaponReading HudBenchWeapon(ENTITYVEXAPlayer*) {
    HudWidgets::WeaponReading r;
    r.ammoLeft = 18;
    r.ammoMax = 30;
    r.grenades = 3;
    return r;
}

void BM_LeaderHudFrame(benchmark::State& state) {
    const int huds = int(state.range(0));
    g_hudBenchGraphics = 0;
    IHUDGraphic::createHook = &MakeHudBenchGraphic;
    HudWidgets::weaponReadingHook = &HudBenchWeapon;
    ScopedGameInfo info;
    info->HighestPlayerIndex = static_cast<std::uint8_t>(huds - 1);
    {
        std::vector<std::unique_ptr<Mainplayer>> players;
        std::vector<std::unique_ptr<BasicDialog>> dialogs;
        for (int p = 0; p < huds; ++p) {
            players.push_back(std::make_unique<Mainplayer>());
            players.back()->PlayerNumber = p;
            players.back()->SetHealth(300.0f);
            players.back()->SetAgentHealthMax(AGENT_LEADER, 300.0f);
            dialogs.emplace_back(CreateMainPlayerHud(players.back().get()));
        }
        // Each HUD's rectangle: the whole screen, or its quarter.
        std::vector<Hud::IElement::Box> boxes(static_cast<std::size_t>(huds));
        for (int p = 0; p < huds; ++p) {
            Hud::IElement::Box& b = boxes[std::size_t(p)];
            const bool split = huds > 1;
            b.left = split ? float(p % 2) * 320.0f : 0.0f;
            b.top = split ? float(p / 2) * 240.0f : 0.0f;
            b.right = b.left + (split ? 320.0f : 640.0f);
            b.bottom = b.top + (split ? 240.0f : 480.0f);
        }
        for (auto _ : state) {
            for (int p = 0; p < huds; ++p) {
                auto* hud = static_cast<PlayerHud*>(dialogs[std::size_t(p)].get());
                hud->root->Update(1.0f / 60.0f);
                hud->root->PreRender(boxes[std::size_t(p)]);
                hud->root->PostRender();
            }
        }
        state.counters["graphics"] = double(g_hudBenchGraphics);
        dialogs.clear();
        players.clear();
    }
    IHUDGraphic::createHook = nullptr;
    HudWidgets::weaponReadingHook = nullptr;
}
BENCHMARK(BM_LeaderHudFrame)->Arg(1)->Arg(4);

// A usable item that only stands where it is put (no model: its bounds are
// its position).
class HudBenchItem : public ENTITYVEXAOperatable {
public:
    void Despatch(int, bool) override {}
};

// One room of the scalable level (x, z 0-1000, its two crates), its
// collision registered with a fresh world; the leader at (500, 0, 100)
// looking along +z through its own camera, and `items` usable items within
// 700 of its head: the first half in front of it (at heights 40-160), the
// rest behind it.
struct HudBracketWorld {
    ScopedGameInfo info;
    std::unique_ptr<BrondelsWorld> world;
    std::unique_ptr<Mainplayer> player;
    bool loaded = false;

    explicit HudBracketWorld(int items) {
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        tools::ColEntryDesc entry;
        entry.tris = tools::RoomLevelTriangles(tools::ScalableRoomLevel(1));
        tools::Bytes file;
        std::string error;
        loaded = tools::WriteCollisionFile({{entry}}, file, error) &&
                 LoadCollisionFileBytes("hudbench.geocol", file.data(), file.size());
        if (loaded) world->RegisterCollisionInformation("hudbench.geocol");
        player = std::make_unique<Mainplayer>();
        player->SetHealth(300.0f);
        player->SetAgentHealthMax(AGENT_LEADER, 300.0f);
        player->matrix = MathLib::Matrix::_identity;
        player->matrix.row[3] = MathLib::Vec4f{500.0f, 0.0f, 100.0f, 1.0f};
        auto* camera = new WorldCamera;
        world->AddEntityToWorld(camera, 0);
        camera->matrix = player->matrix;
        camera->matrix.row[3] = MathLib::Vec4f{500.0f, 170.0f, 100.0f, 1.0f};
        player->cameraId = camera->id;
        const MathLib::Vec3f head = player->GetHeadPos();
        const int front = (items + 1) / 2;
        for (int i = 0; i < items; ++i) {
            auto* item = new HudBenchItem;
            world->AddEntityToWorld(item, 0);
            world->WORLDAddToWorldGroup(item->id, "OPITEMS");
            const bool ahead = i < front;
            const int k = ahead ? i : i - front;
            const int n = ahead ? front : items - front;
            // Spread over a fan, 250-650 from the head.
            const float across = n > 1 ? float(k) / float(n - 1) - 0.5f : 0.0f;
            const float reach = 250.0f + 400.0f * float(k % 5) / 4.0f;
            const float z = ahead ? head.z + reach : head.z - std::min(reach, 90.0f);
            const float x = head.x + across * (ahead ? 600.0f : 900.0f);
            item->matrix = MathLib::Matrix::_identity;
            item->matrix.row[3] = MathLib::Vec4f{x, 40.0f + 30.0f * float(k % 5), z, 1.0f};
        }
    }
    ~HudBracketWorld() {
        player.reset();
        world->UnregisterCollisionInformation();
        benchworld::QuitLevelWorld(world);
        ClearCollisionData();
    }
};

// The leader's HUD frame over 5 and 20 bracket candidates, each one ray.
void BM_LeaderHudBrackets(benchmark::State& state) {
    const int items = int(state.range(0));
    g_hudBenchCorners.clear();
    IHUDGraphic::createHook = &MakeHudBenchGraphic;
    HudWidgets::weaponReadingHook = &HudBenchWeapon;
    {
        HudBracketWorld scene(items);
        if (!scene.loaded) {
            state.SkipWithError("the room's collision did not load");
        } else {
            std::unique_ptr<BasicDialog> dialog(CreateMainPlayerHud(scene.player.get()));
            auto* hud = static_cast<PlayerHud*>(dialog.get());
            Hud::IElement::Box box;
            box.right = 640.0f;
            box.bottom = 480.0f;
            for (auto _ : state) {
                hud->root->Update(1.0f / 60.0f);
                hud->root->PreRender(box);
                hud->root->PostRender();
            }
            // Per ray and per candidate: the frame's time over the items
            // (every item within 700 is a candidate and casts one ray).
            const auto per = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
            state.counters["per_ray"] = benchmark::Counter(double(items), per);
            state.counters["per_candidate"] = benchmark::Counter(double(items), per);
            // The brackets one more frame shows (its corners are visible
            // between the passes).
            hud->root->Update(1.0f / 60.0f);
            hud->root->PreRender(box);
            int corners = 0;
            for (const HudBenchGraphic* g : g_hudBenchCorners) corners += g->visible;
            hud->root->PostRender();
            state.counters["brackets_shown"] = double(corners / 4);
        }
    }
    g_hudBenchCorners.clear();
    IHUDGraphic::createHook = nullptr;
    HudWidgets::weaponReadingHook = nullptr;
}
BENCHMARK(BM_LeaderHudBrackets)->ArgName("items")->Arg(5)->Arg(20);

} // namespace

BENCHMARK_MAIN();
