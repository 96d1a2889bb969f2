#include "game/flow/Pause.h"

#include <algorithm>
#include <cstdio>

#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/player/Player.h"
#include "world/World.h"
#include "world/WorldAudio.h"
#include "world/WorldManagers.h"

DebugOption debugOptions_General[19] = {
    {"BeginnerControlMode", 0, 0, 0}, {"PlayerCollisionDisable", 0, 0, 0}, {"PrimaryWeaponType", 0, 0, 0},
    {"SecondaryWeaponType", 0, 0, 0}, {"RenderWorld", 0, 0, 0}, {"EditSound", 0, 0, 0},
    {"AgentDebugAnims", 0, 0, 0}, {"AgentWaitForPlayer", 0, 0, 0}, {"GrenadeType", 0, 0, 0},
    {"GrenadeCount", 0, 0, 0}, {"VORNDebugControls", 0, 0, 0}, {"DIFFICULTY", 0, 0, 0},
    {"Grenade Drop Angle", 0, 0, 0}, {"Compliance Threshold", 0, 0, 0}, {"Compliance Timeout", 0, 0, 0},
    {"DISPLAY HUD", 0, 0, 0}, {"Orders Auto-Display Delay", 0, 0, 0}, {"Less Than Lethal", 0, 0, 0},
    {"Always Blur", 0, 0, 0}};
DebugOption debugOptions_Player[25] = {
    {"Forward Speed", 0, 0, 0}, {"Lateral Speed", 0, 0, 0}, {"Pitch Speed", 0, 0, 0}, {"Yaw Speed", 0, 0, 0},
    {"Zoom In/Out Speed", 0, 0, 0}, {"Forward Tension", 0, 0, 0}, {"Lateral Tension", 0, 0, 0},
    {"Pitch Tension", 0, 0, 0}, {"Yaw Tension", 0, 0, 0}, {"Zoom In/Out Tension", 0, 0, 0},
    {"Crouch Tension Down", 0, 0, 0}, {"Crouch Tension Up", 0, 0, 0}, {"Dampen Look Stick", 0, 0, 0},
    {"Weapon Slide Forward", 0, 0, 0}, {"Weapon Slide Backward", 0, 0, 0}, {"Weapon Slide Left", 0, 0, 0},
    {"Weapon Slide Right", 0, 0, 0}, {"Weapon Turn Up", 0, 0, 0}, {"Weapon Turn Down", 0, 0, 0},
    {"Weapon Turn Left", 0, 0, 0}, {"Weapon Turn Right", 0, 0, 0}, {"Weapon Forward Tension", 0, 0, 0},
    {"Weapon Lateral Tension", 0, 0, 0}, {"Weapon Pitch Tension", 0, 0, 0}, {"Weapon Yaw Tension", 0, 0, 0}};
DebugOption debugOptions_Weapon[17] = {
    {"Trigger Travel", 0, 0, 0}, {"Upgrade Magazine", 0, 0, 0}, {"Upgrade Ammo", 0, 0, 0},
    {"Upgrade Recoil", 0, 0, 0}, {"Upgrade Zoom", 0, 0, 0}, {"Upgrade Camo", 0, 0, 0},
    {"Firing Cone", 0, 0, 0}, {"Accuracy Loss", 0, 0, 0}, {"Accuracy Gain", 0, 0, 0},
    {"Shotgun Scatter Min", 0, 0, 0}, {"Shotgun Scatter Max", 0, 0, 0}, {"Partial Zoom Min", 0, 0, 0},
    {"Partial Zoom Max", 0, 0, 0}, {"Full Zoom Min", 0, 0, 0}, {"Full Zoom Max", 0, 0, 0},
    {"Scope Zoom Min", 0, 0, 0}, {"Scope Zoom Max", 0, 0, 0}};
