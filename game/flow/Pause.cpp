/*
 * Runs a text menu of tuning pages that shows and changes live values of the player, weapons,
 * agents, world and game, with the world's audio paused for as long as the menu object exists. The
 * constructor loads the option tables from their targets. Each frame then samples the controls,
 * moves the cursor and hands over to one page method, which wraps the cursor, changes the selected
 * row, writes the result to its target and prints the rows. The tables are globals that outlive a
 * menu, and a row's index in them is also its case number in the pages and helper lookups.
 */
#include "game/flow/Pause.h"

#include <algorithm>
#include <cstdio>

#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "game/ai/CombatPointManager.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/player/Player.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerWeapon.h"
#include "world/World.h"
#include "world/WorldAudio.h"
#include "world/WorldManagers.h"

// A row's position here is the number GeneralPage and Init_GeneralDebugMenu use for it, so
// inserting or moving a row means renumbering both, along with the count passed to PageStart. A
// row keeps its state in whichever of flag, integer and real suits it; row 18 uses both flag and
// real.
DebugOption debugOptions_General[19] = {
    {"BeginnerControlMode", 0, 0, 0}, {"PlayerCollisionDisable", 0, 0, 0}, {"PrimaryWeaponType", 0, 0, 0},
    {"SecondaryWeaponType", 0, 0, 0}, {"RenderWorld", 0, 0, 0}, {"EditSound", 0, 0, 0},
    {"AgentDebugAnims", 0, 0, 0}, {"AgentWaitForPlayer", 0, 0, 0}, {"GrenadeType", 0, 0, 0},
    {"GrenadeCount", 0, 0, 0}, {"VORNDebugControls", 0, 0, 0}, {"DIFFICULTY", 0, 0, 0},
    {"Grenade Drop Angle", 0, 0, 0}, {"Compliance Threshold", 0, 0, 0}, {"Compliance Timeout", 0, 0, 0},
    {"DISPLAY HUD", 0, 0, 0}, {"Orders Auto-Display Delay", 0, 0, 0}, {"Less Than Lethal", 0, 0, 0},
    {"Always Blur", 0, 0, 0}};
// The order must match the pointer table in TuningValue and the ranges in PlayerStep. Rows 0-4 are
// speeds, 5-11 and 21-24 tensions, 13-20 weapon slide and turn amounts, and row 12 is an on/off
// switch.
DebugOption debugOptions_Player[25] = {
    {"Forward Speed", 0, 0, 0}, {"Lateral Speed", 0, 0, 0}, {"Pitch Speed", 0, 0, 0}, {"Yaw Speed", 0, 0, 0},
    {"Zoom In/Out Speed", 0, 0, 0}, {"Forward Tension", 0, 0, 0}, {"Lateral Tension", 0, 0, 0},
    {"Pitch Tension", 0, 0, 0}, {"Yaw Tension", 0, 0, 0}, {"Zoom In/Out Tension", 0, 0, 0},
    {"Crouch Tension Down", 0, 0, 0}, {"Crouch Tension Up", 0, 0, 0}, {"Dampen Look Stick", 0, 0, 0},
    {"Weapon Slide Forward", 0, 0, 0}, {"Weapon Slide Backward", 0, 0, 0}, {"Weapon Slide Left", 0, 0, 0},
    {"Weapon Slide Right", 0, 0, 0}, {"Weapon Turn Up", 0, 0, 0}, {"Weapon Turn Down", 0, 0, 0},
    {"Weapon Turn Left", 0, 0, 0}, {"Weapon Turn Right", 0, 0, 0}, {"Weapon Forward Tension", 0, 0, 0},
    {"Weapon Lateral Tension", 0, 0, 0}, {"Weapon Pitch Tension", 0, 0, 0}, {"Weapon Yaw Tension", 0, 0, 0}};
// Rows 1-5 hold no number: they stand for upgrade kinds 0-4, so the kind is the row minus one.
// Their text is read from the active weapon when the page is drawn.
DebugOption debugOptions_Weapon[17] = {
    {"Trigger Travel", 0, 0, 0}, {"Upgrade Magazine", 0, 0, 0}, {"Upgrade Ammo", 0, 0, 0},
    {"Upgrade Recoil", 0, 0, 0}, {"Upgrade Zoom", 0, 0, 0}, {"Upgrade Camo", 0, 0, 0},
    {"Firing Cone", 0, 0, 0}, {"Accuracy Loss", 0, 0, 0}, {"Accuracy Gain", 0, 0, 0},
    {"Shotgun Scatter Min", 0, 0, 0}, {"Shotgun Scatter Max", 0, 0, 0}, {"Partial Zoom Min", 0, 0, 0},
    {"Partial Zoom Max", 0, 0, 0}, {"Full Zoom Min", 0, 0, 0}, {"Full Zoom Max", 0, 0, 0},
    {"Scope Zoom Min", 0, 0, 0}, {"Scope Zoom Max", 0, 0, 0}};
// Row 13 is a switch and the rest are numbers. Rows 6 and 7 have no plain variable behind them:
// their values are the tensions of the player's wander springs.
DebugOption debugOptions_Weapon2[14] = {
    {"Zm Wander Tiring Time", 0, 0, 0}, {"Zm Wander Recovery Time", 0, 0, 0}, {"Zm Wander Scale Min", 0, 0, 0},
    {"Zm Wander Scale Max", 0, 0, 0}, {"Zm Wander Speed Min", 0, 0, 0}, {"Zm Wander Speed Max", 0, 0, 0},
    {"Zm Wander Scale Tension", 0, 0, 0}, {"Zm Wander Speed Tension", 0, 0, 0},
    {"Zm Wander Crouch Modifier", 0, 0, 0}, {"Recoil Normal Modifier", 0, 0, 0},
    {"Recoil Small Upg Modifier", 0, 0, 0}, {"Recoil Medium Upg Modifier", 0, 0, 0},
    {"Recoil Large Upg Modifier", 0, 0, 0}, {"In Your Face", 0, 0, 0}};
