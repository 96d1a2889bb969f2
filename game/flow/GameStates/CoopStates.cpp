/*
 * Runs the co-op pause menu, the continue menu and each player's equipment page. All three work
 * alike: Run reads input and stores the next state's name in pending, Render then plays the page's
 * fade backwards, and Run returns pending once the page is gone. A restart without a sub-section
 * record goes through the equipment page first, with the state to enter afterwards left in the
 * flow record's returnState. Quitting empties both restart records in profile 0.
 */
#include "game/flow/GameStates/CoopStates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/DeathMatchStates.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/player/Player.h"
#include "hud/UniCode.h"
#include "world/GlobalSound.h"
#include "world/World.h"
#include "world/WorldAudio.h"

// The order is the cursor's meaning in COState_Pause: entry 1 restarts and entry 3 quits. The same
// two ids make up COContinueText, and the fifth entry stays hidden while count is 4.
const std::uint32_t COPauseText[5] = {0x417c6717u, 0x20262609u, 0xb98c6dacu, 0x19027abbu, 0xaafc9c54u};
const std::uint32_t COContinueText[2] = {0x20262609u, 0x19027abbu};

namespace {

Save_Data* CosProfile0() {
    return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
}

// The sub-section restart record's point, -1 without a profile.
int CosRecordB() {
    const Save_Data* profile = CosProfile0();
    return profile ? profile->Restart[1].RestartPoint() : -1;
}

// Quitting: back to the mission selection, both restart records emptied so
// the next attempt starts from the mission's beginning.
const char* CosQuit() {
    if (pGameInfo) pGameInfo->ReturnState = 4;
    if (Save_Data* profile = CosProfile0()) {
        profile->Restart[0].SetRestartPoint(-1);
        profile->Restart[1].SetRestartPoint(-1);
    }
    return gs_apszStateStrings[SS_DO_QUIT];
}

// Null also when the entity with this id is not a player, so callers need just one check.
ENTITYVEXAPlayer* CosPlayer(int id) {
    if (!theWorld || id == -1) return nullptr;
    return dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(id));
}

} // namespace

// ---------------------------------------------------------------- pause

void COState_Pause::Enter() {
    // Must come before count is copied to the screen, or the fifth entry would be missing on this
    // opening.
    if (g_EnableCheats) count = 5;
    screen.instructionChoice = 1;
    screen.count = count;
    screen.selected = cursor;
    screen.title = CoopPauseTitle;
    screen.subtitle = nullptr;
    phase = 0;
    pending = nullptr;
    DmsPauseWorld();
}

void COState_Pause::Exit() {
    // Going back to play makes the next pause open on the first entry. Leaving for the options or
    // the equipment page keeps the cursor, so the menu comes back where it was.
    if (DmsIs(pending, SS_NORMAL_PLAY) || DmsIs(pending, SS_DEBUG)) cursor = 0;
}

const char* COState_Pause::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    if (pending) {
        // Has to name the same two states as Render does. For these Render leaves the background
        // fade alone, so the wait asks about the page without the background; for the others both
        // are run backwards.
        const bool menuOnly = DmsIs(pending, SS_OPTIONS) || DmsIs(pending, SS_EQUIPMENT_SELECT);
        if (!g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(!menuOnly)) return pending;
        return nullptr;
    }
    IStateMachine* confirm = data->machines[GameStateData::kConfirm];
    if (phase == 1) {
        if (DmsMachineIn(confirm, SS_YND_YES)) {
            // Putting the question's machine back to inactive consumes the answer, so it is not
            // read again on the next frame.
            confirm->SetState(gs_apszStateStrings[SS_YND_INACTIVE]);
            // The cursor has not moved since the question opened, so it still tells which entry is
            // being confirmed.
            if (cursor == 1) {
                if (CosRecordB() == -1) {
                    // With no sub-section to return to, the level starts over and weapons are
                    // chosen first; returnState then carries the restart past the equipment page.
                    data->records[GameStateData::kFlow].returnState = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                    pending = gs_apszStateStrings[SS_EQUIPMENT_SELECT];
                } else {
                    pending = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                }
            } else if (cursor == 3) {
                pending = CosQuit();
            }
            FlowTrace("co-op pause: confirmed, %s", pending ? pending : "(nothing)");
        } else if (DmsMachineIn(confirm, SS_YND_NO)) {
            confirm->SetState(gs_apszStateStrings[SS_YND_INACTIVE]);
            // Gives input back to the menu, with the cursor still on the refused entry.
            phase = 0;
        }
        return nullptr;
    }
    // A name returned here is not entered at once: it waits in pending while Render fades the menu
    // out.
    pending = RunMultiplayerPauseInput(data, confirm, cursor, count, phase, LoseYourProgressText, QuitWithoutSavingText, "co-op pause");
    return nullptr;
}

