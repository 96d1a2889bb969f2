// The player HUD's widgets over a player that is no world entity: the
// dialog's passes, the weapon panels and crosshair, the health bars, the
// timer, the context and operate widgets, the damage overlay, the squad
// widgets, the markers and the message lines, each with its mends.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/flow/Game.h"
#include "game/flow/SinglePlayerGame.h"
#include "game/player/Player.h"
#include "hud/GameHud.h"
#include "hud/HUDGraphic.h"
#include "hud/HudSquad.h"
#include "hud/HudStatus.h"
#include "hud/HudWeapon.h"
#include "hud/HudWidgetSupport.h"
#include "hud/HudWorld.h"
#include "hud/PlayerHud.h"
#include "hud/PlayerHudBuilders.h"
#include "tests/common/ScopedGameInfo.h"
#include "world/World.h"

namespace {

using Box = Hud::IElement::Box;

// Every graphic the widgets make, by creation order, with what it was last
// given.
struct WidgetGraphic : IHUDGraphic {
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
    MathLib::Vec4f colour{1, 1, 1, 1};
    bool visible = false;
    int shows = 0;
    void SetVertexPosition(int v, float px, float py) override {
        if (v == 0) x = px, y = py;
        if (v == 3) w = px - x, h = py - y;
    }
    void SetQuad(float px, float py, float pw, float ph) override { x = px, y = py, w = pw, h = ph; }
    void SetVertexUV(int, float, float) override {}
    void SetColour(const MathLib::Vec4f& c) override { colour = c; }
    void SetVisibility(bool on) override {
        visible = on;
        if (on) ++shows;
    }
    void SetPriorityOrder(float) override {}
};

std::vector<WidgetGraphic*> g_widgetGraphics;

IHUDGraphic* MakeWidgetGraphic(const char* name) {
    auto* g = new WidgetGraphic;
    g->name = name ? name : "";
    g_widgetGraphics.push_back(g);
    return g;
}

HudWidgets::WeaponReading g_weapon;
HudWidgets::WeaponReading ReadTestWeapon(ENTITYVEXAPlayer*) {
    return g_weapon;
}

struct HudWidgetsTest : ::testing::Test {
    void SetUp() override {
        g_widgetGraphics.clear();
        IHUDGraphic::createHook = &MakeWidgetGraphic;
        HudWidgets::weaponReadingHook = &ReadTestWeapon;
        g_weapon = HudWidgets::WeaponReading{};
        player.SetHealth(300.0f);
        player.SetAgentHealthMax(AGENT_LEADER, 300.0f);
    }
    void TearDown() override {
        IHUDGraphic::createHook = nullptr;
        HudWidgets::weaponReadingHook = nullptr;
        g_widgetGraphics.clear();
    }
    // The graphics of a material whose name holds the part, visible ones.
    std::vector<WidgetGraphic*> Shown(const std::string& part) const {
        std::vector<WidgetGraphic*> r;
        for (WidgetGraphic* g : g_widgetGraphics)
            if (g->visible && g->name.find(part) != std::string::npos) r.push_back(g);
        return r;
    }
    int Made(const std::string& part) const {
        int n = 0;
        for (WidgetGraphic* g : g_widgetGraphics) n += g->name.find(part) != std::string::npos;
        return n;
    }
    static Box Screen() {
        Box b;
        b.right = 640;
        b.bottom = 480;
        return b;
    }
    Mainplayer player; // the leader as levels place it
};

float WidgetIntensity(Hud::IFading* f) {
    return f ? f->GetIntensity() : -1.0f;
}

// ---------------------------------------------------------------- the dialog

TEST_F(HudWidgetsTest, DialogPassesFlagsAndColours) {
    // The agent colour is filled on the first call; outside 0-2 the leader's.
    const MathLib::Vec3f& leader = GetAgentColour(2);
    EXPECT_NEAR(0.941176f, leader.x, 1e-6f);
    EXPECT_NEAR(0.549020f, leader.y, 1e-6f);
    EXPECT_NEAR(0.078431f, leader.z, 1e-6f);
    EXPECT_EQ(&GetAgentColour(2), &GetAgentColour(7));
    EXPECT_EQ(&GetAgentColour(2), &GetAgentColour(-1));
    EXPECT_FLOAT_EQ(1.5f, STANDARD_HUD_COLOUR.w);
    EXPECT_NEAR(0.770588f, STANDARD_HUD_COLOUR.x, 1e-6f);

    struct Counter : Hud::IElement {
        int pre = 0, post = 0;
        Box last;
        void Update(float) override {}
        void PreRender(const Box& b) override {
            ++pre;
            last = b;
        }
        void PostRender() override { ++post; }
    };
    auto* counter = new Counter;
    std::unique_ptr<BasicDialog> dialog(CreateBasicDialogFromHud(&player, counter));
    EXPECT_EQ(0, dialog->DeleteMe());
    CameraModel camera;
    BrondelsWorld* savedWorld = theWorld;
    BrondelsWorld world;
    theWorld = &world;
    for (unsigned flag : {0x800u, 0x40u}) {
        world.flags = flag;
        dialog->PreRender(&camera);
        dialog->PostRender();
    }
    EXPECT_EQ(0, counter->pre);
    EXPECT_EQ(2, counter->post);
    world.flags = 0;
    dialog->PreRender(&camera);
    EXPECT_EQ(1, counter->pre);
    EXPECT_FLOAT_EQ(640.0f, counter->last.right);
    theWorld = savedWorld;

    // A screen stack exits the HUD without deleting it.
    ScreenStack stack;
    stack.Add(dialog.get());
    stack.Clear();
    EXPECT_EQ(0, stack.GetCount());
}

// ---------------------------------------------------------------- weapon widgets

TEST_F(HudWidgetsTest, AmmunitionPulseTable) {
    struct Case {
        int left, max, state;
        bool pulses;
        float f;
    } cases[] = {
        {11, 30, 0, false, 0},     {10, 30, 0, true, 0.1f}, {0, 30, 0, true, 1.1f},
        {0, 30, 3, false, 0},      // reloading: white
        {1, 2, 0, false, 0},       // a magazine under 3: no pulse while it holds a round
        {0, 2, 0, true, 1.1f},     // and an empty one pulses as f = 1.1
    };
    for (const Case& c : cases) {
        HudAmmo ammo(&player);
        g_weapon.ammoLeft = c.left;
        g_weapon.ammoMax = c.max;
        player.ControlState = c.state;
        ammo.Update(0.05f);
        SCOPED_TRACE(testing::Message() << c.left << " of " << c.max << " state " << c.state);
        if (!c.pulses) {
            EXPECT_FLOAT_EQ(0.0f, ammo.pulsePhase);
        } else {
            const float expected = std::fmod(0.05f * (c.f + 0.25f) * 20.0f, 6.2831855f);
            EXPECT_NEAR(expected, ammo.pulsePhase, 1e-5f);
        }
    }
    player.ControlState = 0;
    // Digits: 37 shows 3 and 7; grenades capped at 9.
    HudAmmo ammo(&player);
    g_weapon.ammoLeft = 137;
    g_weapon.ammoMax = 200;
    g_weapon.grenades = 12;
    ammo.Update(0.0f);
    EXPECT_EQ(3, static_cast<Hud::HorizontalSegmentedMulti*>(ammo.tens)->variant);
    EXPECT_EQ(7, static_cast<Hud::HorizontalSegmentedMulti*>(ammo.units)->variant);
    EXPECT_EQ(9, static_cast<Hud::HorizontalSegmentedMulti*>(ammo.grenadeCount)->variant);
}

TEST_F(HudWidgetsTest, CrosshairKindsAutoTargetAndDontShoot) {
    HudCrosshair cross(&player);
    for (int profile = 0; profile < 5; ++profile) {
        g_weapon.profile = profile;
        player.TargetType = 0;
        cross.Update(0.0f);
        EXPECT_EQ(profile, cross.current);
        EXPECT_EQ(0, cross.colourShown);
    }
    // A full cross-fade takes 0.125 s.
    g_weapon.profile = 1;
    cross.Update(0.0625f);
    EXPECT_NEAR(0.5f, WidgetIntensity(cross.fades[1]), 1e-5f);
    cross.Update(0.0625f);
    EXPECT_FLOAT_EQ(1.0f, WidgetIntensity(cross.fades[1]));
    player.TargetType = 1;
    cross.Update(0.0f);
    EXPECT_EQ(1, cross.colourShown);
    // The don't-shoot sign shows and hides at once.
    player.TargetType = 2;
    cross.Update(0.0f);
    EXPECT_EQ(5, cross.current);
    EXPECT_EQ(2, cross.colourShown);
    EXPECT_FLOAT_EQ(1.0f, WidgetIntensity(cross.fades[5]));
    EXPECT_FLOAT_EQ(0.0f, WidgetIntensity(cross.fades[1]));
    player.TargetType = 0;
    cross.Update(0.0f);
    EXPECT_EQ(1, cross.current);
    EXPECT_FLOAT_EQ(0.0f, WidgetIntensity(cross.fades[5]));
    EXPECT_FLOAT_EQ(1.0f, WidgetIntensity(cross.fades[1]));
    // An auto-target turns it red with nothing aimed at.
    player.AutoTargetID = 44;
    cross.Update(0.0f);
    EXPECT_EQ(1, cross.colourShown);
    player.AutoTargetID = -1;
}

TEST_F(HudWidgetsTest, ScopeReadoutAndGauge) {
    HudScope scope(&player);
    struct Case {
        float distance;
        int digits[4];
        bool amberSign;
    } cases[] = {
        {1234.0f, {0, 0, 1, 2}, false},
        {100000.0f, {9, 9, 9, 9}, true},
        {INFINITY, {9, 9, 9, 9}, true},
        {NAN, {9, 9, 9, 9}, true},
        {-500.0f, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        player.TargetDistance = c.distance;
        scope.Update(0.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.digits[i], static_cast<Hud::HorizontalSegmentedMulti*>(scope.readout.digits[i])->variant)
                << c.distance;
        EXPECT_EQ(c.amberSign, static_cast<Hud::Tint*>(scope.readout.sign)->colour == HUD_AMBER) << c.distance;
    }
    // Leading zeros dimmed at 12 m.
    player.TargetDistance = 1234.0f;
    scope.Update(0.0f);
    EXPECT_TRUE(static_cast<Hud::Tint*>(scope.readout.digitTints[0])->colour == HUD_DARK_AMBER);
    EXPECT_TRUE(static_cast<Hud::Tint*>(scope.readout.digitTints[2])->colour == HUD_AMBER);
    // Gauge: below the minimum 98; a zero range 1; a NaN zoom 1.
    g_weapon.minZoom = 10.0f;
    g_weapon.maxZoom = 40.0f;
    player.CameraFOV = 5.0f;
    scope.Update(0.0f);
    EXPECT_FLOAT_EQ(98.0f, scope.zoomFill->GetSize().x);
    player.CameraFOV = NAN;
    scope.Update(0.0f);
    EXPECT_FLOAT_EQ(1.0f, scope.zoomFill->GetSize().x);
    g_weapon.maxZoom = 10.0f;
    player.CameraFOV = 20.0f;
    scope.Update(0.0f);
    EXPECT_FLOAT_EQ(1.0f, scope.zoomFill->GetSize().x);
    // Heartbeat: two peaks; below 0 reads 0.
    player.ZoomTiredness = 1.0f;
    player.HeartbeatShake = 0.35f;
    scope.Update(0.0f);
    EXPECT_NEAR(60.0f, scope.heartbeat[1]->GetSize().x, 1e-3f);
    player.HeartbeatShake = -1.0f;
    scope.Update(0.0f);
    EXPECT_FLOAT_EQ(0.0f, scope.heartbeat[1]->GetSize().x);
}

TEST_F(HudWidgetsTest, ModePickerAndBinocularsByPlayers) {
    auto* normal = new Hud::ChildlessFrame({1, 1});
    auto* scope = new Hud::ChildlessFrame({2, 2});
    auto* binoculars = new Hud::ChildlessFrame({3, 3});
    HudModePicker picker(&player, normal, scope, binoculars);
    EXPECT_EQ(nullptr, picker.current);
    picker.Update(0.0f);
    EXPECT_EQ(normal, picker.current);
    player.ViewFlags |= 2;
    picker.Update(0.0f);
    EXPECT_EQ(scope, picker.current);
    player.ControlState = 9;
    picker.Update(0.0f);
    EXPECT_EQ(binoculars, picker.current);
    BrondelsWorld* savedWorld = theWorld;
    BrondelsWorld world;
    theWorld = &world;
    world.flags = WORLD_FLAG_CUTSCENE;
    picker.Update(0.0f);
    EXPECT_EQ(nullptr, picker.current);
    theWorld = savedWorld;
    player.ControlState = 0;
    player.ViewFlags = 1;
    // One local player: a readout; the frames at their natural size.
    HudBinoculars one(&player);
    EXPECT_NE(nullptr, one.readout.sign);
    EXPECT_EQ(4, Made("binac_1-4"));
}

// ---------------------------------------------------------------- status widgets

TEST_F(HudWidgetsTest, HealthBarSegmentsAndFlashing) {
    struct Case {
        float max;
        int segments;
    } cases[] = {{100.0f, 1}, {300.0f, 3}, {1000.0f, 10}, {1e9f, 32}, {NAN, 32}};
    for (const Case& c : cases) {
        g_widgetGraphics.clear();
        player.SetAgentHealthMax(AGENT_LEADER, c.max);
        std::unique_ptr<Hud::IElement> bar(CreatePlayerHealth(&player));
        EXPECT_EQ(c.segments, Made("health_bg")) << c.max;
    }
    // 300: caps and a middle; 140 leaves one segment, which keeps flashing.
    player.SetAgentHealthMax(AGENT_LEADER, 300.0f);
    player.SetHealth(300.0f);
    Flasher low(new Hud::ChildlessFrame({1, 1}), new PlayerHealthValue(&player), 50.0f, 150.0f, 0);
    Flasher mid(new Hud::ChildlessFrame({1, 1}), new PlayerHealthValue(&player), 150.0f, 150.0f, 0);
    low.Update(0.0f);
    EXPECT_TRUE(low.visible);
    EXPECT_LE(low.flashTimer, 0.0f);
    player.SetHealth(140.0f);
    low.Update(0.0f);
    mid.Update(0.0f);
    EXPECT_TRUE(low.visible);
    EXPECT_FALSE(mid.visible);
    EXPECT_FLOAT_EQ(0.999f, low.flashTimer);
    // Flash timers run on world frame time: none here, so force the end.
    low.flashTimer = 0.0f;
    low.Update(0.0f);
    EXPECT_FLOAT_EQ(0.999f, low.flashTimer); // still below 150: a new flash
}

TEST_F(HudWidgetsTest, DeathmatchBarHidesWhenSteady) {
    // Two players of a deathmatch: a store that says so.
    ScopedGameInfo store;
    store->HighestPlayerIndex = 1;
    store->GameType = 2;
    player.SetHealth(300.0f);
    Flasher f(new Hud::ChildlessFrame({1, 1}), new PlayerHealthValue(&player), 50.0f, 150.0f, 0);
    f.Update(0.0f);
    EXPECT_FALSE(f.visible);
    player.SetHealth(250.0f);
    f.Update(0.0f);
    EXPECT_TRUE(f.visible);
    EXPECT_FLOAT_EQ(1.0f, f.showTimer);
    f.showTimer = 0.0f;
    f.Update(0.0f);
    EXPECT_FALSE(f.visible);
}

TEST_F(HudWidgetsTest, TimerDigits) {
    HudTimer timer;
    auto v = [](Hud::IMulti* m) { return static_cast<Hud::HorizontalSegmentedMulti*>(m)->variant; };
    timer.SetDigits(83.456f);
    EXPECT_EQ(0, v(timer.tenMinutes));
    EXPECT_EQ(1, v(timer.minutes));
    EXPECT_EQ(2, v(timer.tenSeconds));
    EXPECT_EQ(3, v(timer.seconds));
    EXPECT_EQ(4, v(timer.tenths));
    EXPECT_EQ(5, v(timer.hundredths));
    EXPECT_EQ(10, v(timer.separator10));
    EXPECT_EQ(11, v(timer.separator11));
    timer.SetDigits(-3.0f);
    EXPECT_EQ(0, v(timer.seconds));
    timer.SetDigits(NAN);
    EXPECT_EQ(0, v(timer.hundredths));
    // No countdown: not drawn.
    timer.Update(0.0f);
    EXPECT_FALSE(timer.visible);
}

TEST_F(HudWidgetsTest, ContextActionAndOperateBar) {
    HudContextAction action(&player);
    player.CurrentContextAction = 2;
    action.Update(0.0f);
    player.CurrentContextAction = 6;
    action.Update(0.0f);
    Hud::Fading* hack = static_cast<Hud::Fading*>(action.icons[6]);
    Hud::Fading* operate = static_cast<Hud::Fading*>(action.icons[2]);
    EXPECT_FLOAT_EQ(0.6f, hack->target);
    EXPECT_EQ(Hud::IFading::FADE_FLASH_HIGH, hack->mode);
    EXPECT_FLOAT_EQ(0.0f, operate->target);
    // An action outside 0-8 counts as 0.
    player.CurrentContextAction = 12;
    action.Update(0.0f);
    EXPECT_EQ(0, action.currentAction);

    EXPECT_FLOAT_EQ(46.0f, HudOperateBarWidth(92.0f, 1.5f, 3.0f));
    EXPECT_FLOAT_EQ(92.0f, HudOperateBarWidth(92.0f, 5.0f, 3.0f));
    EXPECT_FLOAT_EQ(0.0f, HudOperateBarWidth(92.0f, 1.0f, 0.0f));
    HudOperateTimer bar(&player);
    player.ControlState = 7;
    player.OperableID = 12;
    player.OperableTime = 1.5f;
    player.OperableOperateTime = 3.0f;
    bar.Update(0.0f);
    EXPECT_FLOAT_EQ(46.0f, bar.innerSprite->GetSize().x);
    // A zero total: width 0 and only the fade-out, frame after frame.
    player.OperableOperateTime = 0.0f;
    for (int i = 0; i < 2; ++i) {
        bar.Update(0.0f);
        EXPECT_FLOAT_EQ(0.0f, bar.innerSprite->GetSize().x);
        EXPECT_FLOAT_EQ(0.0f, static_cast<Hud::Fading*>(bar.inner)->target);
    }
    player.ControlState = 0;
    player.OperableID = -1;
}

TEST_F(HudWidgetsTest, RadioPortraitsTable) {
    EXPECT_EQ(0, HUD_RADIO_SPEAKERS[0].speaker);
    EXPECT_STREQ("harrow", HUD_RADIO_SPEAKERS[0].name);
    EXPECT_EQ(24, HUD_RADIO_SPEAKERS[22].speaker);
    std::unique_ptr<Hud::IElement> speakers(CreateRadioSpeakers());
    EXPECT_EQ(23, Made("hudface_"));
    EXPECT_FLOAT_EQ(95.0f, Hud::FrameOf(speakers.get())->GetSize().x);
}

// ---------------------------------------------------------------- world widgets

TEST_F(HudWidgetsTest, DamageSidesAndFade) {
    struct Case {
        MathLib::Vec3f direction;
        int overlay; // 0 left, 1 right, 2 centre, 3 all-round
    } cases[] = {
        {{1, 0, 0}, 0}, {{-1, 0, 0}, 1}, {{0, 0, 1}, 3}, {{0, 0, -1}, 2}, {{1, 0, 1}, 0}, {{-1, 0, -1}, 1},
    };
    for (const Case& c : cases) {
        HudDamage damage(&player);
        EXPECT_EQ(&damage, player.DamageListener);
        DamageInfo info;
        info.Direction = c.direction;
        damage.Damage(info);
        FadeDown* all[4] = {damage.left, damage.right, damage.centre, damage.allRound};
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(i == c.overlay ? 0.75f : 0.0f, all[i]->level) << c.overlay;
    }
    EXPECT_EQ(nullptr, player.DamageListener);
    // A zero axis stays zero: a tie goes sideways.
    player.matrix.row[0] = MathLib::Vec4f{0, 1, 0, 0};
    {
        HudDamage damage(&player);
        DamageInfo info;
        info.Direction = {0, 0, -1};
        damage.Damage(info);
        EXPECT_FLOAT_EQ(0.75f, damage.centre->level);
        FadeDown* side = damage.right;
        info.Direction = {0.5f, 0, 0};
        damage.Damage(info);
        EXPECT_FLOAT_EQ(0.75f, side->level);
        // 0.75 → 0.25 → 0.75.
        damage.Update(0.5f);
        EXPECT_FLOAT_EQ(0.25f, side->level);
        damage.Damage(info);
        EXPECT_FLOAT_EQ(0.75f, side->level);
    }
    player.matrix = MathLib::Matrix::_identity;
}

TEST_F(HudWidgetsTest, BracketsWhiteAtAlphaAndGameHookEvents) {
    HudBracket bracket;
    bracket.alpha = 0.5f;
    Box box = Screen();
    box.colour = MathLib::Vec4f{0.1f, 0.2f, 0.3f, 1.5f};
    bracket.PreRender(box);
    auto corners = Shown("brak_t_l");
    ASSERT_EQ(4u, corners.size());
    EXPECT_FLOAT_EQ(0.5f, corners[0]->colour.w);
    EXPECT_FLOAT_EQ(1.0f, corners[0]->colour.x);
    // The bracket at 350 from the head: alpha 0.5.
    EXPECT_FLOAT_EQ(0.5f, (HudBrackets::kRange - 350.0f) * (1.0f / HudBrackets::kRange));

    // Events 5-7 reach the game and are not stored.
    struct HookGame : Game {
        std::vector<int> events;
        bool IsMultiplayer() const override { return false; }
        int NotifyGameEvent(GameEventID_e e, void* v) override {
            events.push_back(int(e));
            return Game::NotifyGameEvent(e, v);
        }
    };
    HookGame game;
    HudGameDummy dummy(&player);
    dummy.Update(0.1f);
    dummy.PreRender(box);
    dummy.PostRender();
    EXPECT_EQ((std::vector<int>{5, 6, 7}), game.events);
    EXPECT_TRUE(game.notifiedEvents.empty());
}

// ---------------------------------------------------------------- builders and squad

TEST_F(HudWidgetsTest, BuildersAndDeathmatchPanel) {
    struct Case {
        int players, k;
        float l, r, t, b;
    } cases[] = {{2, 0, 48, 48, 36, 18}, {2, 1, 48, 48, 36, 36}, {4, 0, 48, 24, 36, 18},
                 {4, 1, 24, 48, 36, 18}, {4, 2, 48, 24, 18, 36}, {4, 3, 24, 48, 18, 36}};
    for (const Case& c : cases) {
        const DMHudMargins m = GetDMHudMargins(c.players, c.k);
        EXPECT_EQ(c.l, m.left);
        EXPECT_EQ(c.r, m.right);
        EXPECT_EQ(c.t, m.top);
        EXPECT_EQ(c.b, m.bottom);
    }
    DMHudAmmo ammo(&player);
    for (int g : {7, 12, 0}) {
        g_weapon.grenades = g;
        ammo.Update(0.0f);
        EXPECT_EQ(std::min(g, 9), static_cast<Hud::HorizontalSegmentedMulti*>(ammo.grenadeDigit)->variant);
        EXPECT_FLOAT_EQ(g ? 1.0f : 0.0f, WidgetIntensity(ammo.grenadeBox));
    }
    // A sniper leader gets operate timers for roles 1 and 2.
    player.PlayerType = AGENT_SNIPER;
    std::unique_ptr<BasicDialog> hud(CreateMainPlayerHud(&player));
    player.PlayerType = AGENT_LEADER;
    EXPECT_EQ(3, Made("TimerBar-Inside")); // two squad bars and the player's own
    hud.reset();
    EXPECT_EQ(nullptr, player.DamageListener);
}

TEST_F(HudWidgetsTest, SquadHealthSelectionOrdersAndCount) {
    // Agent bars: five segments at 10 %, 30 %, 50 %, 70 %, 90 %.
    for (float max : {100.0f, 50.0f}) {
        g_widgetGraphics.clear();
        player.SetAgentHealthMax(AGENT_LEADER, max);
        std::unique_ptr<Hud::IElement> bar(CreateAgentHealth(&player, AGENT_LEADER));
        EXPECT_EQ(5, Made("health_s"));
        EXPECT_EQ(1, Made("health_s1"));
        EXPECT_EQ(1, Made("health_s3"));
    }
    // Enter and clear: 3 the first image, 1 the third, 0 and 4 nothing.
    HudEnterClear count(&player);
    for (auto [n, visible, variant] : {std::tuple{3, true, 0}, {1, true, 2}, {0, false, -1}, {4, false, -1}}) {
        player.EnterClearCount = n;
        count.Update(0.0f);
        EXPECT_EQ(visible, count.visible) << n;
        if (visible) {
            EXPECT_EQ(variant, static_cast<Hud::Multi*>(count.images)->current);
        }
    }
    player.EnterClearCount = 0;
    // The order record is consumed on the first update after it is given.
    HudOrdersSelect orders(&player);
    player.OrderOrder = 2;
    player.OrderAgentCopy = 1;
    player.OrderStatus[2] = 1;
    player.AimContext = 0;
    orders.Update(0.0f);
    EXPECT_EQ(-1, player.GetOrderOrder());
    EXPECT_EQ(0, player.GetOrderAgentCopy());
    EXPECT_EQ(0, orders.highlighted); // order slot 2 is the left text
    // An aim context outside 0-8 opens no menu.
    player.OrderAgents = 3;
    player.AimContext = 11;
    orders.Update(0.0f);
    for (auto& menu : orders.menus)
        for (Hud::IFading* f : menu)
            if (f) {
                EXPECT_FLOAT_EQ(0.0f, static_cast<Hud::Fading*>(f)->target);
            }
    player.OrderAgents = 0;
    player.AimContext = -1;
    // Profile phrase bytes out of range give empty slots; without a store too.
    EXPECT_EQ(0u, HudVoiceCommandText(3));
    EXPECT_EQ(0u, HudVoiceCommandText(40));
}

// ---------------------------------------------------------------- markers and messages

TEST_F(HudWidgetsTest, MarkerSizesEdgesPulseAndColourWord) {
    EXPECT_FLOAT_EQ(64.0f, GameHUDMarker::IconSize(150.0f));
    EXPECT_FLOAT_EQ(48.0f, GameHUDMarker::IconSize(700.0f));
    EXPECT_FLOAT_EQ(32.0f, GameHUDMarker::IconSize(5000.0f));
    MathLib::Vec2f p = GameHUDMarker::EdgePoint(1.0f, 0.5f, 640, 480);
    EXPECT_FLOAT_EQ(600.0f, p.x);
    EXPECT_FLOAT_EQ(100.0f, p.y);
    p = GameHUDMarker::EdgePoint(1.0f, 0.0f, 640, 480);
    EXPECT_FLOAT_EQ(520.0f, p.x);
    EXPECT_FLOAT_EQ(440.0f, p.y);
    EXPECT_EQ(0xFFFF7F00u, GameHUDMarker::ColourWord({1.0f, 0.50196f, 0.0f, 1.0f}));
    EXPECT_EQ(0xFFFF0000u, GameHUDMarker::ColourWord({2.0f, -1.0f, NAN, 7.0f}));
    GameHUDMarker marker("HUD\\Multiplayer\\icon_cuffs.shader", nullptr, nullptr, {0.0f, 0.5f, 0.0f, 1.0f});
    MathLib::Vec4f yellow{0.0f, 1.0f, 0.0f, 1.0f};
    marker.SetPulsing(1.0f, yellow);
    marker.Run(1.5f);
    EXPECT_FLOAT_EQ(1.0f, marker.shownColour.x);
    EXPECT_FLOAT_EQ(0.75f, marker.shownColour.y);
    ASSERT_EQ(1u, g_widgetGraphics.size());
    EXPECT_FLOAT_EQ(0.75f, g_widgetGraphics[0]->colour.y);
}

TEST_F(HudWidgetsTest, MessageLines) {
    GameMessageBuffer buffer;
    auto add = [&](unsigned key, const char* text) { *AddStringToBuffer(buffer.NewMessage(key), text) = 0; };
    auto text = [&](int i) { return std::u16string(buffer.lines[i].text); };
    add(GameMessageBuffer::kNoKey, "A");
    add(GameMessageBuffer::kNoKey, "B");
    add(GameMessageBuffer::kNoKey, "C");
    EXPECT_EQ(u"C", text(0));
    EXPECT_EQ(u"A", text(2));
    add(7, "D");
    add(GameMessageBuffer::kNoKey, "E");
    add(GameMessageBuffer::kNoKey, "F");
    EXPECT_EQ(5, buffer.count);
    EXPECT_EQ(u"B", text(4)); // A dropped
    add(7, "D2");            // replaces D
    EXPECT_EQ(5, buffer.count);
    EXPECT_EQ(u"D2", text(0));
    for (int i = 1; i < 5; ++i) EXPECT_NE(u"D", text(i));
    // Two lines expiring together both go.
    GameMessageBuffer two;
    two.NewMessage(1)[0] = 0;
    two.NewMessage(2)[0] = 0;
    two.Process(3.5f);
    EXPECT_EQ(0, two.count);
    // Signed bytes.
    char16_t out[4] = {};
    AddStringToBuffer(out, "\xE9");
    EXPECT_EQ(char16_t(0xFFE9), out[0]);
    // The main message: ten calls up, ten down.
    GameMessageBuffer main;
    main.mainOn = true;
    for (int i = 0; i < 9; ++i) main.Render(0, 0, false);
    EXPECT_LT(main.mainIntensity, 1.0f);
    main.Render(0, 0, false);
    EXPECT_FLOAT_EQ(1.0f, main.mainIntensity);
    main.ClearMainMessageBuffer();
    for (int i = 0; i < 10; ++i) main.Render(0, 0, false);
    EXPECT_FLOAT_EQ(0.0f, main.mainIntensity);
    // An unknown id without a text manager appends nothing.
    char16_t none[2] = {u'x', 0};
    EXPECT_EQ(none, AddStringToBuffer(none, 0x1234u));
}

} // namespace

namespace {

// The base game's message lines: event 13 opens a line in one player's
// buffer, event 14 gives every occupied slot the line of a text id, and the
// lines are placed 280 left of the view's centre (120 with three or more
// players), centred for a dead player.
TEST(GameMessageEvents, LinesAndPlacement) {
    struct TestGame : Game {
        bool IsMultiplayer() const override { return false; }
        // No world holds a player entity here: the slot is taken directly.
        void Seat(int slot, int id) {
            players[slot].id = id;
            players[slot].out = 0;
            ++playerCount;
        }
    };
    TestGame game;
    game.Seat(0, 50);
    GameHudMessage m{0, 0x33u, nullptr};
    EXPECT_EQ(1, game.NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m));
    ASSERT_NE(nullptr, m.text);
    *AddStringToBuffer(m.text, "Door locked") = 0;
    EXPECT_EQ(1, game.messageBuffers[0].count);
    EXPECT_EQ(u"Door locked", std::u16string(game.messageBuffers[0].lines[0].text));
    // A slot outside 0-3 gets no line (the base answers 1 to everything).
    GameHudMessage outside{7, 0x33u, nullptr};
    EXPECT_EQ(1, game.NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &outside));
    EXPECT_EQ(nullptr, outside.text);
    GameNotice notice{0x1234u, GameMessageBuffer::kNoKey};
    EXPECT_EQ(1, game.NotifyGameEvent(GE_MESSAGE_TO_ALL, &notice));
    EXPECT_EQ(2, game.messageBuffers[0].count);
    EXPECT_EQ(0, game.messageBuffers[1].count);
    float x, y;
    bool centred;
    Game::MessagePlacement(0, 0, 640, 480, 1, true, x, y, centred);
    EXPECT_EQ(40.0f, x);
    EXPECT_EQ(240.0f, y);
    EXPECT_FALSE(centred);
    Game::MessagePlacement(320, 240, 640, 480, 4, true, x, y, centred);
    EXPECT_EQ(360.0f, x);
    Game::MessagePlacement(0, 0, 640, 240, 2, false, x, y, centred);
    EXPECT_EQ(320.0f, x);
    EXPECT_TRUE(centred);
    Game::ClearPlayers();
}

} // namespace