// Rows 2 and 4 are selectors: they choose which difficulty and which gun the numbers in rows 3 and
// 5-10 belong to.
DebugOption debugOptions_Agent[21] = {
    {"Show AgentInfo", 0, 0, 0}, {"Show AgentInfo2", 0, 0, 0}, {"Difficulty", 0, 0, 0},
    {"Difficulty Health", 0, 0, 0}, {"Gun", 0, 0, 0}, {"Gun Fire NearDist", 0, 0, 0},
    {"Gun Fire NearTime", 0, 0, 0}, {"Gun Fire FarDist", 0, 0, 0}, {"Gun Fire FarTime", 0, 0, 0},
    {"Gun FireAngle", 0, 0, 0}, {"Gun AccuracyTime", 0, 0, 0}, {"CombatPoint Dist", 0, 0, 0},
    {"FallinDist Stealth", 0, 0, 0}, {"FallinDist Dynamic", 0, 0, 0}, {"Fallin Delay", 0, 0, 0},
    {"Speech UnderFire", 0, 0, 0}, {"Speech RoomClear", 0, 0, 0}, {"Show CombatPoint", 0, 0, 0},
    {"Show Path", 0, 0, 0}, {"Show Target", 0, 0, 0}, {"Show TargetShots", 0, 0, 0}};
DebugOption debugOptions_Restart[1] = {{"Current Restart Point", 0, 0, 0}};
// Rows 0-6 are numbers and 7-11 are switches; AnotherPage and the helpers split the table at 7.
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

// The first eight rows must stay in the order of the page switch in RunFrame, since row r opens
// page r + 1. Rows 8 and 9 are the two restarts that MainMenu tells apart by number.
const char* const kMainEntryText[Pause::kMainEntries] = {
    "> General Debug Options", "> Player Debug Options",  "> Weapon Debug Options", "> More Weapon Debug Options",
    "> Agent Debug Options",   "> Restart Debug Options", "> Another Debug Options", "> Render Debug Options",
    "Restart Level",           "Restart Level Ignoring Restart Points"};

// Both strings are passed whatever the format asks for. A format with a single %s just ignores the
// second, which C allows, and that is what the ON/OFF lines rely on. A format must not ask for
// more than two strings.
std::string Format(const char* format, const char* label, const char* text) {
    // snprintf cuts a longer line at 159 characters and still ends it with a null.
    char line[160];
    std::snprintf(line, sizeof line, format, label, text);
    return line;
}

std::string OnOffLine(const char* label, bool on) {
    return Format(on ? "%s ON" : "%s OFF", label, "");
}

// Returns null for a type outside the list, including the 0 that GetPlayerWeaponType gives when
// there is no player; GeneralPage then prints its own placeholder.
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
    // The tests run from low to high, so each one covers just what the earlier ones let through:
    // option 5 fails the first three and gets the 0.5 step of the 5-11 range. Options 21-24 reach
    // the last line.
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
    // Rows 0-4 are null because the speeds live on the player and not in this block, and row 12
    // because it is a flag. Callers use the null to skip the row.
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
    // The range test comes before the lookup, so an option outside the 25 rows gives null and not
    // a read past the table.
    return option >= 0 && option < 25 ? values[option] : nullptr;
}

// The largest finite float, used as an upper limit so that the std::min in DevStepped leaves a
// finite value as it is.
constexpr float kNoLimit = 3.4028235e38f;

// A value stepped by `dir` steps and kept within [lo, hi] (a range whose
// ends have crossed keeps the value at its low end).
float DevStepped(float value, float dir, NumberStep s) {
    // The lower limit is applied last, so it wins when the limits have crossed: with a minimum of
    // 0.1 and a maximum of 0.05, the value 0.2 becomes 0.05 and then 0.1. std::clamp can't stand
    // in here, as its behaviour is undefined when the low end is above the high end.
    const float v = value + dir * s.step;
    return std::max(s.minimum, std::min(v, s.maximum));
}

// The weapon page's numbers (0 and 6-16; 9 and 10 bound each other).
NumberStep DevWeaponStep(int option) {
    if (option == 0) return {0.01f, 0.01f, 2.0f};
    if (option == 6) return {0.1f, 0.1f, 20.0f};
    if (option == 7 || option == 8) return {0.01f, 0.01f, 100.0f};
    // The other row's current value is read at the moment of the step. With both spray limits at
    // 2.0, a step right on the minimum gives 2.1 and is brought back to 2.0, so this row can't
    // push the minimum past the maximum.
    if (option == 9) return {0.1f, 0.1f, PlayerWeapon::ShotgunSprayMax};
    if (option == 10) return {0.1f, PlayerWeapon::ShotgunSprayMin, 20.0f};
    // Reached by the zoom limits, 11-16. WeaponPage doesn't step rows 1-5, so they need no range
    // here.
    return {1.0f, 1.0f, 120.0f};
}

// Null outside 11-16. Init_WeaponDebugMenu and WeaponPage dereference the result without a test,
// so they must keep to that range; option 13, for instance, is entry 2, the full-zoom minimum.
float* DevZoomLimit(int option) {
    float* limits[6] = {&PlayerWeapon::PartialZoomMin, &PlayerWeapon::PartialZoomMax, &PlayerWeapon::FullZoomMin,
                        &PlayerWeapon::FullZoomMax,    &PlayerWeapon::ScopeZoomMin,   &PlayerWeapon::ScopeZoomMax};
    return option >= 11 && option <= 16 ? limits[option - 11] : nullptr;
}

// The more-weapon page's numbers (0-12).
NumberStep DevWeapon2Step(int option) {
    if (option <= 1) return {1.0f, 1.0f, 120.0f};
    if (option <= 5) return {0.05f, 0.05f, 50.0f};
    if (option <= 7) return {0.5f, 1.0f, 100.0f};
    if (option == 8) return {0.1f, 0.1f, 1.0f};
    // Serves the four recoil modifiers, 9-12. Row 13 is a switch that Weapon2Page handles before
    // it asks for a step.
    return {0.01f, 0.01f, 2.0f};
}

float* DevRecoilModifier(int option) {
    float* values[4] = {&PlayerWeapon::RecoilNormal, &PlayerWeapon::RecoilSmall, &PlayerWeapon::RecoilMedium,
                        &PlayerWeapon::RecoilLarge};
    // Null outside 9-12. Init_Weapon2DebugMenu dereferences the result untested for just those
    // rows, while Weapon2Page tests it because it asks for any numeric row.
    return option >= 9 && option <= 12 ? values[option - 9] : nullptr;
}

// The player's zoomed aim-wander value behind a more-weapon option (0-5, 8).
float* DevWanderValue(ENTITYVEXAPlayer* p, int option) {
    // The result points into the player object, so it is good only while that player exists. The
    // callers fetch it, use it at once and don't keep it.
    if (!p) return nullptr;
    switch (option) {
    case 0: return &p->ZoomTiringTime;
    case 1: return &p->ZoomRecoveryTime;
    case 2: return &p->ZoomWanderScaleMin;
    case 3: return &p->ZoomWanderScaleMax;
    case 4: return &p->ZoomWanderSpeedMin;
    case 5: return &p->ZoomWanderSpeedMax;
    case 8: return &p->ZoomWanderCrouchModifier;
    // Options 6 and 7 end here as well as the recoil rows: their values are spring tensions, which
    // the callers read and write through the springs themselves.
    default: return nullptr;
    }
}