void COState_Pause::ContinuesLine(char16_t* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    int n = 0;
    // Both copy loops stop at size - 1 and share n, so the terminator fits even when the text is
    // cut. A text that cannot be found leaves just the number, " 3" for three continues.
    if (const char16_t* text = pUniCode ? pUniCode->PrintedString(CoopContinuesText) : nullptr)
        for (; text[n] && n < size - 1; ++n) out[n] = text[n];
    char count[16];
    std::snprintf(count, sizeof count, " %d", pGameInfo ? static_cast<int>(pGameInfo->ContinuesLeft) : 0);
    for (int i = 0; count[i] && n < size - 1; ++i) out[n++] = static_cast<char16_t>(count[i]);
    out[n] = 0;
}

void COState_Pause::Render(const Context& c) {
    screen.entries = COPauseText;
    screen.count = count;
    screen.instructionChoice = 1;
    screen.selected = cursor;
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddMenuScreen(&screen, c.frameTime);
    } else {
        if (!DmsIs(pending, SS_OPTIONS) && !DmsIs(pending, SS_EQUIPMENT_SELECT))
            g_pGameMenuRenderer->RunBackgroundFade(-c.frameTime);
        // A negative frame time runs the page's fade backwards, which is what Run waits for.
        g_pGameMenuRenderer->AddMenuScreen(&screen, -c.frameTime);
    }
    // The continues left, but in the timed mode (which has none).
    if (pGameInfo && pGameInfo->MissionMode == 1) return;
    // At the page's own fade level (0 with the page fully in), so the line
    // and a question asked over the menu show with it.
    g_pGameMenuRenderer->SetupForText(1.0f - g_pGameMenuRenderer->GetMenuFade());
    char16_t line[96];
    ContinuesLine(line, 96);
    if (pUniCode) pUniCode->Print(line, 320.0f, 370.0f, 0x12, 1.0f);
}

// ---------------------------------------------------------------- continue

void COState_Continue::Enter() {
    screen.instructionChoice = 0;
    screen.count = 2;
    screen.title = CoopContinueTitle;
    screen.subtitle = nullptr;
    pending = nullptr;
    // Unlike the pause menu, this one opens on restart each time.
    cursor = 0;
    screen.selected = 0;
    DmsPauseWorld();
}

const char* COState_Continue::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    // Asks about the page alone, since Render does not run the background back here.
    if (pending) return !g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false) ? pending : nullptr;
    IGameInput* input = IGameInput::Instance();
    // Any present player can steer the shared cursor. Slots are served in order and a selection
    // ends the loop, so when two players select in the same frame the lower slot decides.
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        if (!DmsPresent(data, p)) continue;
        // The cursor stops at either end; the sound plays all the same.
        if (input->IsPressed(p, 4)) {
            cursor = std::max(0, cursor - 1);
            IGlobalSound::Play("Scroll", 1.0f);
        }
        if (input->IsPressed(p, 5)) {
            cursor = std::min(1, cursor + 1);
            IGlobalSound::Play("Scroll", 1.0f);
        }
        if (input->IsPressed(p, 0)) {
            IGlobalSound::Play("Select", 1.0f);
            if (cursor == 0) {
                // A recorded sub-section restarts at once, without fade or equipment page.
                if (CosRecordB() != -1) {
                    FlowTrace("co-op continue: restart at the sub-section, by player %d", p);
                    return gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                }
                GameStateRecord& r = data->records[GameStateData::kFlow];
                // The flow record remembers who made the choice, along with the state to enter
                // after the equipment page.
                r.playerIndex = p;
                r.playerId = data->game ? data->game->GetPlayerID(p) : -1;
                r.returnState = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                pending = gs_apszStateStrings[SS_EQUIPMENT_SELECT];
            } else {
                // The restart records are emptied right here, before the fade; the pending check
                // above keeps this from running a second time.
                pending = CosQuit();
            }
            FlowTrace("co-op continue: %s chosen by player %d, %s", cursor == 0 ? "restart" : "quit", p, pending);
            break;
        }
    }
    return nullptr;
}