DebugOption debugOptions_Weapon2[14] = {
    {"Zm Wander Tiring Time", 0, 0, 0}, {"Zm Wander Recovery Time", 0, 0, 0}, {"Zm Wander Scale Min", 0, 0, 0},
    {"Zm Wander Scale Max", 0, 0, 0}, {"Zm Wander Speed Min", 0, 0, 0}, {"Zm Wander Speed Max", 0, 0, 0},
    {"Zm Wander Scale Tension", 0, 0, 0}, {"Zm Wander Speed Tension", 0, 0, 0},
    {"Zm Wander Crouch Modifier", 0, 0, 0}, {"Recoil Normal Modifier", 0, 0, 0},
    {"Recoil Small Upg Modifier", 0, 0, 0}, {"Recoil Medium Upg Modifier", 0, 0, 0},
    {"Recoil Large Upg Modifier", 0, 0, 0}, {"In Your Face", 0, 0, 0}};
DebugOption debugOptions_Agent[21] = {
    {"Show AgentInfo", 0, 0, 0}, {"Show AgentInfo2", 0, 0, 0}, {"Difficulty", 0, 0, 0},
    {"Difficulty Health", 0, 0, 0}, {"Gun", 0, 0, 0}, {"Gun Fire NearDist", 0, 0, 0},
    {"Gun Fire NearTime", 0, 0, 0}, {"Gun Fire FarDist", 0, 0, 0}, {"Gun Fire FarTime", 0, 0, 0},
    {"Gun FireAngle", 0, 0, 0}, {"Gun AccuracyTime", 0, 0, 0}, {"CombatPoint Dist", 0, 0, 0},
    {"FallinDist Stealth", 0, 0, 0}, {"FallinDist Dynamic", 0, 0, 0}, {"Fallin Delay", 0, 0, 0},
    {"Speech UnderFire", 0, 0, 0}, {"Speech RoomClear", 0, 0, 0}, {"Show CombatPoint", 0, 0, 0},
    {"Show Path", 0, 0, 0}, {"Show Target", 0, 0, 0}, {"Show TargetShots", 0, 0, 0}};
DebugOption debugOptions_Restart[1] = {{"Current Restart Point", 0, 0, 0}};
DebugOption debugOptions_Another[12] = {
    {"Beanbag Speed", 0, 0, 0}, {"Beanbag Gravity", 0, 0, 0}, {"Beanbag Friction", 0, 0, 0},
    {"Grenade Timer", 0, 0, 0}, {"Grenade Speed", 0, 0, 0}, {"Grenade Gravity", 0, 0, 0},
    {"Grenade Friction", 0, 0, 0}, {"Show CombatPoints", 0, 0, 0}, {"Show NavNetwork", 0, 0, 0},
    {"Show PlayerInfo", 0, 0, 0}, {"Show AgentPositions", 0, 0, 0}, {"Show TargetInfo", 0, 0, 0}};
DebugOption debugOptions_Render[11] = {
    {"Render Debug Text", 0, 0, 0}, {"Render Trigger Boxes", 0, 0, 0}, {"Render CCTV Cones", 0, 0, 0},
    {"Render Sound Regions", 0, 0, 0}, {"Render Collision BBox", 0, 0, 0},
    {"Render Collision STree BTree", 0, 0, 0}, {"Render Collision Capsule BTree", 0, 0, 0},
    {"Render Collision Ray BTree", 0, 0, 0}, {"Render Collision Ray Capsule", 0, 0, 0},
    {"Render Collision Stree Stree", 0, 0, 0}, {"Render Fps", 0, 0, 0}};

// The frame-rate display switch.
bool gDebugShowFps = false;