// The agent page's numbers (3, 5-16); 3 has no upper limit, nor have the
// others.
NumberStep DevAgentStep(int option) {
    // Option 3 has to be tested before the "<= 10" line below, which would otherwise give it a
    // step of 0.1 in place of 100. Options 5 and 7, the two distances, are picked out ahead of
    // that line for the same reason.
    if (option == 3) return {100.0f, 100.0f, kNoLimit};
    if (option == 5 || option == 7) return {10.0f, 0.0f, kNoLimit};
    if (option <= 10) return {0.1f, 0.0f, kNoLimit};
    if (option <= 14) return {0.1f, 0.5f, kNoLimit};
    return {0.1f, 0.1f, kNoLimit};
}

// The world's value behind an agent page number, for the selected
// difficulty (option 3) and gun (options 5-10).
float* DevAgentValue(int option, int difficulty, int gun) {
    if (!theWorld) return nullptr;
    // The selectors are clamped, so an odd difficulty or gun number still lands inside the arrays.
    // Below, option 7 with gun 1 gives agentWeaponTuning[1][2], the far distance of the second
    // gun.
    if (option == 3) return &theWorld->agentMaxHealth[std::clamp(difficulty, 0, 2)];
    // NearDist, NearTime, FarDist, FarTime, FireAngle, AccuracyTime.
    if (option >= 5 && option <= 10) return &theWorld->agentWeaponTuning[std::clamp(gun, 0, 3)][option - 5];
    // CombatPoint Dist, FallinDist Stealth and Dynamic, Fallin Delay,
    // Speech UnderFire and RoomClear.
    if (option >= 11 && option <= 16) return &theWorld->agentTuningValues[option - 11];
    // Null for the switches and for the selectors 2 and 4, which lets the callers loop over a span
    // of rows and skip those without a number.
    return nullptr;
}

// The world's switch behind an agent page on/off option (0, 1, 17-20).
bool* DevAgentSwitch(int option) {
    // Without a world there are no switches to point at, so the callers have to accept null even
    // for a valid option. The switches are spread over two arrays of the world, which is why each
    // row is mapped by hand.
    if (!theWorld) return nullptr;
    switch (option) {
    case 0: return &theWorld->debugSwitches[BrondelsWorld::kDebugSwitchAgentInfo];
    case 1: return &theWorld->debugSwitches[BrondelsWorld::kDebugSwitchAgentInfo2];
    case 17: return &theWorld->renderDebugSwitches[BrondelsWorld::kRenderAgentCombatPoint];
    case 18: return &theWorld->renderDebugSwitches[BrondelsWorld::kRenderAgentPath];
    case 19: return &theWorld->debugSwitches[BrondelsWorld::kDebugSwitchAgentTarget];
    case 20: return &theWorld->renderDebugSwitches[BrondelsWorld::kRenderAgentTargetShots];
    default: return nullptr;
    }
}

// The another page's tunables (0-6): step, and the global it sets.
struct DevAnotherNumber {
    // There are no limits beside the step, unlike NumberStep; the one bound on this page is the
    // floor that AnotherPage puts on row 3.
    float step;
    float* target;
};
DevAnotherNumber DevAnotherValue(int option) {
    switch (option) {
    case 0: return {50.0f, &BEANBAG_SPEED};
    case 1: return {25.0f, &BEANBAG_GRAVITY};
    case 2: return {0.05f, &BEANBAG_FRICTION};
    case 3: return {0.1f, &GRENADE_DETONATION_TIME};
    case 4: return {100.0f, &ENTITYVEXAPlayer::GRENADE_SPEED};
    case 5: return {25.0f, &GRENADE_GRAVITY};
    case 6: return {0.05f, &GRENADE_FRICTION};
    // Options 7 and up have no number and give a null target. Init_AnotherDebugMenu and
    // AnotherPage dereference the target untested, so they must ask for 0-6 only.
    default: return {0.0f, nullptr};
    }
}

// The another page's switches (7-11).
unsigned char* DevAnotherSwitchByte(int option) {
    // Option 7 stands apart because its target is an unsigned char, which can't be returned
    // through the bool pointer that serves options 8-11. It also works without a world.
    return option == 7 ? &gShowCombatPoints : nullptr;
}
bool* DevAnotherSwitch(int option) {
    if (!theWorld) return nullptr;
    switch (option) {
    case 8: return &theWorld->debugSwitches[BrondelsWorld::kDebugSwitchNavNetwork];
    case 9: return &theWorld->debugSwitches[BrondelsWorld::kDebugSwitchPlayerInfo];
    case 10: return &theWorld->debugSwitches[BrondelsWorld::kDebugSwitchAgentPositions];
    case 11: return &theWorld->debugSwitches[BrondelsWorld::kDebugSwitchTargetInfo];
    default: return nullptr;
    }
}
bool DevGetAnotherSwitch(int option) {
    // The byte is tried first and the world's switch second. An option with neither, or one of
    // 8-11 without a world, reads as off.
    if (unsigned char* b = DevAnotherSwitchByte(option)) return *b != 0;
    const bool* s = DevAnotherSwitch(option);
    return s && *s;
}
void DevSetAnotherSwitch(int option, bool on) {
    // Follows the same order as the getter, so both reach the same target for an option. When
    // there is no target, nothing is stored.
    if (unsigned char* b = DevAnotherSwitchByte(option)) *b = on ? 1 : 0;
    else if (bool* s = DevAnotherSwitch(option)) *s = on;
}

void DevTraceNumber(const DebugOption& o) {
    FlowTrace("developer menu: %s %f", o.label, static_cast<double>(o.real));
}

} // namespace

// The audio is paused even when the player index is out of range, and the destructor undoes it in
// either case. The option tables are loaded just for a valid index, because the Init methods look
// the player up through it.
Pause::Pause(int playerIndex) : player(playerIndex) {
    if (theWorld)
        if (IWorldAudio* audio = theWorld->GetWorldAudio()) audio->Pause(true);
    Game* game = Game::Instance();
    // Update makes the same range test each frame, so a menu opened for a missing player neither
    // loads nor draws anything.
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

// The other half of the constructor's pause: the menu object has to be destroyed for the world's
// audio to resume, and clearing `active` alone doesn't do it.
Pause::~Pause() {
    if (theWorld)
        if (IWorldAudio* audio = theWorld->GetWorldAudio()) audio->Pause(false);
}

// The player is looked up afresh on each call and not kept, so a replaced entity is picked up. The
// cast gives null when there is no entity or it is of another type, so a caller must test the
// result.
ENTITYVEXAPlayer* Pause::Player() {
    Game* game = Game::Instance();
    if (!game || !theWorld) return nullptr;
    return dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(game->GetPlayerID(player)));
}