void COState_Continue::Render(const Context& c) {
    screen.entries = COContinueText;
    screen.selected = cursor;
    screen.instructionChoice = 1;
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddMenuScreen(&screen, c.frameTime);
    } else {
        g_pGameMenuRenderer->AddMenuScreen(&screen, -c.frameTime);
    }
}

// ---------------------------------------------------------------- a player's equipment

int COPState_EquipmentSelect::FindCurrentWeaponInList(const int* list, int last, int value) {
    return DMPState_EquipmentSelect::FindCurrentWeaponInList(list, last, value);
}

COPState_EquipmentSelect::COPState_EquipmentSelect() {
    screen.count = 2;
    // The screen refers to this object's own options array, which SetUp fills before the page is
    // drawn or read.
    screen.lines = options;
    screen.title = CoopEquipmentTitle;
}

void COPState_EquipmentSelect::Enter() {
    cursor = 0;
    // Enter gets no context, so the work that needs the player's record is left to SetUp.
    firstRun = 1;
    pending = nullptr;
}

// True for example while the pause menu is open over the page; then it neither draws nor takes
// input. When the flow machine itself is in its equipment state the world may be paused and the
// page still works.
bool COPState_EquipmentSelect::Aside(const GameStateData* data) {
    IStateMachine* flow = data ? data->machines[GameStateData::kFlow] : nullptr;
    return DmsWorldPaused() && !DmsMachineIn(flow, SS_EQUIPMENT_SELECT);
}

void COPState_EquipmentSelect::SetUp(const Context& c) {
    // Run and Render both call this, so whichever comes first after Enter prepares the page and
    // the other finds it done.
    if (!firstRun) return;
    firstRun = 0;
    GameStateData* data = DmsData(c);
    const GameStateRecord* r = data ? &data->Current() : nullptr;
    // weapon and grenade are list positions, not profile or type numbers. Their addresses are
    // handed over here, and the starting positions are filled in below.
    options[0] = GMOption::ListInt(PrimaryWeaponText, MultiplayerWeaponStrings, &weapon, 0, 3);
    options[1] = GMOption::ListInt(GrenadesText, GrenadeStrings, &grenade, 0, 3);
    const ENTITYVEXAPlayer* player = CosPlayer(r ? r->playerId : -1);
    const int held = player ? player->Inventory.GetWeapon(0).GetProfile() : -1;
    const int type = player ? player->Inventory.GetGrenades().GetType() : -1;
    // Held profile 2 sits at position 2 of {1, 4, 2, 3}, while profile 4 sits at position 1. No
    // player gives -1, which is not in the list and falls back to position 0.
    weapon = FindCurrentWeaponInList(MultiplayerWeaponList, 3, held);
    secondary = 0;
    grenade = FindCurrentWeaponInList(GrenadeList, 3, type);
    const int index = r ? r->playerIndex : 0;
    screen.count = 2;
    screen.lines = options;
    screen.title = CoopEquipmentTitle;
    screen.valueOffset = 190.0f;
    screen.ownFade = 1;
    // Starts the page invisible; Run later uses this same level to tell when the page has faded
    // out again.
    screen.ownFadeLevel = 0.0f;
    // The second player's page goes to the lower half of the screen.
    screen.y = index == 1 ? 288.0f : 96.0f;
    FlowTrace("co-op player %d: equipment page, weapon %d (held profile %d), grenades %d (held type %d)", index,
              weapon, held, grenade, type);
}

