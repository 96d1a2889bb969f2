// The player HUD's frame: the leader's whole HUD tree (the builder the
// leader calls in its set-up) run for one frame, Update, PreRender and
// PostRender, over players that are no world entities, as one HUD and as
// four split-screen HUDs each in its quarter of the screen. The graphics the
// widgets make record what they are given (the renderer's sprite side is
// left out), the weapon reading is fixed. No peer: the figure is our own
// cost, µs a frame, and its growth from one HUD to four.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/player/Player.h"
#include "hud/HUDGraphic.h"
#include "hud/HudWidgetSupport.h"
#include "hud/PlayerHud.h"
#include "hud/PlayerHudBuilders.h"
#include "tests/common/ScopedGameInfo.h"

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

// The sprites own and delete their graphics.
IHUDGraphic* MakeHudBenchGraphic(const char*) {
    ++g_hudBenchGraphics;
    return new HudBenchGraphic;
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

} // namespace

BENCHMARK_MAIN();