// Asks for a press and not a held state, and counts any non-zero reading as one. Without a world
// nothing is pressed.
bool Pause::Pressed(int control) {
    return theWorld && theWorld->WORLDControlRead(player, control, CONTROLMODE_PRESSED) != 0.0f;
}

void Pause::Print(float x, float y, std::uint32_t colour, const std::string& text) {
    // The line is recorded before the renderer is tested, so `printed` holds the full text of the
    // frame even when nothing can be drawn. Both update methods empty it at the start of a frame.
    printed.push_back(Line{text, x, y, colour});
    if (!g_pGameMenuRenderer) return;
    g_pGameMenuRenderer->SetupForText(1.0f);
    fe::SetColour(0, colour);
    fe::PrintString(text.c_str(), x, y, 0, 1.0f);
}

// Copies the live values into the rows. Rows this method doesn't set, such as row 17, keep what an
// earlier menu left in them, because the table is a global.
void Pause::Init_GeneralDebugMenu() {
    debugOptions_General[8].integer = GetPlayerGrenadesType();
    // Without a player the count keeps its earlier value, while the type in the line above falls
    // back to 0.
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

// The tuning block is copied first and the player's own values second, so where both hold a row,
// 10 and 11, the menu shows the player's. Without a player those two show the tuning block's
// value, and the speeds and the damping switch are left as they were.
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

void Pause::Init_WeaponDebugMenu() {
    DebugOption* o = debugOptions_Weapon;
    ENTITYVEXAPlayer* p = Player();
    // Without a player the row starts at 0.01, the lowest value DevWeaponStep allows for it.
    o[0].real = p ? p->Inventory.GetTrigger().GetTravel() : 0.01f;
    // Rows 6-8 are kept per weapon profile and not per weapon, so they are read through the active
    // weapon's profile, or through profile 0 when there is no player.
    const int profile = p ? p->Inventory.GetActiveWeapon().GetProfile() : 0;
    o[6].real = PlayerWeapon::GetFiringCone(profile);
    o[7].real = PlayerWeapon::GetAccuracyLoss(profile);
    o[8].real = PlayerWeapon::GetAccuracyGain(profile);
    o[9].real = PlayerWeapon::ShotgunSprayMin;
    o[10].real = PlayerWeapon::ShotgunSprayMax;
    for (int i = 11; i <= 16; ++i) o[i].real = *DevZoomLimit(i);
}

void Pause::Init_Weapon2DebugMenu() {
    DebugOption* o = debugOptions_Weapon2;
    ENTITYVEXAPlayer* p = Player();
    // The loop passes over rows 6 and 7, for which DevWanderValue gives null; the springs fill
    // them below.
    for (int i = 0; i <= 8; ++i)
        if (const float* v = DevWanderValue(p, i)) o[i].real = *v;
    if (p) {
        // One spring of each pair is enough to read, since Weapon2Page gives both springs of a
        // pair the same tension.
        o[6].real = p->WanderScaleSpring1.GetTension();
        o[7].real = p->WanderSpeedSpring1.GetTension();
        o[13].flag = p->InYourFace ? 1 : 0;
    }
    for (int i = 9; i <= 12; ++i) o[i].real = *DevRecoilModifier(i);
}

void Pause::Init_AgentDebugMenu() {
    DebugOption* o = debugOptions_Agent;
    // The difficulty and the gun the numbers below them edit start at the
    // first of each.
    o[2].integer = 0;
    // Both selectors must be set before the loop, which passes them to DevAgentValue to choose the
    // numbers it loads.
    o[4].integer = 0;
    // One pass serves switches and numbers alike: a row without a switch or a number gets null
    // from that lookup and is left alone. Without a world every row keeps its flag and number.
    for (int i = 0; i < 21; ++i) {
        if (const bool* s = DevAgentSwitch(i)) o[i].flag = *s ? 1 : 0;
        if (const float* v = DevAgentValue(i, o[2].integer, o[4].integer)) o[i].real = *v;
    }
}

void Pause::Init_AnotherDebugMenu() {
    DebugOption* o = debugOptions_Another;
    for (int i = 0; i <= 6; ++i) o[i].real = *DevAnotherValue(i).target;
    for (int i = 7; i <= 11; ++i) o[i].flag = DevGetAnotherSwitch(i) ? 1 : 0;
}

void Pause::Init_RestartDebugMenu() {
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    // -1 means no restart point, and it is also used when there is no manager to ask. RestartPage
    // shows it as "None".
    debugOptions_Restart[0].integer = restart ? restart->GetCurrentRestartPoint() : -1;
}

int Pause::GetPlayerWeaponType(int slot) {
    ENTITYVEXAPlayer* p = Player();
    // 0 is not a type WeaponName knows, so a missing player shows the same text as an unknown
    // weapon.
    return p ? p->Inventory.GetWeapon(slot).GetType() : 0;
}

void Pause::ChangePlayerWeapon(int slot) {
    Game* game = Game::Instance();
    // Without a game the change is treated as single player, which affects just the step after
    // type 27 in NextPrimaryType.
    ChangeWeaponOf(Player(), slot, game && game->IsMultiplayer());
}

// Player type 0, and anyone in multiplayer, goes round 23, 27, 32, 24 and back to 23. The others
// skip 32 and go 23, 27, 24. Type 32 and any unlisted type reach the last line and give 24, so the
// cycle can be entered from anywhere.
int Pause::NextPrimaryType(int type, int playerType, bool multiplayer) {
    if (type == 21 || type == 24) return 23;
    if (type == 23) return 27;
    if (type == 27) return (playerType == 0 || multiplayer) ? 32 : 24;
    return 24;
}

void Pause::ChangeWeaponOf(ENTITYVEXAPlayer* p, int slot, bool multiplayer) {
    // Only slot 0 has a cycle of types; a call for another slot does nothing.
    if (!p || slot != 0) return;
    // The inventory takes weapon types (21 pistol ... 32 sniper rifle), not
    // the weapon profiles the types share.
    const int next = NextPrimaryType(p->Inventory.GetWeapon(0).GetType(), p->PlayerType, multiplayer);
    // SetWeapons takes the pair together, so the second weapon's present type is passed back along
    // with the new first one.
    p->Inventory.SetWeapons(next, p->Inventory.GetWeapon(1).GetType());
}

// Passes the inventory the two types it already holds, so the row changes no type by itself.
void Pause::SetBothWeaponsAgain(ENTITYVEXAPlayer* p) {
    if (!p) return;
    p->Inventory.SetWeapons(p->Inventory.GetWeapon(0).GetType(), p->Inventory.GetWeapon(1).GetType());
}

void Pause::SetLessThanLethal(ENTITYVEXAPlayer* p, bool on) {
    if (!p) return;
    // The weapons are replaced before the loop, so the flags land on the shotgun and pistol just
    // set. Turning the option off makes both slots lethal again but doesn't bring back the earlier
    // weapons.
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
    // The type goes in before the maximum is read, so that a maximum which depends on the type
    // would be the new type's. The count is filled to it, and the caller has to read the count
    // again.
    g.SetType(type);
    g.SetCount(g.GetMax());
}

// Writes the selected speed to the player alone; the tuning block has no place for rows 0-4.
// PlayerPage has already stepped and limited the value.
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
    // The player has its own copy of the two crouch tensions, and Init_PlayerDebugMenu prefers it
    // over the tuning block, so both must be written or the next menu would show the old number.
    if (ENTITYVEXAPlayer* p = Player()) {
        if (cursor == 10) p->CrouchTensionDown = v;
        if (cursor == 11) p->CrouchTensionUp = v;
    }
}