const char* COPState_EquipmentSelect::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    SetUp(c);
    screen.selected = cursor;
    screen.shortInstructions = 1;
    screen.noBottomLine = 1;
    GameStateRecord& r = data->Current();
    // Checked before any input, so a confirmed choice can no longer change during the fade.
    if (pending) return screen.ownFadeLevel <= 0.0f ? pending : nullptr;
    if (Aside(data)) return nullptr;
    const int p = r.playerIndex >= 0 && r.playerIndex < 4 ? r.playerIndex : 0;
    screen.ProcessInput(p);
    // Both values index four-entry lists below, so they are held to 0..3 after the input step.
    weapon = std::clamp(weapon, 0, 3);
    grenade = std::clamp(grenade, 0, 3);
    if (pGameInfo && pGameInfo->ActiveProfile[p]) {
        Save_Data* profile = pGameInfo->ActiveProfile[p];
        // Written on each frame that takes input, not just on confirmation, so the profile matches
        // what the page shows. Position 1 stores profile 4; the next two bytes take the secondary
        // weapon and the grenade type.
        profile->SetU8(SaveOffset::Equipment, static_cast<std::uint8_t>(MultiplayerWeaponList[weapon]));
        // The last position, profile 3, draws its secondary weapon from a list of its own.
        const int* list = weapon == 3 ? SniperWeaponList : SecondaryWeaponList;
        profile->SetU8(SaveOffset::Equipment + 1, static_cast<std::uint8_t>(list[secondary]));
        profile->SetU8(SaveOffset::Equipment + 2, static_cast<std::uint8_t>(GrenadeList[grenade]));
    }
    IGameInput* input = IGameInput::Instance();
    if (input->IsPressed(p, 4)) {
        // This cursor wraps around its two rows, unlike the continue menu's, which stops at the
        // ends.
        if (--cursor < 0) cursor = 1;
        IGlobalSound::Play("Scroll", 1.0f);
    }
    if (input->IsPressed(p, 5)) {
        if (++cursor >= 2) cursor = 0;
        IGlobalSound::Play("Scroll", 1.0f);
    }
    screen.selected = cursor;
    if (input->IsPressed(p, 0)) {
        IGlobalSound::Play("Select", 1.0f);
        // Whoever sent the player here may have left a state to go on to; without one the player
        // waits for the others.
        pending = r.returnState ? r.returnState : gs_apszStateStrings[SS_PLEASE_WAIT];
        FlowTrace("co-op player %d: weapon %d, grenades %d chosen, then %s", p, MultiplayerWeaponList[weapon],
                  GrenadeList[grenade], pending);
    }
    return nullptr;
}

void COPState_EquipmentSelect::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return;
    SetUp(c);
    screen.selected = cursor;
    screen.shortInstructions = 1;
    screen.noBottomLine = 1;
    if (Aside(data) || !g_pGameMenuRenderer) return;
    const GameStateRecord& r = data->Current();
    if (!pending) {
        g_pGameMenuRenderer->AddOptionsScreen(&screen, c.frameTime);
        // Without a game the page is laid out for a single player.
        const int players = data->game ? data->game->GetPlayerCount() : 1;
        g_pGameMenuRenderer->PrintPerPlayerInstructions(
            CoopEquipmentInstruction, 1, static_cast<unsigned char>(r.playerIndex < 0 ? 0 : r.playerIndex),
            static_cast<unsigned char>(players));
    } else {
        g_pGameMenuRenderer->AddOptionsScreen(&screen, -c.frameTime);
    }
}

// ---------------------------------------------------------------- makers

IState* IStateCreator::Create_COState_Continue() { return new COState_Continue; }
// Starts with four entries and the cursor on the first; Enter raises the count when cheats are on.
IState* IStateCreator::Create_COState_Pause() { return new COState_Pause(4, 0); }
IState* IStateCreator::Create_COPState_NormalPlay() { return new COPState_NormalPlay; }
IState* IStateCreator::Create_COPState_EquipmentSelect() { return new COPState_EquipmentSelect; }