namespace {

// The campaign game keeps each agent's marked target (event 9, not kept in
// the event list: the agents send it as their targets change), gives up a
// target whose entity is gone when a view is drawn, ignores agent indices
// outside 0-2, makes its three markers from the three target icons, and
// leaves the message lines to the base game.
TEST_F(HudWidgetsTest, CampaignGameKeepsTheAgentsMarkedTargets) {
    ScopedGameInfo info;
    info->GameType = 0;
    Game::ClearPlayers();
    std::unique_ptr<Game> created(Game::CreateFromGameInfo());
    auto* game = dynamic_cast<SinglePlayerGame*>(created.get());
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(3, Made("icon_target1"));
    EXPECT_EQ(3, Made("icon_target3"));
    struct Case {
        GameAgentTarget record;
        bool kept;
    } cases[] = {{{1, 42}, true}, {{0, 7}, true}, {{3, 9}, false}, {{-1, 9}, false}, {{0, -1}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.agent);
        GameAgentTarget r = c.record;
        EXPECT_EQ(1, game->NotifyGameEvent(GE_AGENT_TARGET, &r));
        if (c.kept) {
            EXPECT_EQ(c.record.target, game->agentTargets[c.record.agent]);
        }
    }
    EXPECT_EQ(-1, game->agentTargets[0]);
    EXPECT_EQ(42, game->agentTargets[1]);
    EXPECT_EQ(-1, game->agentTargets[2]);
    EXPECT_TRUE(game->notifiedEvents.empty());
    // No world holds entity 42: the next view drawn lets it go.
    BrondelsWorld* savedWorld = theWorld;
    theWorld = nullptr;
    HudGameDummy::Record view{&player, 0.0f};
    EXPECT_EQ(1, game->NotifyGameEvent(GE_HUD_PRE_RENDER, &view));
    EXPECT_EQ(1, game->NotifyGameEvent(GE_HUD_POST_RENDER, &view));
    theWorld = savedWorld;
    EXPECT_EQ(-1, game->agentTargets[1]);
    GameHudMessage m{0, 0x33u, nullptr};
    EXPECT_EQ(1, game->NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m));
    EXPECT_NE(nullptr, m.text);
    created.reset();
    EXPECT_EQ(nullptr, Game::Instance());
    Game::ClearPlayers();
}

} // namespace

namespace {

// A sprite faded to nothing is not sent to the renderer.
TEST_F(HudWidgetsTest, SpriteFadedToNothingIsNotSent) {
    std::unique_ptr<Hud::ISprite> sprite(Hud::ISprite::Create("Hud\\autogen\\blend_alpha\\plain_white.shader"));
    Box box = Screen();
    sprite->PreRender(box);
    ASSERT_EQ(1u, g_widgetGraphics.size());
    EXPECT_TRUE(g_widgetGraphics[0]->visible);
    box.colour.w = 0.0f;
    sprite->PreRender(box);
    EXPECT_FALSE(g_widgetGraphics[0]->visible);
}

} // namespace