namespace {

constexpr std::uint32_t kGrey = 0xff888888u;
constexpr std::uint32_t kHighlight = 0xff888800u;

const char* const kMainEntryText[Pause::kMainEntries] = {
    "> General Debug Options", "> Player Debug Options",  "> Weapon Debug Options", "> More Weapon Debug Options",
    "> Agent Debug Options",   "> Restart Debug Options", "> Another Debug Options", "> Render Debug Options",
    "Restart Level",           "Restart Level Ignoring Restart Points"};

std::string Format(const char* format, const char* label, const char* text) {
    char line[160];
    std::snprintf(line, sizeof line, format, label, text);
    return line;
}

std::string OnOffLine(const char* label, bool on) {
    return Format(on ? "%s ON" : "%s OFF", label, "");
}

const char* WeaponName(int type) {
    switch (type) {
    case 21: return "PISTOL";
    case 23: return "ASSAULT RIFLE";
    case 24: return "SHOTGUN";
    case 27: return "MACHINEGUN";
    case 32: return "SNIPER RIFLE";
    default: return nullptr;
    }
}

struct NumberStep {
    float step, minimum, maximum;
};
// The player page's steps and limits (option 12 is the damping switch).
NumberStep PlayerStep(int option) {
    if (option <= 1) return {0.05f, 0.5f, 10.0f};
    if (option <= 3) return {5.0f, 5.0f, 200.0f};
    if (option == 4) return {1.0f, 1.0f, 100.0f};
    if (option <= 11) return {0.5f, 1.0f, 100.0f};
    if (option <= 20) return {0.01f, 0.01f, 2.0f};
    return {0.5f, 1.0f, 100.0f};
}

// The developer tuning block's value behind a player-page tension or
// inertia option.
float* TuningValue(int option) {
    ConfigFile& c = g_ConfigFile;
    float* values[25] = {nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         &c.ForwardTension,
                         &c.LateralTension,
                         &c.PitchTension,
                         &c.YawTension,
                         &c.ZoomTension,
                         &c.CrouchTensionDown,
                         &c.CrouchTensionUp,
                         nullptr,
                         &c.WeaponSlideForward,
                         &c.WeaponSlideBackward,
                         &c.WeaponSlideLeft,
                         &c.WeaponSlideRight,
                         &c.WeaponTurnUp,
                         &c.WeaponTurnDown,
                         &c.WeaponTurnLeft,
                         &c.WeaponTurnRight,
                         &c.WeaponForwardTension,
                         &c.WeaponLateralTension,
                         &c.WeaponPitchTension,
                         &c.WeaponYawTension};
    return option >= 0 && option < 25 ? values[option] : nullptr;
}

} // namespace

Pause::Pause(int playerIndex) : player(playerIndex) {
    if (theWorld)
        if (IWorldAudio* audio = theWorld->GetWorldAudio()) audio->Pause(true);
    Game* game = Game::Instance();
    if (game && player >= 0 && player < game->GetPlayerCount()) {
        Init_GeneralDebugMenu();
        Init_PlayerDebugMenu();
        Init_WeaponDebugMenu();
        Init_Weapon2DebugMenu();
        Init_AgentDebugMenu();
        Init_RestartDebugMenu();
        Init_AnotherDebugMenu();
        Init_RenderDebugMenu();
    }
    FlowTrace("developer menu opened by player %d", player);
}

Pause::~Pause() {
    if (theWorld)
        if (IWorldAudio* audio = theWorld->GetWorldAudio()) audio->Pause(false);
}

ENTITYVEXAPlayer* Pause::Player() {
    Game* game = Game::Instance();
    if (!game || !theWorld) return nullptr;
    return dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(game->GetPlayerID(player)));
}

bool Pause::Pressed(int control) {
    return theWorld && theWorld->WORLDControlRead(player, control, CONTROLMODE_PRESSED) != 0.0f;
}

void Pause::Print(float x, float y, std::uint32_t colour, const std::string& text) {
    printed.push_back(Line{text, x, y, colour});
    if (!g_pGameMenuRenderer) return;
    g_pGameMenuRenderer->SetupForText(1.0f);
    fe::SetColour(0, colour);
    fe::PrintString(text.c_str(), x, y, 0, 1.0f);
}

void Pause::Init_GeneralDebugMenu() {
    debugOptions_General[8].integer = GetPlayerGrenadesType();
    if (ENTITYVEXAPlayer* p = Player()) debugOptions_General[9].integer = p->Inventory.GetGrenades().GetCount();
    debugOptions_General[11].integer = pGameInfo ? pGameInfo->Difficulty : 0;
    debugOptions_General[12].real = ENTITYVEXAPlayer::GrenadeDropAngle;
    debugOptions_General[13].real = ENTITYVEXAPlayer::ComplianceThreshold;
    debugOptions_General[14].real = ENTITYVEXAPlayer::ComplianceTimeout;
    debugOptions_General[15].flag = Game::DebugOptionDisplayHUD;
    debugOptions_General[16].real = ENTITYVEXAPlayer::OrdersAutoDisplayDelay;
    debugOptions_General[18].flag = Game::AlwaysFilter;
    debugOptions_General[18].real = Game::MinimumBlur;
    if (theWorld) debugOptions_General[5].flag = (theWorld->flags & WORLD_FLAG_EDIT_SOUND) ? 1 : 0;
    if (theWorld) debugOptions_General[10].flag = theWorld->debugControlsEnabled ? 1 : 0;
}

