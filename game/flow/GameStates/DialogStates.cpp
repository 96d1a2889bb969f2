/*
 * Runs a yes/no question, and the hold in which multiplayer players pick equipment before the
 * level restarts. The states steer one another through the shared GameStateData: one writes a
 * machine's record, sets that machine's state, then polls its state name. An outcome is stored in
 * pending and returned by a later Run, so drawing can react in between: the dialog stops advancing
 * its fade, while the equipment wait runs its fade backwards. A player's waiting state never
 * leaves by itself; the equipment wait moves it on.
 */
#include "game/flow/GameStates/DialogStates.h"

#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Quads.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/GameStates/StateHelpers.h"
#include "hud/UniCode.h"
#include "world/GlobalSound.h"
#include "world/World.h"
#include "world/WorldAudio.h"

// ---------------------------------------------------------------- the dialog

const std::uint32_t State_YesNoDialog::NoYes[2] = {0x67136c07u, 0xc639579du};

// Resets the last question's outcome, because a pending left set would make the first Run answer
// the new question at once. The cursor starts on "no", so an immediate Select declines.
void State_YesNoDialog::Enter() {
    screen.count = 2;
    screen.subtitle = nullptr;
    pending = nullptr;
    cursor = 0;
    screen.selected = 0;
    DmsPauseWorld();
    if (Game* game = Game::Instance()) {
        const GameStateRecord& r = game->StateData().records[GameStateData::kConfirm];
        FlowTrace("question 0x%08X asked of player %d", static_cast<unsigned>(r.textId), r.playerIndex);
    }
}

const char* State_YesNoDialog::Run(const Context& c) {
    // Once an answer is stored, input is no longer read, so later presses cannot change it.
    if (pending) return pending;
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    const int player = data->Current().playerIndex;
    IGameInput* input = IGameInput::Instance();
    if (input->IsPressed(player, 4)) {
        // The cursor stops at the ends instead of wrapping, but the sound plays even when it
        // cannot move.
        if (cursor > 0) --cursor;
        IGlobalSound::Play("Scroll", 1.0f);
    }
    if (input->IsPressed(player, 5)) {
        if (cursor < 1) ++cursor;
        IGlobalSound::Play("Scroll", 1.0f);
    }
    // Select is tested before Back, so pressing both in one frame with the cursor at 1 answers
    // yes.
    if (input->IsPressed(player, 0)) {
        IGlobalSound::Play("Select", 1.0f);
        pending = gs_apszStateStrings[cursor ? SS_YND_YES : SS_YND_NO];
    } else if (input->IsPressed(player, 1)) {
        pending = gs_apszStateStrings[SS_YND_NO];
    }
    if (pending) FlowTrace("question 0x%08X answered by player %d: %s", static_cast<unsigned>(data->Current().textId),
                           player, pending);
    return nullptr;
}

void State_YesNoDialog::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    screen.entries = NoYes;
    screen.selected = cursor;
    screen.instructionChoice = 0;
    // Read from the record on each draw, so the asker must leave the text id in place while the
    // question is open.
    screen.title = data ? static_cast<std::uint32_t>(data->Current().textId) : 0u;
    if (!g_pGameMenuRenderer) return;
    if (!pending) g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
    g_pGameMenuRenderer->AddDialog(&screen, c.frameTime);
}

// ---------------------------------------------------------------- the equipment wait

void MPState_EquipmentWait::Enter() {
    // Must be cleared on entry: left at 1, Run would skip sending the players to the equipment
    // choice.
    started = 0;
    screen.hidden = 1;
    screen.shortInstructions = 1;
    screen.noBottomLine = 1;
    pending = nullptr;
}