// Serves rows 13-20, whose values live in the tuning block and are not copied to the player here.
void Pause::SetPlayerWeaponInertiaRatioValue() {
    if (float* target = TuningValue(cursor)) *target = debugOptions_Player[cursor].real;
}

// Steps by one up to 10 and by ten after that: 9 gives 10, 10 gives 20, 20 gives 30. There is no
// upper limit.
int Pause::GrenadeCountAccept(int count) {
    return count + 1 > 10 ? count + 10 : count + 1;
}
// Any count above 10 drops straight to 10, as 20 becomes 19 and is then clamped; 0 stays at 0.
int Pause::GrenadeCountLeft(int count) {
    return std::clamp(count - 1, 0, 10);
}
// One step right of 10 jumps to 65000, which GeneralPage prints as MANY; 9 still gives 10.
int Pause::GrenadeCountRight(int count) {
    return count + 1 > 10 ? 65000 : count + 1;
}
// With RestartPointRight this makes a ring of -1 and 0-10. Going left, 0 leads to -1 and -1 to 10;
// going right, 10 leads to -1 and -1 to 0.
int Pause::RestartPointLeft(int point) {
    if (point == -1) return 10;
    return point - 1 < 0 ? -1 : point - 1;
}
int Pause::RestartPointRight(int point) {
    return point + 1 > 10 ? -1 : point + 1;
}

std::string Pause::NumberLine(const char* label, float value, bool selected) {
    char line[160];
    // The unselected form has a second space where the selected one has its bracket, so the number
    // starts at the same character in both.
    std::snprintf(line, sizeof line, selected ? "%s <%f>" : "%s  %f", label, static_cast<double>(value));
    return line;
}

// The world's sound update runs before the player test, so it goes on even when the menu itself
// does nothing. The return value is `active`, which MainMenu sets to 0 once a restart is chosen.
std::uint8_t Pause::Update() {
    printed.clear();
    if (theWorld) theWorld->SoundUpdate();
    Game* game = Game::Instance();
    if (!game || player < 0 || player >= game->GetPlayerCount()) return active;
    // `pressed` is indexed by the control number itself. All six entries are rewritten, so no
    // press carries over from the frame before.
    for (int c : {kUp, kDown, kLeft, kRight, kAccept, kBack}) pressed[c] = Pressed(c) ? 1 : 0;
    return RunFrame();
}

// Runs the same frame as Update, but takes the presses from the list and doesn't read the
// controls.
std::uint8_t Pause::UpdateWithPresses(std::initializer_list<int> controls) {
    printed.clear();
    if (theWorld) theWorld->SoundUpdate();
    Game* game = Game::Instance();
    if (!game || player < 0 || player >= game->GetPlayerCount()) return active;
    // All six are cleared first, so a control missing from the list counts as not pressed.
    for (int c : {kUp, kDown, kLeft, kRight, kAccept, kBack}) pressed[c] = 0;
    // A control number outside the array is ignored. `sizeof` equals the number of entries only
    // while an entry is one byte wide.
    for (int c : controls)
        if (c >= 0 && c < static_cast<int>(sizeof pressed)) pressed[c] = 1;
    return RunFrame();
}

float Pause::Direction() const {
    // Right wins when both are pressed; 0 tells the pages that no number is to be stepped.
    return pressed[kRight] ? 1.0f : pressed[kLeft] ? -1.0f : 0.0f;
}

std::uint8_t Pause::RunFrame() {
    // The cursor may leave the range here and become -1 or the row count. The page brings it back
    // before using it as an index, so a new page must do that first too. Up and down together
    // cancel out.
    if (pressed[kUp]) --cursor;
    if (pressed[kDown]) ++cursor;
    Print(300.0f, 220.0f, kGrey, "Pause");
    // One page method runs per frame. If it changes `page`, the new page is drawn from the next
    // frame on, and this frame shows the title alone.
    switch (page) {
    case 0: MainMenu(); break;
    case 1: GeneralPage(); break;
    case 2: PlayerPage(); break;
    case 3: WeaponPage(); break;
    case 4: Weapon2Page(); break;
    case 5: AgentPage(); break;
    case 6: RestartPage(); break;
    case 7: AnotherPage(); break;
    default: RenderPage(); break;
    }
    return active;
}

void Pause::MainMenu() {
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again. This makes the cursor wrap at both ends.
    cursor = (cursor % kMainEntries + kMainEntries) % kMainEntries;
    if (pressed[kAccept]) {
        if (cursor < 8) {
            // The cursor is reset because it is shared by the pages; otherwise the new page would
            // open on the row number used here.
            page = cursor + 1;
            cursor = 0;
            FlowTrace("developer menu: page %d", page);
            return;
        }
        if (cursor == 8) {
            // Nothing is restarted at this point: the flag is raised on the world and the menu
            // closes.
            if (theWorld) theWorld->flags |= WORLD_FLAG_RESTART_LEVEL;
            FlowTrace("developer menu: restart level");
        } else {
            if (theWorld) {
                // The restart point is cleared before the flag is raised, so it is already -1 when
                // the flag is seen. This entry raises a different flag from the one above.
                if (IRestartManager* restart = theWorld->GetRestartManager()) restart->SetCurrentRestartPoint(-1);
                theWorld->flags |= WORLD_FLAG_RESTART_KEEP_MAP_STATE;
            }
            FlowTrace("developer menu: restart level ignoring restart points");
        }
        // Both restart entries end here, and this is what tells the caller of Update that the menu
        // is finished. Without a world the menu closes all the same.
        active = 0;
        return;
    }
    for (int i = 0; i < kMainEntries; ++i)
        Print(300.0f, 250.0f + 18.0f * i, i == cursor ? kHighlight : kGrey, kMainEntryText[i]);
}

