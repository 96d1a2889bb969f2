/*
 * Drives each player's deathmatch states and the score overlay shared by all of them. Normal play
 * and the score table swap while the scores control is held, the equipment page stores a weapon
 * choice in the profile, and the respawn wait counts down before asking the game to respawn the
 * player. The match limits come from profile 0 for everybody, and scores, deaths and hold times
 * from the global game info. Layouts depend on the player count: two halves below three players,
 * quarters from three on.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Quads.h"
#include "FrontEnd/SaveData.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "core/MainLoop.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/DeathMatchStates.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/player/Player.h"
#include "hud/UniCode.h"
#include "world/GlobalSound.h"
#include "world/SceneView.h"
#include "world/World.h"

// Maps a menu position to a weapon profile: position 1 is profile 4. MultiplayerWeaponStrings must
// keep the same order, as one index picks both the name and the stored profile.
const int MultiplayerWeaponList[4] = {1, 4, 2, 3};
const std::uint32_t MultiplayerWeaponStrings[4] = {0x4ea69a29u, 0x4ea69a2eu, 0x4ea69a28u, 0x4ea69a2fu};

namespace {

// The constants from here to kDmpFlagsLimit are byte offsets into the profile's save data, read
// through DmpFloat or DmpByte according to the type noted.
constexpr int kDmpRespawnWait = 192;  // float seconds
constexpr int kDmpSuicideWait = 196;  // float seconds, added after a suicide
constexpr int kDmpTimeLimit = 204;    // float, timed deathmatch
constexpr int kDmpLives = 210;        // byte, lives deathmatch
constexpr int kDmpBabyTarget = 212;   // float, hold the baby
constexpr int kDmpHillTarget = 240;   // float, king of the hill
constexpr int kDmpFlagsLimit = 248;   // float, secure the flag
// A logical control number, not a save offset like those above.
constexpr int kDmpScoresControl = 30;
// Colours carry alpha in the top byte; ScoresState_DeathMatch uses the same three with an alpha of
// its own.
constexpr std::uint32_t kDmpHighlight = 0xffb2f3fdu;
constexpr std::uint32_t kDmpNormal = 0xff5394c0u;
constexpr std::uint32_t kDmpShadow = 0xff000000u;
constexpr std::uint32_t kDmpEquipmentTitle = 0xcdd5cb32u;
constexpr std::uint32_t kDmpEquipmentInstruction = 0x3ec14a3bu;

const Save_Data* DmpProfile0() {
    return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
}

float DmpFloat(int offset) {
    const Save_Data* p = DmpProfile0();
    // A missing profile makes a limit or wait read as 0 instead of failing.
    return p ? p->F32(offset) : 0.0f;
}

int DmpByte(int offset) {
    const Save_Data* p = DmpProfile0();
    return p ? p->U8(offset) : 0;
}

bool DmpFlowIn(const GameStateData* data, int name) {
    IStateMachine* flow = data ? data->machines[GameStateData::kFlow] : nullptr;
    const NamedState s = flow ? flow->GetCurrentState() : NamedState{};
    // State names are compared by their text, and a machine without a current state has a null
    // name, which must not reach strcmp.
    return s.name && std::strcmp(s.name, gs_apszStateStrings[name]) == 0;
}

int DmpPlayerCount(const GameStateData* data) {
    const Game* game = data && data->game ? data->game : Game::Instance();
    return game ? game->GetPlayerCount() : 0;
}

ENTITYVEXAPlayer* DmpPlayer(int id) {
    if (!theWorld || id == -1) return nullptr;
    return dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(id));
}

// The scores control of the record's player, 0 without one.
float DmpScoresControl(const GameStateRecord& r) {
    if (!theWorld || r.playerIndex < 0 || r.playerIndex > 3) return 0.0f;
    return theWorld->WORLDControlRead(r.playerIndex, kDmpScoresControl, CONTROLMODE_ANALOG);
}

void DmpProfileName(int slot, char16_t* out, int size) {
    // The buffer is ended before any check, so an empty or invalid slot yields an empty name. size
    // must be at least 1.
    out[0] = 0;
    const Save_Data* profile = pGameInfo && slot >= 0 && slot < 4 ? pGameInfo->ActiveProfile[slot] : nullptr;
    if (!profile) return;
    const std::string name = profile->Name();
    int i = 0;
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9 rather than
    // 0xFFE9. One unit is left for the terminator.
    for (; i < size - 1 && i < static_cast<int>(name.size()); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(name[static_cast<std::size_t>(i)]));
    out[i] = 0;
}

} // namespace

// ---------------------------------------------------------------- normal play and the table

const char* DMPState_NormalPlay::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    data->Current().showMessages = 1;
    // Above 0.1 opens the table, and DMPState_Scores closes it below 0.1, so it stays up as long
    // as the control is held. At exactly 0.1 neither state changes.
    return DmpScoresControl(data->Current()) > 0.1f ? gs_apszStateStrings[SS_SCORES] : nullptr;
}

const char* DMPState_Scores::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    data->Current().showMessages = 1;
    return DmpScoresControl(data->Current()) < 0.1f ? gs_apszStateStrings[SS_NORMAL_PLAY] : nullptr;
}

void DMPState_Scores::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data || DmsWorldPaused() || !pGameInfo) return;
    const GameStateRecord& r = data->Current();
    // The screen's middle is the fallback; a player with a view gets the table centred in that
    // view's part of the split screen.
    float cx = 320.0f, cy = 200.0f;
    if (r.playerId != -1 && theWorld)
        if (Entity* e = theWorld->GetEntityFromWorld(r.playerId))
            if (WorldSceneView* view = e->GetMyWorldSceneView()) {
                const RenderViewPort& port = view->GetMyRenderViewPort();
                cx = (port.left + port.right) * 0.5f;
                cy = (port.top + port.bottom) * 0.5f;
            }
    const GameInfo& gi = *pGameInfo;
    const int type = gi.GameType;
    const int me = r.playerIndex;
    const int myTeam = me >= 0 && me < 4 ? gi.PlayerTeam[me] : -1;
    const bool teams = gi.TeamPlay != 0;
    // Type 7 is played in teams too but lists its players one by one, marking the team by colour.
    const bool teamTable = teams && (type == 2 || type == 3 || type == 6);
    if (type < 2 || type > 7) {
        if (theVorn)
            if (Vorn::IWorldManager* wm = theVorn->GetWorldManager())
                wm->DebugText("ERROR: Drawing scores for bad game type.", cx - 30.0f, cy, Vorn::Colour(255, 255, 255, 255));
        return;
    }
    if (!pUniCode) return;
    Quad_Z = 0.0f;
    pUniCode->SetColours(kDmpHighlight, kDmpNormal, kDmpShadow);
    pUniCode->SetFont(2);
    // The rows: present players, or active teams.
    int rows[4], n = 0;
    // rows collects the slots or teams to list without gaps, so slots 0 and 2 become rows 0 and 1.
    for (int i = 0; i < 4; ++i) {
        if (teamTable ? gi.TeamActive[i] != 0 : data->game && data->game->GetPlayerID(i) != -1) rows[n++] = i;
    }
    // Centres a block of 30 units of heading plus 20 per row. Four rows make 110, so the heading
    // starts 55 above the centre.
    const float y0 = cy - (static_cast<float>(n) * 20.0f + 30.0f) / 2.0f;
    // Types 2 and 3 have no third column, so their score column moves out to where it would stand.
    const bool wide = !(type == 2 || type == 3);
    const float x0 = wide ? cx - 120.0f : cx - 70.0f;
    const float x1 = wide ? cx + 10.0f : cx + 70.0f;
    const float x2 = cx + 70.0f;
    const float headScale = type == 4 ? 1.0f : 0.0f;
    pUniCode->SetColours(kDmpHighlight);
    pUniCode->Print(teamTable ? TeamText : PlayerText, x0, y0, 0, headScale);
    pUniCode->Print(KillsText, x1, y0, 2, headScale);
    if (wide) pUniCode->Print(type == 4 ? LivesText : type == 7 ? FlagsText : TimeText, x2, y0, 2, headScale);
    char text[48];
    for (int k = 0; k < n; ++k) {
        const int i = rows[k];
        const float y = y0 + 30.0f + 20.0f * static_cast<float>(k);
        const bool own = teamTable ? i == myTeam : i == me;
        std::uint32_t colour = own ? kDmpHighlight : kDmpNormal;
        if (type == 7) {
            const bool team0 = gi.PlayerTeam[i] == 0;
            // Team 0 is drawn in reds and the other team in blues, with the viewer's own row
            // brighter.
            colour = own ? (team0 ? 0xffc04040u : 0xff4040c0u) : (team0 ? 0xff802020u : 0xff202080u);
        }
        pUniCode->SetColours(colour);
        if (teamTable) {
            pUniCode->Print(TeamNames[i], x0, y, 0, 0.0f);
        } else {
            char16_t name[16];
            DmpProfileName(i, name, 16);
            pUniCode->Print(name, x0, y, 0, 0.0f);
        }
        // Can go below zero: two kills and three suicides show -1.
        const int score = teamTable ? gi.TeamScore[i] : gi.MatchKills[i] - gi.MatchSuicides[i];
        std::snprintf(text, sizeof text, "%d", score);
        pUniCode->Print(text, x1, y, 2, 0.0f);
        if (!wide) continue;
        if (type == 4) {
            std::snprintf(text, sizeof text, "%d", DmpByte(kDmpLives) - gi.MatchDeaths[i]);
        } else if (type == 7) {
            // The mask keeps the team index within 0..3.
            std::snprintf(text, sizeof text, "%d [%d]", gi.TeamScore[gi.PlayerTeam[i] & 3], data->flagCount);
        } else {
            // Types 5 and 6 are the ones left here; they show the time still to be held. A target
            // of 120 s with 45.5 s held leaves 74.5, printed as "1 : 14 : 5".
            const float target = DmpFloat(type == 5 ? kDmpBabyTarget : kDmpHillTarget);
            const float held = teamTable ? gi.TeamHoldTime[i] : gi.MatchHoldTime[i];
            int m, t, u, tenths;
            BreakUpTime(target - held, m, t, u, tenths);
            std::snprintf(text, sizeof text, "%d : %d%d : %d", m, t, u, tenths);
        }
        pUniCode->Print(text, x2, y, 2, 0.0f);
    }
    // Later text expects font 0; the early returns above all come before font 2 is set.
    pUniCode->SetFont(0);
}

// ---------------------------------------------------------------- equipment

int DMPState_EquipmentSelect::FindCurrentWeaponInList(const int* list, int last, int value) {
    // last is the final valid index, not a count. A value that is not found also gives 0, so
    // callers cannot tell it from a hit on the first entry.
    if (!list || last < 0) return 0;
    for (int i = 0; i <= last; ++i)
        if (list[i] == value) return i;
    return 0;
}

DMPState_EquipmentSelect::DMPState_EquipmentSelect() {
    screen.count = 1;
    screen.lines = &option;
    screen.title = kDmpEquipmentTitle;
}

void DMPState_EquipmentSelect::Enter() {
    // Makes the next SetUp run again, so the page starts from the weapon held now and not from the
    // last visit.
    firstRun = 1;
    screen.title = kDmpEquipmentTitle;
    screen.count = 1;
    screen.lines = &option;
    pending = nullptr;
    cursor = 0;
}

void DMPState_EquipmentSelect::SetUp(const Context& c) {
    if (!firstRun) return;
    firstRun = 0;
    GameStateData* data = DmsData(c);
    const int players = DmpPlayerCount(data);
    const GameStateRecord* r = data ? &data->Current() : nullptr;
    // Quarter-screen pages have less room, so from three players on they use another label and
    // show values alone.
    option = GMOption::ListInt(players < 3 ? PrimaryWeaponText : PRText, MultiplayerWeaponStrings, &weapon, 0, 3);
    screen.valuesOnly = players < 3 ? 0 : 1;
    const ENTITYVEXAPlayer* player = DmpPlayer(r ? r->playerId : -1);
    const int held = player ? player->Inventory.GetWeapon(0).GetProfile() : -1;
    weapon = FindCurrentWeaponInList(MultiplayerWeaponList, 3, held);
    secondary = 0;
    screen.ownFade = 1;
    screen.ownFadeLevel = 0.0f;
    const int index = r ? r->playerIndex : 0;
    // Below three players the pages are stacked in halves. Otherwise odd indices go right and
    // indices from 2 go down, so index 3 lands at 344, 288.
    if (players < 3) {
        screen.x = 100.0f;
        screen.width = 440.0f;
        screen.valueOffset = 190.0f;
        screen.y = index == 1 ? 288.0f : 96.0f;
    } else {
        screen.width = 248.0f;
        screen.valueOffset = 50.0f;
        screen.x = index == 1 || index == 3 ? 344.0f : 48.0f;
        screen.y = index >= 2 ? 288.0f : 96.0f;
    }
    FlowTrace("player %d: equipment page, weapon %d (held profile %d)", index, weapon, held);
}

const char* DMPState_EquipmentSelect::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    SetUp(c);
    screen.selected = cursor;
    screen.shortInstructions = 1;
    screen.noBottomLine = 1;
    GameStateRecord& r = data->Current();
    // The HUD is hidden anew each frame while the page runs, and comes back in the same step that
    // leaves the state.
    r.showHUD = 0;
    if (pending) {
        if (screen.ownFadeLevel <= 0.0f) {
            r.showHUD = 1;
            return pending;
        }
        return nullptr;
    }
    // Another paused state owns the screen, so input is ignored; when the flow machine itself is
    // choosing equipment the page carries on.
    if (DmsWorldPaused() && !DmpFlowIn(data, SS_EQUIPMENT_SELECT)) return nullptr;
    const int p = r.playerIndex >= 0 && r.playerIndex < 4 ? r.playerIndex : 0;
    screen.ProcessInput(p);
    weapon = std::clamp(weapon, 0, 3);
    if (pGameInfo && pGameInfo->ActiveProfile[p]) {
        Save_Data* profile = pGameInfo->ActiveProfile[p];
        // Stored each frame before confirmation, so the profile follows the selection on the page.
        profile->SetU8(SaveOffset::Equipment, static_cast<std::uint8_t>(MultiplayerWeaponList[weapon]));
        const int* list = weapon == 3 ? SniperWeaponList : SecondaryWeaponList;
        profile->SetU8(SaveOffset::Equipment + 1, static_cast<std::uint8_t>(list[secondary]));
    }
    if (IGameInput::Instance()->IsPressed(p, 0)) {
        pending = r.returnState ? r.returnState : gs_apszStateStrings[SS_PLEASE_WAIT];
        IGlobalSound::Play("Select", 1.0f);
        FlowTrace("player %d: weapon %d chosen, then %s", p, MultiplayerWeaponList[weapon], pending);
    }
    return nullptr;
}

void DMPState_EquipmentSelect::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return;
    SetUp(c);
    screen.selected = cursor;
    screen.shortInstructions = 1;
    screen.noBottomLine = 1;
    if (DmsWorldPaused() && !DmpFlowIn(data, SS_EQUIPMENT_SELECT)) return;
    if (!g_pGameMenuRenderer) return;
    const GameStateRecord& r = data->Current();
    const int players = DmpPlayerCount(data);
    const int index = r.playerIndex;
    // The dark backdrop is drawn over running play, not while the world is paused.
    if (!DmsWorldPaused() && r.thirdFlag) {
        const float level = screen.ownFadeLevel;
        // Eases the backdrop with a quarter sine up to alpha 192: level 0.5 gives 135, well over
        // half. The colour bits stay 0, so it is black.
        const auto alpha = static_cast<std::uint32_t>(std::sin(level * 3.14159265f / 2.0f) * 192.0f);
        const std::uint32_t colour = alpha << 24;
        float x0, y0, x1, y1;
        if (players < 3) {
            x0 = 0.0f;
            x1 = 640.0f;
            y0 = index == 1 ? 240.0f : 0.0f;
            y1 = y0 + 240.0f;
        } else {
            x0 = index == 1 || index == 3 ? 320.0f : 0.0f;
            y0 = index >= 2 ? 240.0f : 0.0f;
            x1 = x0 + 320.0f;
            y1 = y0 + 240.0f;
        }
        // The corners go top left, top right, bottom left, bottom right, not around the edge.
        g_pGameMenuRenderer->DrawFlatRect(x0, y0, x1, y0, x0, y1, x1, y1, colour);
    }
    if (!pending) {
        g_pGameMenuRenderer->AddOptionsScreen(&screen, c.frameTime);
        // A negative index would turn into a large number in the unsigned cast, so it is replaced
        // by 0.
        g_pGameMenuRenderer->PrintPerPlayerInstructions(kDmpEquipmentInstruction, 1,
                                                         static_cast<unsigned char>(index < 0 ? 0 : index),
                                                         static_cast<unsigned char>(players));
    } else {
        g_pGameMenuRenderer->AddOptionsScreen(&screen, -c.frameTime);
    }
}

// ---------------------------------------------------------------- the respawn wait

float DMPState_WaitRespawn::Wait(int playerId, bool* suicide) {
    float wait = DmpFloat(kDmpRespawnWait);
    bool self = false;
    // A player killed by themselves, or by nobody (-1), waits longer. With a wait of 5 s and a
    // further 3 s, such a death costs 8 s.
    if (playerId != -1)
        if (const ENTITYVEXAPlayer* p = DmpPlayer(playerId)) self = p->KillerID == p->id || p->KillerID == -1;
    if (self) wait += DmpFloat(kDmpSuicideWait);
    if (suicide) *suicide = self;
    return wait;
}

void DMPState_WaitRespawn::Enter() {
    countdownShown = 0;
    firstFrame = 1;
    elapsed = 0.0f;
}

const char* DMPState_WaitRespawn::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    GameStateRecord& r = data->Current();
    r.showMessages = 1;
    bool suicide = false;
    // Worked out anew each frame, as it is in Render, so the countdown shown and the moment of
    // respawn follow the same rule.
    const float wait = Wait(r.playerId, &suicide);
    // Returning before the addition keeps paused time out of the wait.
    if (DmsWorldPaused()) return nullptr;
    elapsed += c.frameTime;
    if (wait < elapsed) {
        int id = r.playerId;
        // The event gets the address of a local, which is valid just for the length of the call.
        if (data->game) data->game->NotifyGameEvent(GE_PLAYER_RESPAWN, &id);
        countdownShown = 0;
        return gs_apszStateStrings[SS_NORMAL_PLAY];
    }
    countdownShown = 1;
    // The message is sent once per wait, on the first frame that is not paused.
    if (firstFrame) {
        firstFrame = 0;
        FlowTrace("player %d: respawn wait %.1f s%s", r.playerIndex, static_cast<double>(wait),
                  suicide ? " (suicide)" : "");
        // Asks the game for a text buffer for this player: text stays null when none is handed
        // out, and then no message is written.
        GameHudMessage m{r.playerIndex, 0xffffffffu, nullptr};
        if (data->game) data->game->NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m);
        if (m.text) {
            char16_t line[1024] = {};
            char16_t* end = AddStringToBuffer(line, suicide ? RespawnWaitSuicideText : RespawnWaitText);
            // Leaves room in the game's buffer for the terminator written below, cutting a longer
            // line short.
            const long n = std::min<long>(end - line, GameMessageBuffer::kChars - 1);
            std::copy(line, line + n, m.text);
            m.text[n] = 0;
        }
    }
    return nullptr;
}

void DMPState_WaitRespawn::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    // countdownShown is off until Run has counted a frame and again once the respawn is asked for,
    // so no stale time appears.
    if (!data || !countdownShown || !pUniCode) return;
    const GameStateRecord& r = data->Current();
    Quad_Z = 0.0f;
    pUniCode->SetColours(kDmpHighlight);
    int m, t, u, tenths;
    BreakUpTime(Wait(r.playerId, nullptr) - elapsed, m, t, u, tenths);
    char text[32];
    // The tenths are left out here: 5.6 s remaining reads "0 : 05".
    std::snprintf(text, sizeof text, "%d : %d%d", m, t, u);
    const int index = r.playerIndex;
    float x, y;
    if (DmpPlayerCount(data) < 3) {
        x = 320.0f;
        y = index == 1 ? 408.0f : 168.0f;
    } else {
        x = index == 1 || index == 3 ? 480.0f : 184.0f;
        y = index >= 2 ? 408.0f : 168.0f;
    }
    pUniCode->Print(text, x, y, 10, 1.25f);
}

// ---------------------------------------------------------------- the score overlay

void ScoresState_DeathMatch::Enter() {
    // The same colours as in the table but with alpha 0, so the overlay starts transparent.
    colours[0] = 0x00b2f3fdu;
    colours[1] = 0x005394c0u;
    colours[2] = 0x00000000u;
    fade = 0.0f;
}

const char* ScoresState_DeathMatch::Run(const Context& c) {
    // Fades in over one second. The cap keeps alpha within its byte, which would otherwise
    // overflow when shifted; fade 0.5 gives 127, or 0x7f in the top byte.
    fade = std::min(fade + c.frameTime, 1.0f);
    const std::uint32_t alpha = static_cast<std::uint32_t>(fade * 255.0f) << 24;
    colours[0] = alpha | 0xb2f3fdu;
    colours[1] = alpha | 0x5394c0u;
    colours[2] = alpha;
    return nullptr;
}

bool ScoresState_DeathMatch::SlotValue(int type, int slot, int& value) {
    value = 0;
    if (!pGameInfo || slot < 0 || slot > 3) return false;
    const GameInfo& gi = *pGameInfo;
    switch (type) {
    case 4: value = DmpByte(kDmpLives) - gi.MatchDeaths[slot]; return true;
    case 5:
    // Types 5 and 6 are won by holding time, so they have no number per player and show just a
    // clock.
    case 6: return false;
    case 7: value = gi.TeamScore[gi.PlayerTeam[slot] & 3]; return true;
    default:
        // In team play, players of one team show the same team score.
        value = gi.TeamPlay ? gi.TeamScore[gi.PlayerTeam[slot] & 3] : gi.MatchKills[slot] - gi.MatchSuicides[slot];
        return true;
    }
}

bool ScoresState_DeathMatch::ClockSeconds(int type, const GameStateData& data, float& seconds) {
    seconds = 0.0f;
    const GameInfo* gi = pGameInfo;
    switch (type) {
    case 3: seconds = DmpFloat(kDmpTimeLimit) - data.clock; return true;
    case 7: seconds = DmpFloat(kDmpFlagsLimit) - data.clock; return true;
    case 5: {
        const int h = data.objectiveHolder;
        // With nobody holding the objective the time stays 0, but the function still returns true,
        // so the clock remains on screen.
        if (h >= 0 && h < 4 && gi) seconds = DmpFloat(kDmpBabyTarget) - gi->MatchHoldTime[h];
        return true;
    }
    case 6: {
        // In team play this holder indexes the team hold times, otherwise the players' own.
        const int h = data.hillHolder;
        if (h >= 0 && h < 4 && gi)
            seconds = DmpFloat(kDmpHillTarget) - (gi->TeamPlay ? gi->TeamHoldTime[h] : gi->MatchHoldTime[h]);
        return true;
    }
    default: return false;
    }
}

void ScoresState_DeathMatch::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data || !pUniCode) return;
    const int type = pGameInfo ? pGameInfo->GameType : 2;
    Quad_Z = 0.0f;
    pUniCode->SetColours(colours[0], colours[1], colours[2]);
    pUniCode->SetFont(2);
    const int players = DmpPlayerCount(data);
    // Types 3 and 7 show both numbers and a clock. At 265 and 375 the numbers stand clear of the
    // clock's box, which spans 280 to 360.
    const bool wideSpread = type == 3 || type == 7;
    char text[32];
    bool printed = false;
    for (int i = 0; i < players && i < 4; ++i) {
        int value;
        if (!SlotValue(type, i, value)) continue;
        printed = true;
        float x, y;
        // Two players sit above and below the split at 240; more are arranged by quarter, odd
        // slots on the right and slots from 2 below.
        if (players == 2) {
            x = wideSpread ? (i == 0 ? 265.0f : 375.0f) : 320.0f;
            y = i == 0 ? 213.0f : 245.0f;
        } else {
            x = wideSpread ? (i % 2 ? 375.0f : 265.0f) : (i % 2 ? 340.0f : 300.0f);
            y = i >= 2 ? 245.0f : 213.0f;
        }
        std::snprintf(text, sizeof text, "%d", value);
        pUniCode->Print(text, x, y, 10, 1.25f);
    }
    if (printed || (type != 5 && type != 6)) pUniCode->SetFont(0);
    float seconds;
    // Types without a clock, such as 2 and 4, end here.
    if (!ClockSeconds(type, *data, seconds)) return;
    if (g_pGameMenuRenderer)
        g_pGameMenuRenderer->DrawFlatRect(280.0f, 224.0f, 360.0f, 224.0f, 280.0f, 256.0f, 360.0f, 256.0f, 0xc0000000u);
    int m, t, u, tenths;
    BreakUpTime(seconds, m, t, u, tenths);
    // Pads minutes below ten to two digits: 74.5 s reads "01 : 14".
    std::snprintf(text, sizeof text, m < 10 ? "0%d : %d%d" : "%d : %d%d", m, t, u);
    pUniCode->Print(text, 320.0f, 230.0f, 10, 1.25f);
}

// ---------------------------------------------------------------- makers

IState* IStateCreator::Create_DMPState_NormalPlay() { return new DMPState_NormalPlay; }
IState* IStateCreator::Create_DMPState_Scores() { return new DMPState_Scores; }
IState* IStateCreator::Create_DMPState_EquipmentSelect() { return new DMPState_EquipmentSelect; }
IState* IStateCreator::Create_DMPState_WaitRespawn() { return new DMPState_WaitRespawn; }
IState* IStateCreator::Create_ScoresState_DeathMatch() { return new ScoresState_DeathMatch; }
IState* IStateCreator::Create_ScoresState_Blank() { return new ScoresState_Blank; }