void Pause::Init_PlayerDebugMenu() {
    ENTITYVEXAPlayer* p = Player();
    for (int i = 0; i < 25; ++i)
        if (float* v = TuningValue(i)) debugOptions_Player[i].real = *v;
    if (!p) return;
    debugOptions_Player[0].real = p->ForwardSpeed;
    debugOptions_Player[1].real = p->LateralSpeed;
    debugOptions_Player[2].real = p->PitchSpeed;
    debugOptions_Player[3].real = p->YawSpeed;
    debugOptions_Player[4].real = p->ZoomSpeed;
    debugOptions_Player[10].real = p->CrouchTensionDown;
    debugOptions_Player[11].real = p->CrouchTensionUp;
    debugOptions_Player[12].flag = p->DampenLookStick ? 1 : 0;
}

void Pause::Init_RestartDebugMenu() {
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    debugOptions_Restart[0].integer = restart ? restart->GetCurrentRestartPoint() : -1;
}

int Pause::GetPlayerWeaponType(int slot) {
    ENTITYVEXAPlayer* p = Player();
    return p ? p->Inventory.GetWeapon(slot).GetType() : 0;
}

void Pause::ChangePlayerWeapon(int slot) {
    Game* game = Game::Instance();
    ChangeWeaponOf(Player(), slot, game && game->IsMultiplayer());
}

int Pause::NextPrimaryType(int type, int playerType, bool multiplayer) {
    if (type == 21 || type == 24) return 23;
    if (type == 23) return 27;
    if (type == 27) return (playerType == 0 || multiplayer) ? 32 : 24;
    return 24;
}

void Pause::ChangeWeaponOf(ENTITYVEXAPlayer* p, int slot, bool multiplayer) {
    if (!p || slot != 0) return;
    // The inventory takes weapon types (21 pistol ... 32 sniper rifle), not
    // the weapon profiles the types share.
    const int next = NextPrimaryType(p->Inventory.GetWeapon(0).GetType(), p->PlayerType, multiplayer);
    p->Inventory.SetWeapons(next, p->Inventory.GetWeapon(1).GetType());
}

void Pause::SetBothWeaponsAgain(ENTITYVEXAPlayer* p) {
    if (!p) return;
    p->Inventory.SetWeapons(p->Inventory.GetWeapon(0).GetType(), p->Inventory.GetWeapon(1).GetType());
}

void Pause::SetLessThanLethal(ENTITYVEXAPlayer* p, bool on) {
    if (!p) return;
    if (on) p->Inventory.SetWeapons(24, 21);
    for (int slot = 0; slot < 2; ++slot) p->Inventory.GetWeapon(slot).SetLethal(!on);
}

int Pause::GetPlayerGrenadesType() {
    ENTITYVEXAPlayer* p = Player();
    return p ? p->Inventory.GetGrenades().GetType() : 0;
}

void Pause::SetPlayerGrenades(int type) {
    ENTITYVEXAPlayer* p = Player();
    if (!p) return;
    PlayerGrenades& g = p->Inventory.GetGrenades();
    g.SetType(type);
    g.SetCount(g.GetMax());
}

void Pause::SetPlayerSpeedValue() {
    ENTITYVEXAPlayer* p = Player();
    if (!p) return;
    const float v = debugOptions_Player[cursor].real;
    switch (cursor) {
    case 0: p->ForwardSpeed = v; break;
    case 1: p->LateralSpeed = v; break;
    case 2: p->PitchSpeed = v; break;
    case 3: p->YawSpeed = v; break;
    case 4: p->ZoomSpeed = v; break;
    default: break;
    }
}