const char* MPState_EquipmentWait::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data || !data->game) return nullptr;
    Game* game = data->game;
    data->Current().showHUD = 0;
    const int count = game->GetPlayerCount();
    if (pending) {
        // Repeats on every frame until the fade ends. Player p uses index p + 1, since index 0
        // belongs to the flow.
        for (int p = 0; p < count && p < Game::kPlayerSlots; ++p) {
            data->records[p + 1].thirdFlag = 1;
            if (IStateMachine* m = data->machines[p + 1]) m->SetState(gs_apszStateStrings[SS_NORMAL_PLAY]);
        }
        if (g_pGameMenuRenderer && g_pGameMenuRenderer->IsFadedOut(true)) {
            if (pGameInfo) pGameInfo->FirstEquipmentSelect = 0;
            FlowTrace("equipment chosen: FirstEquipmentSelect 0, %s", pending);
            return pending;
        }
        return nullptr;
    }
    if (!started) {
        for (int p = 0; p < Game::kPlayerSlots; ++p) {
            if (game->PlayerSlot(p).id == -1 || !data->machines[p + 1]) continue;
            // The poll below waits for this same state name, so the two must change together or
            // the wait would not end.
            data->records[p + 1].returnState = gs_apszStateStrings[SS_PLEASE_WAIT];
            data->machines[p + 1]->SetState(gs_apszStateStrings[SS_EQUIPMENT_SELECT]);
            data->records[p + 1].thirdFlag = 0;
        }
        started = 1;
        return nullptr;
    }
    // Empty slots don't hold up the wait: with players 0 and 1 present, both must be in the
    // waiting state before the restart is chosen.
    bool all = true;
    for (int p = 0; p < count && p < Game::kPlayerSlots; ++p) {
        if (game->PlayerSlot(p).id == -1 || !data->machines[p + 1]) continue;
        if (!DmsMachineIn(data->machines[p + 1], SS_PLEASE_WAIT)) all = false;
    }
    if (all) {
        pending = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
        FlowTrace("every player has chosen equipment");
    }
    return nullptr;
}

void MPState_EquipmentWait::Render(const Context& c) {
    if (!g_pGameMenuRenderer) return;
    // A negative step plays the fade in reverse once pending is set; Run holds the restart back
    // until IsFadedOut reports true.
    const float dt = pending ? -c.frameTime : c.frameTime;
    g_pGameMenuRenderer->RunBackgroundFade(dt);
    g_pGameMenuRenderer->AddOptionsScreen(&screen, dt);
}

// ---------------------------------------------------------------- the per-player waits

const char* MPPState_PleaseWait::Run(const Context& c) {
    if (GameStateData* data = DmsData(c)) {
        data->Current().showMessages = 1;
        data->Current().showHUD = 0;
    }
    return nullptr;
}

bool MPPState_PleaseWait::TextShown(const GameStateData& data) {
    return !DmsWorldPaused() || DmsMachineIn(data.machines[GameStateData::kFlow], SS_EQUIPMENT_SELECT);
}

void MPPState_PleaseWait::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data || !data->game) return;
    // A pause menu open over the equipment choice hides the text.
    if (!TextShown(*data)) return;
    Quad_Z = 0.0f;
    fe::SetColour(0, 0xffb2f3fdu);
    const int index = data->Current().playerIndex;
    float x = 320.0f, y = 120.0f;
    // One or two players share the centre column, one above the other. With three or more, index 2
    // lands at (184, 294) and index 3 at (456, 294).
    if (data->game->GetPlayerCount() < 3) {
        y = index == 1 ? 294.0f : 120.0f;
    } else {
        x = index == 1 || index == 3 ? 456.0f : 184.0f;
        y = index >= 2 ? 294.0f : 120.0f;
    }
    fe::Print(PleaseWaitText, x, y, 0x12, 1.0f);
}

// ---------------------------------------------------------------- makers

IState* IStateCreator::Create_State_YesNoDialog() { return new State_YesNoDialog; }
IState* IStateCreator::Create_State_YesNoDialog_Yes() { return new State_YesNoDialog_Yes; }
IState* IStateCreator::Create_State_YesNoDialog_No() { return new State_YesNoDialog_No; }
IState* IStateCreator::Create_State_YesNoDialog_Inactive() { return new State_YesNoDialog_Inactive; }
IState* IStateCreator::Create_MPState_EquipmentWait() { return new MPState_EquipmentWait; }
IState* IStateCreator::Create_MPPState_PleaseWait() { return new MPPState_PleaseWait; }
IState* IStateCreator::Create_MPPState_Blank() { return new MPPState_Blank; }