// Common opening of the option pages. False means the page was left and the main menu's state is
// already set, so the caller must return at once without touching its rows. `count` has to equal
// the length of the page's table, since the cursor is used as its index.
bool Pause::PageStart(int count) {
    // With 19 rows, -1 becomes 18 and 19 becomes 0.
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
    // The flag of the selected row flips before the switch below, so the cases read the new state:
    // a press on row 5 with the flag at 0 makes it 1, and the case then sets the world's bit.
    if (pressed[kAccept]) o[cursor].flag = o[cursor].flag ? 0 : 1;
    // Steps the row under the cursor from the number shown and not from the target, limits it,
    // then stores it in both. At 1.0, a step of 0.01 to the right on row 13 gives 1.01 and is held
    // at 1.0.
    auto number = [&](float step, float lo, float hi, float& target) {
        if (dir == 0.0f) return;
        o[cursor].real = std::clamp(o[cursor].real + dir * step, lo, hi);
        target = o[cursor].real;
    };
    switch (cursor) {
    case 2:
        // Rows 2 and 3 are locked while less than lethal is on, so the pair chosen by
        // SetLessThanLethal stays in place.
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
            // Goes through types 0-5 and back to 0. SetPlayerGrenades refills the grenades, so the
            // count in row 9 is read back afterwards.
            o[8].integer = (o[8].integer + 1) % 6;
            SetPlayerGrenades(o[8].integer);
            if (p) o[9].integer = p->Inventory.GetGrenades().GetCount();
        }
        break;
    case 9: {
        int n = o[9].integer;
        // One change per frame, with accept taking priority over left and left over right.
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
            // The row's number and the game's difficulty move together, so without game info
            // neither changes.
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
        // This row holds two settings: accept switches the filter, and left or right changes the
        // blur amount. The line drawn for it shows the amount.
        if (pressed[kAccept]) Game::AlwaysFilter = o[18].flag;
        number(0.05f, 0.0f, 1.0f, Game::MinimumBlur);
        break;
    default: break;
    }
    static const char* const kDifficulty[3] = {"EASY", "MEDIUM", "HARD"};
    // Drawn after the switch, so a change made this frame is already in the text.
    for (int i = 0; i < 19; ++i) {
        const std::uint32_t colour = i == cursor ? kHighlight : kGrey;
        const float y = 75.0f + 16.0f * i;
        std::string line;
        if (i == 2 || i == 3) {
            // Rows 2 and 3 are slots 0 and 1. The name comes from the inventory and not from the
            // table, so it follows a weapon change at once.
            const char* name = WeaponName(GetPlayerWeaponType(i - 2));
            line = name ? Format("%s %s", o[i].label, name) : "DUDWEAPON";
        } else if (i == 8) {
            line = Format("%s %s", o[i].label, PlayerGrenades::GetStringForType(o[8].integer));
        } else if (i == 9) {
            char text[160];
            // Covers the 65000 from a step right as well as 100, which repeated presses of accept
            // reach in tens.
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
            // The switch is kept in two places, on the player and in the tuning block, and both
            // are set here.
            if (ENTITYVEXAPlayer* p = Player()) p->DampenLookStick = o[12].flag != 0;
            g_ConfigFile.DampenLookStick = o[12].flag;
        }
    } else if (pressed[kLeft] || pressed[kRight]) {
        const NumberStep s = PlayerStep(cursor);
        // A yaw speed of 198 stepped right gives 203 and is held at 200. std::clamp will do here
        // because the limits from PlayerStep are fixed and don't cross.
        o[cursor].real = std::clamp(o[cursor].real + (pressed[kRight] ? s.step : -s.step), s.minimum, s.maximum);
        // The branches split the rows by where the value is stored: 0-4 on the player, 5-11 and
        // 21-24 as tensions, 13-20 as weapon inertia. Row 12 was dealt with above and doesn't get
        // this far.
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
    // The manager is told only of a real change, so opening and viewing the page leaves the
    // restart point alone.
    if (o.integer != before && theWorld)
        if (IRestartManager* restart = theWorld->GetRestartManager()) restart->SetCurrentRestartPoint(o.integer);
    char line[160];
    if (o.integer == -1) std::snprintf(line, sizeof line, "%s None", o.label);
    else std::snprintf(line, sizeof line, "%s %d", o.label, o.integer);
    Print(50.0f, 80.0f, kHighlight, line);
}

// Covers the rows whose switch lives in the world. Rows 2 and 10 are kept elsewhere and handled by
// the callers; those and rows 4-9 give null.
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
    // Rows 2 and 10 don't need a world. A row without a target reads as off.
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
        // The new state is the opposite of the live one and not of the table's flag, so a switch
        // changed elsewhere still flips correctly. A row without a target still reads off after
        // this.
        SetRenderSwitch(cursor, !GetRenderSwitch(cursor));
        FlowTrace("developer menu: %s", o[cursor].label);
    }
    for (int i = 0; i < 11; ++i) {
        const bool on = GetRenderSwitch(i);
        o[i].flag = on ? 1 : 0;
        Print(50.0f, 80.0f + 16.0f * i, i == cursor ? kHighlight : kGrey, OnOffLine(o[i].label, on));
    }
}

// ---- the weapon pages ----

int Pause::NextUpgradeStep(int profile, int kind, int step) {
    // A profile or kind outside the path table gives step 0 before anything is indexed.
    if (profile < 0 || profile >= PlayerWeapon::kProfiles || kind < 0 || kind >= 5) return 0;
    int next = step;
    // Tries the four steps in order, starting after the present one and ending on it; -1 marks an
    // unused step. With a path of 0, 5, -1, -1 and step 1, it passes over 2 and 3 and returns 0.
    // If just the present step is used, that step comes back.
    for (int k = 0; k < 4; ++k) {
        next = ((next + 1) % 4 + 4) % 4;
        if (PlayerWeapon::UpgradePaths[profile][kind][next] != -1) return next;
    }
    return 0;
}