void Pause::SetPlayerTensionValue() {
    const float v = debugOptions_Player[cursor].real;
    if (float* target = TuningValue(cursor)) *target = v;
    if (ENTITYVEXAPlayer* p = Player()) {
        if (cursor == 10) p->CrouchTensionDown = v;
        if (cursor == 11) p->CrouchTensionUp = v;
    }
}

void Pause::SetPlayerWeaponInertiaRatioValue() {
    if (float* target = TuningValue(cursor)) *target = debugOptions_Player[cursor].real;
}

int Pause::GrenadeCountAccept(int count) {
    return count + 1 > 10 ? count + 10 : count + 1;
}
int Pause::GrenadeCountLeft(int count) {
    return std::clamp(count - 1, 0, 10);
}
int Pause::GrenadeCountRight(int count) {
    return count + 1 > 10 ? 65000 : count + 1;
}
int Pause::RestartPointLeft(int point) {
    if (point == -1) return 10;
    return point - 1 < 0 ? -1 : point - 1;
}
int Pause::RestartPointRight(int point) {
    return point + 1 > 10 ? -1 : point + 1;
}

std::string Pause::NumberLine(const char* label, float value, bool selected) {
    char line[160];
    std::snprintf(line, sizeof line, selected ? "%s <%f>" : "%s  %f", label, static_cast<double>(value));
    return line;
}

std::uint8_t Pause::Update() {
    printed.clear();
    if (theWorld) theWorld->SoundUpdate();
    Game* game = Game::Instance();
    if (!game || player < 0 || player >= game->GetPlayerCount()) return active;
    for (int c : {kUp, kDown, kLeft, kRight, kAccept, kBack}) pressed[c] = Pressed(c) ? 1 : 0;
    if (pressed[kUp]) --cursor;
    if (pressed[kDown]) ++cursor;
    Print(300.0f, 220.0f, kGrey, "Pause");
    switch (page) {
    case 0: MainMenu(); break;
    case 1: GeneralPage(); break;
    case 2: PlayerPage(); break;
    case 3: UnbuiltPage(debugOptions_Weapon, 17); break;
    case 4: UnbuiltPage(debugOptions_Weapon2, 14); break;
    case 5: UnbuiltPage(debugOptions_Agent, 21); break;
    case 6: RestartPage(); break;
    case 7: UnbuiltPage(debugOptions_Another, 12); break;
    default: RenderPage(); break;
    }
    return active;
}

void Pause::MainMenu() {
    cursor = (cursor % kMainEntries + kMainEntries) % kMainEntries;
    if (pressed[kAccept]) {
        if (cursor < 8) {
            page = cursor + 1;
            cursor = 0;
            FlowTrace("developer menu: page %d", page);
            return;
        }
        if (cursor == 8) {
            if (theWorld) theWorld->flags |= WORLD_FLAG_RESTART_LEVEL;
            FlowTrace("developer menu: restart level");
        } else {
            if (theWorld) {
                if (IRestartManager* restart = theWorld->GetRestartManager()) restart->SetCurrentRestartPoint(-1);
                theWorld->flags |= WORLD_FLAG_RESTART_KEEP_MAP_STATE;
            }
            FlowTrace("developer menu: restart level ignoring restart points");
        }
        active = 0;
        return;
    }
    for (int i = 0; i < kMainEntries; ++i)
        Print(300.0f, 250.0f + 18.0f * i, i == cursor ? kHighlight : kGrey, kMainEntryText[i]);
}

bool Pause::PageStart(int count) {
    cursor = (cursor % count + count) % count;
    if (pressed[kBack]) {
        page = 0;
        cursor = 0;
        return false;
    }
    return true;
}