// `value` is the position in the list for its kind, so the lists must keep the order of the
// weapon's upgrade values. Kind 2 with value 3, for example, gives "LARGE".
const char* Pause::UpgradeName(int kind, int value) {
    static const char* const kMagazines[18] = {
        "SMALL PISTOL CLIP",        "PISTOL MEDIUM CLIP",      "PISTOL LARGE CLIP",       "PISTOL XLARGE CLIP",
        "MACHINEGUN SMALL CLIP",    "MACHINEGUN MEDIUM CLIP",  "MACHINEGUN LARGE CLIP",   "MACHINEGUN DRUM",
        "SHOTGUN SMALL TUBE",       "SHOTGUN MEDIUM TUBE",     "SHOTGUN LARGE TUBE",      "SHOTGUN DRUM",
        "SNIPER RIFLE CLIP",        "ASSAULT RIFLE SMALL CLIP", "ASSAULT RIFLE MEDIUM CLIP", "ASSAULT RIFLE DOUBLE CLIP",
        "ASSAULT RIFLE DRUM",       "TAZER BATTERY"};
    static const char* const kAmmo[8] = {"NORMAL",  "MAGNUM", "MAGNUM TRACER", "ARMOUR PIERCING",
                                         "SCATTER", "SLUG",   "BEEHIVE",       "SLUG TRACER"};
    static const char* const kRecoil[4] = {"NONE", "SMALL", "MEDIUM", "LARGE"};
    static const char* const kZoom[4] = {"NONE", "PARTIAL", "FULL", "SCOPE"};
    static const char* const kCamo[6] = {"BLACK", "DESERT", "ARCTIC", "CHROME", "SKY", "WOODLAND"};
    // Pairs each list with its length, as the five lists differ in size. A name added to a list
    // needs its count raised too, or the bounds test below will reject it.
    struct Table {
        const char* const* names;
        int count;
    } tables[5] = {{kMagazines, 18}, {kAmmo, 8}, {kRecoil, 4}, {kZoom, 4}, {kCamo, 6}};
    // The kind is tested before the value because the last test already indexes the table with it.
    if (kind < 0 || kind >= 5 || value < 0 || value >= tables[kind].count) return nullptr;
    return tables[kind].names[value];
}

void Pause::StepUpgrade(ENTITYVEXAPlayer* p, int kind) {
    if (!p || kind < 0 || kind >= 5) return;
    PlayerWeapon& w = p->Inventory.GetActiveWeapon();
    // The new slot is stored first; the upgrade call that follows takes no argument, so the step
    // has to be in the weapon by then. Magazine and zoom also need the player's model set again,
    // since those upgrades have a model of their own.
    w.SetCurrentUpgradeSlot(kind, NextUpgradeStep(w.GetProfile(), kind, w.GetCurrentUpgradeSlot(kind)));
    switch (kind) {
    case PlayerWeapon::UPGRADE_MAGAZINE:
        w.DoMagazineUpgrade();
        p->SetMagazineModel();
        break;
    case PlayerWeapon::UPGRADE_AMMO: w.DoAmmoUpgrade(); break;
    case PlayerWeapon::UPGRADE_RECOIL: w.DoRecoilUpgrade(); break;
    case PlayerWeapon::UPGRADE_ZOOM:
        w.DoZoomUpgrade();
        p->SetScopeModel();
        break;
    default: w.DoCamoUpgrade(); break;
    }
}

void Pause::WeaponPage() {
    if (!PageStart(17)) return;
    DebugOption* o = debugOptions_Weapon;
    ENTITYVEXAPlayer* p = Player();
    // Fetched anew each frame, so the page works on the weapon that is active now. Null just when
    // there is no player.
    PlayerWeapon* w = p ? &p->Inventory.GetActiveWeapon() : nullptr;
    if (pressed[kAccept]) {
        o[cursor].flag = o[cursor].flag ? 0 : 1;
        if (cursor >= 1 && cursor <= 5 && w) {
            StepUpgrade(p, cursor - 1);
            const char* name = UpgradeName(cursor - 1, w->GetCurrentUpgrade(cursor - 1));
            FlowTrace("developer menu: %s %s", o[cursor].label, name ? name : "-");
        }
    }
    const float dir = Direction();
    // Left and right do nothing on the upgrade rows, 1-5, which change through accept.
    if (dir != 0.0f && (cursor == 0 || cursor >= 6)) {
        o[cursor].real = DevStepped(o[cursor].real, dir, DevWeaponStep(cursor));
        const float v = o[cursor].real;
        // Rows 6-8 are written under this profile number, so a change holds for the profile and
        // not just for the weapon in hand. Without a player, profile 0 is edited.
        const int profile = w ? w->GetProfile() : 0;
        switch (cursor) {
        // The trigger keeps no travel of its own.
        case 0: if (p) p->Inventory.GetTrigger().SetTravel(v); break;
        case 6: PlayerWeapon::SetFiringCone(profile, v); break;
        case 7: PlayerWeapon::SetAccuracyLoss(profile, v); break;
        case 8: PlayerWeapon::SetAccuracyGain(profile, v); break;
        case 9: PlayerWeapon::ShotgunSprayMin = v; break;
        case 10: PlayerWeapon::ShotgunSprayMax = v; break;
        // Only rows 11-16 reach this case, so the pointer is not null.
        default: *DevZoomLimit(cursor) = v; break;
        }
        DevTraceNumber(o[cursor]);
    }
    for (int i = 0; i < 17; ++i) {
        const std::uint32_t colour = i == cursor ? kHighlight : kGrey;
        const float y = 80.0f + 16.0f * i;
        if (i >= 1 && i <= 5) {
            // The upgrade of the kind by name; nothing for a value outside
            // its table.
            const char* name = w ? UpgradeName(i - 1, w->GetCurrentUpgrade(i - 1)) : nullptr;
            if (name) Print(50.0f, y, colour, Format("%s %s", o[i].label, name));
            continue;
        }
        Print(50.0f, y, colour, NumberLine(o[i].label, o[i].real, i == cursor));
    }
}

void Pause::Weapon2Page() {
    if (!PageStart(14)) return;
    DebugOption* o = debugOptions_Weapon2;
    ENTITYVEXAPlayer* p = Player();
    const float dir = Direction();
    // Row 13 is set by direction and not toggled: right turns it on, left turns it off, and
    // repeating the same direction changes nothing. It is handled first because it has no step or
    // limits.
    if (dir != 0.0f && cursor == 13) {
        o[13].flag = dir > 0.0f ? 1 : 0;
        if (p) p->InYourFace = o[13].flag != 0;
        FlowTrace("developer menu: %s %s", o[13].label, o[13].flag ? "ON" : "OFF");
    } else if (dir != 0.0f) {
        o[cursor].real = DevStepped(o[cursor].real, dir, DevWeapon2Step(cursor));
        const float v = o[cursor].real;
        // The two lookups cover separate rows, 0-5 with 8 and 9-12, so at most one of them writes.
        // Rows 6 and 7 get null from both and go to the springs below.
        if (float* target = DevWanderValue(p, cursor)) *target = v;
        if (float* target = DevRecoilModifier(cursor)) *target = v;
        if (p && (cursor == 6 || cursor == 7)) {
            // The two springs start again from where they are.
            Spring& a = cursor == 6 ? p->WanderScaleSpring1 : p->WanderSpeedSpring1;
            Spring& b = cursor == 6 ? p->WanderScaleSpring2 : p->WanderSpeedSpring2;
            // Current and target values are handed back unchanged, so the tension is the only new
            // value. Both springs of the pair must get it, because the menu reads back just the
            // first.
            a.Init(a.GetCurrent(), a.GetTarget(), v);
            b.Init(b.GetCurrent(), b.GetTarget(), v);
        }
        DevTraceNumber(o[cursor]);
    }
    for (int i = 0; i < 14; ++i) {
        const std::uint32_t colour = i == cursor ? kHighlight : kGrey;
        const float y = 80.0f + 16.0f * i;
        if (i == 13)
            Print(50.0f, y, colour, o[13].flag ? "New Weapon Position" : "Old Weapon Position");
        else
            Print(50.0f, y, colour, NumberLine(o[i].label, o[i].real, i == cursor));
    }
}

// ---- the agents' page ----

void Pause::AgentPage() {
    if (!PageStart(21)) return;
    DebugOption* o = debugOptions_Agent;
    // The numbers show the selected difficulty's and gun's values.
    auto reload = [o]() {
        // Rows 3-10 are those that depend on a selector. Row 4, itself a selector, gets null and
        // is skipped.
        for (int i = 3; i <= 10; ++i)
            if (const float* v = DevAgentValue(i, o[2].integer, o[4].integer)) o[i].real = *v;
    };
    if (pressed[kAccept]) {
        o[cursor].flag = o[cursor].flag ? 0 : 1;
        // A row with a switch takes the flag just flipped. Without a world the lookup is null, and
        // the selectors below still work.
        if (bool* s = DevAgentSwitch(cursor)) {
            *s = o[cursor].flag != 0;
            FlowTrace("developer menu: %s %s", o[cursor].label, *s ? "ON" : "OFF");
        } else if (cursor == 2 || cursor == 4) {
            // Goes through 3 difficulties or 4 guns and back to 0. These counts must agree with
            // the clamps in DevAgentValue and with the name lists below.
            o[cursor].integer = (o[cursor].integer + 1) % (cursor == 2 ? 3 : 4);
            // Needed as soon as a selector moves: a step starts from the number shown, so an old
            // number would otherwise be stepped and written into the newly selected difficulty or
            // gun.
            reload();
            FlowTrace("developer menu: %s %d", o[cursor].label, o[cursor].integer);
        }
    }
    const float dir = Direction();
    if (dir != 0.0f && (cursor == 3 || (cursor >= 5 && cursor <= 16))) {
        o[cursor].real = DevStepped(o[cursor].real, dir, DevAgentStep(cursor));
        // The selectors decide which entry is written; rows 11-16 ignore them. Without a world the
        // number on screen changes but nothing is stored.
        if (float* target = DevAgentValue(cursor, o[2].integer, o[4].integer)) *target = o[cursor].real;
        DevTraceNumber(o[cursor]);
    }
    static const char* const kDifficulty[3] = {"EASY", "NORMAL", "HARD"};
    static const char* const kGuns[4] = {"WA2000 ASSAULT", "WA2000 SILENT", "HKMARK23 SILENT", "SPAS12 ASSAULT"};
    Print(50.0f, 80.0f, kGrey, "AGENT DEBUG MENU");
    for (int i = 0; i < 21; ++i) {
        const std::uint32_t colour = i == cursor ? kHighlight : kGrey;
        const float y = 100.0f + 16.0f * i;
        std::string line;
        if (i == 2)
            line = Format("%s  %s", o[i].label, kDifficulty[std::clamp(o[2].integer, 0, 2)]);
        else if (i == 4)
            line = Format("%s  %s", o[i].label, kGuns[std::clamp(o[4].integer, 0, 3)]);
        else if (i <= 1 || i >= 17)
            line = Format(o[i].flag ? "%s  ON" : "%s  OFF", o[i].label, "");
        else
            line = NumberLine(o[i].label, o[i].real, i == cursor);
        Print(50.0f, y, colour, line);
    }
}

// ---- the tunables of rounds and grenades ----

void Pause::AnotherPage() {
    if (!PageStart(12)) return;
    DebugOption* o = debugOptions_Another;
    if (pressed[kAccept]) {
        o[cursor].flag = o[cursor].flag ? 0 : 1;
        // Accept flips the flag of any row, but it matters only from row 7 on; the rows above are
        // numbers and don't use it.
        if (cursor >= 7) {
            DevSetAnotherSwitch(cursor, o[cursor].flag != 0);
            FlowTrace("developer menu: %s %s", o[cursor].label, o[cursor].flag ? "ON" : "OFF");
        }
    }
    const float dir = Direction();
    if (dir != 0.0f && cursor <= 6) {
        const DevAnotherNumber n = DevAnotherValue(cursor);
        // The floor on row 3 applies to steps down only: 0.5 stepped left gives 0.4 and goes back
        // to 0.5, while 0.2 stepped right gives 0.3 and doesn't jump to 0.5.
        float v = o[cursor].real + dir * n.step;
        // The fuse is never shortened below half a second.
        if (cursor == 3 && dir < 0.0f && v < 0.5f) v = 0.5f;
        o[cursor].real = v;
        *n.target = v;
        DevTraceNumber(o[cursor]);
    }
    for (int i = 0; i < 12; ++i) {
        const std::uint32_t colour = i == cursor ? kHighlight : kGrey;
        Print(50.0f, 80.0f + 16.0f * i, colour,
              i >= 7 ? OnOffLine(o[i].label, o[i].flag != 0) : NumberLine(o[i].label, o[i].real, i == cursor));
    }
}