void Pause::GeneralPage() {
    if (!PageStart(19)) return;
    DebugOption* o = debugOptions_General;
    ENTITYVEXAPlayer* p = Player();
    const float dir = pressed[kRight] ? 1.0f : pressed[kLeft] ? -1.0f : 0.0f;
    if (pressed[kAccept]) o[cursor].flag = o[cursor].flag ? 0 : 1;
    auto number = [&](float step, float lo, float hi, float& target) {
        if (dir == 0.0f) return;
        o[cursor].real = std::clamp(o[cursor].real + dir * step, lo, hi);
        target = o[cursor].real;
    };
    switch (cursor) {
    case 2:
        if (pressed[kAccept] && !o[17].flag) ChangePlayerWeapon(0);
        break;
    case 3:
        if (pressed[kAccept] && !o[17].flag) SetBothWeaponsAgain(p);
        break;
    case 5:
        if (pressed[kAccept] && theWorld) {
            if (o[5].flag) theWorld->flags |= WORLD_FLAG_EDIT_SOUND;
            else theWorld->flags &= ~WORLD_FLAG_EDIT_SOUND;
        }
        break;
    case 8:
        if (pressed[kAccept]) {
            o[8].integer = (o[8].integer + 1) % 6;
            SetPlayerGrenades(o[8].integer);
            if (p) o[9].integer = p->Inventory.GetGrenades().GetCount();
        }
        break;
    case 9: {
        int n = o[9].integer;
        if (pressed[kAccept]) n = GrenadeCountAccept(n);
        else if (pressed[kLeft]) n = GrenadeCountLeft(n);
        else if (pressed[kRight]) n = GrenadeCountRight(n);
        if (n != o[9].integer) {
            o[9].integer = n;
            if (p) p->Inventory.GetGrenades().SetCount(n);
        }
        break;
    }
    case 10:
        if (pressed[kAccept] && theWorld) {
            theWorld->debugControlsEnabled = o[10].flag != 0;
            FlowTrace("developer menu: VORNDebugControls %s", o[10].flag ? "ON" : "OFF");
        }
        break;
    case 11:
        if (pressed[kAccept] && pGameInfo) {
            o[11].integer = (o[11].integer + 1) % 3;
            pGameInfo->Difficulty = static_cast<std::uint8_t>(o[11].integer);
        }
        break;
    case 12: number(1.0f, 0.0f, 90.0f, ENTITYVEXAPlayer::GrenadeDropAngle); break;
    case 13: number(0.01f, 0.0f, 1.0f, ENTITYVEXAPlayer::ComplianceThreshold); break;
    case 14: number(0.01f, 0.0f, 1.0f, ENTITYVEXAPlayer::ComplianceTimeout); break;
    case 15:
        if (pressed[kAccept]) Game::DebugOptionDisplayHUD = o[15].flag;
        break;
    case 16: number(0.1f, 0.0f, 10.0f, ENTITYVEXAPlayer::OrdersAutoDisplayDelay); break;
    case 17:
        if (pressed[kAccept]) SetLessThanLethal(p, o[17].flag != 0);
        break;
    case 18:
        if (pressed[kAccept]) Game::AlwaysFilter = o[18].flag;
        number(0.05f, 0.0f, 1.0f, Game::MinimumBlur);
        break;
    default: break;
    }
    static const char* const kDifficulty[3] = {"EASY", "MEDIUM", "HARD"};
    for (int i = 0; i < 19; ++i) {
        const std::uint32_t colour = i == cursor ? kHighlight : kGrey;
        const float y = 75.0f + 16.0f * i;
        std::string line;
        if (i == 2 || i == 3) {
            const char* name = WeaponName(GetPlayerWeaponType(i - 2));
            line = name ? Format("%s %s", o[i].label, name) : "DUDWEAPON";
        } else if (i == 8) {
            line = Format("%s %s", o[i].label, PlayerGrenades::GetStringForType(o[8].integer));
        } else if (i == 9) {
            char text[160];
            if (o[9].integer >= 100) std::snprintf(text, sizeof text, "%s MANY", o[i].label);
            else std::snprintf(text, sizeof text, i == cursor ? "%s <%d>" : "%s %d", o[i].label, o[9].integer);
            line = text;
        } else if (i == 11) {
            line = Format("%s %s", o[i].label, kDifficulty[std::clamp(o[11].integer, 0, 2)]);
        } else if (i == 12 || i == 13 || i == 14 || i == 16 || i == 18) {
            line = NumberLine(o[i].label, o[i].real, i == cursor);
        } else {
            line = OnOffLine(o[i].label, o[i].flag != 0);
        }
        Print(50.0f, y, colour, line);
    }
}

void Pause::PlayerPage() {
    if (!PageStart(25)) return;
    DebugOption* o = debugOptions_Player;
    if (cursor == 12) {
        if (pressed[kAccept]) {
            o[12].flag = o[12].flag ? 0 : 1;
            if (ENTITYVEXAPlayer* p = Player()) p->DampenLookStick = o[12].flag != 0;
            g_ConfigFile.DampenLookStick = o[12].flag;
        }
    } else if (pressed[kLeft] || pressed[kRight]) {
        const NumberStep s = PlayerStep(cursor);
        o[cursor].real = std::clamp(o[cursor].real + (pressed[kRight] ? s.step : -s.step), s.minimum, s.maximum);
        if (cursor <= 4) SetPlayerSpeedValue();
        else if (cursor <= 11 || cursor >= 21) SetPlayerTensionValue();
        else SetPlayerWeaponInertiaRatioValue();
        FlowTrace("developer menu: %s %f", o[cursor].label, static_cast<double>(o[cursor].real));
    }
    for (int i = 0; i < 25; ++i) {
        const std::uint32_t colour = i == cursor ? kHighlight : kGrey;
        Print(350.0f, 40.0f + 16.0f * i, colour,
              i == 12 ? OnOffLine(o[i].label, o[i].flag != 0) : NumberLine(o[i].label, o[i].real, i == cursor));
    }
}

void Pause::RestartPage() {
    if (!PageStart(1)) return;
    DebugOption& o = debugOptions_Restart[0];
    const int before = o.integer;
    if (pressed[kLeft]) o.integer = RestartPointLeft(o.integer);
    else if (pressed[kRight]) o.integer = RestartPointRight(o.integer);
    if (o.integer != before && theWorld)
        if (IRestartManager* restart = theWorld->GetRestartManager()) restart->SetCurrentRestartPoint(o.integer);
    char line[160];
    if (o.integer == -1) std::snprintf(line, sizeof line, "%s None", o.label);
    else std::snprintf(line, sizeof line, "%s %d", o.label, o.integer);
    Print(50.0f, 80.0f, kHighlight, line);
}

static bool* RenderWorldSwitch(int option) {
    if (!theWorld) return nullptr;
    switch (option) {
    case 0: return &theWorld->renderDebugSwitches[BrondelsWorld::kRenderDebugText];
    case 1: return &theWorld->renderDebugSwitches[BrondelsWorld::kRenderTriggerBoxes];
    case 3: return &theWorld->renderDebugSwitches[BrondelsWorld::kRenderAmbientRegions];
    default: return nullptr;
    }
}

bool Pause::GetRenderSwitch(int option) {
    if (option == 2) return CCTVCamera::GetShowCones();
    if (option == 10) return gDebugShowFps;
    const bool* s = RenderWorldSwitch(option);
    return s && *s;
}

void Pause::SetRenderSwitch(int option, bool on) {
    if (option == 2) CCTVCamera::SetShowCones(on);
    else if (option == 10) gDebugShowFps = on;
    else if (bool* s = RenderWorldSwitch(option)) *s = on;
    // 4-9: the collision debug renderer, which this world does not have.
}

void Pause::RenderPage() {
    if (!PageStart(11)) return;
    DebugOption* o = debugOptions_Render;
    // The values are read back from their targets every frame.
    if (pressed[kAccept]) {
        SetRenderSwitch(cursor, !GetRenderSwitch(cursor));
        FlowTrace("developer menu: %s", o[cursor].label);
    }
    for (int i = 0; i < 11; ++i) {
        const bool on = GetRenderSwitch(i);
        o[i].flag = on ? 1 : 0;
        Print(50.0f, 80.0f + 16.0f * i, i == cursor ? kHighlight : kGrey, OnOffLine(o[i].label, on));
    }
}

void Pause::UnbuiltPage(DebugOption* options, int count) {
    if (!PageStart(count)) return;
    // These pages list their options; their editing is not on this build.
    for (int i = 0; i < count; ++i)
        Print(50.0f, 80.0f + 16.0f * i, i == cursor ? kHighlight : kGrey, options[i].label);
}
