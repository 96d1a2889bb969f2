/*
 * Runs the options menu and the two pages behind it, one for the controller and one for sound and
 * picture. The menu and the pages read input in Run and draw in Render; leaving is a hand-over in
 * which Run stores the next state in pending, Render plays the page out with negative time, and
 * Run returns the state once the renderer reports it faded out. The pages edit the player's
 * profile in place through pointers held by their option lines. They rely on a global copy of the
 * profile, taken on the first frame, for undoing the edits.
 */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/flow/GameStates/StateHelpers.h"
#include "world/GlobalSound.h"
#include "world/World.h"
#include "world/WorldAudio.h"
#include "world/WorldManagers.h"

// The menu's two entries in cursor order. The same two ids serve as the titles of the pages they
// open.
const std::uint32_t OptionsText[2] = {0x255da233u, 0x73207f63u};
const std::uint32_t Controls[2] = {0x3a8876aau, 0xfc85be4fu};
const std::uint32_t OffOn[2] = {0xc635eee6u, 0x67136c61u};
// Indexed by the stored byte, 0 to 2. The first id is also the first of OffOn.
const std::uint32_t TargetAidStrings[3] = {0xc635eee6u, 0xc635e614u, 0xc635e104u};

// One copy shared by both pages, overwritten whenever a page starts with a profile. It only makes
// sense for the page and player that took it.
Save_Data SaveBackup;

namespace {

// Slots outside 0 to 3, such as the -1 of a cleared record, fall back to player 0.
int MenuPlayer(const IState::Context& c) {
    GameStateData* data = DmsData(c);
    const int p = data ? data->Current().playerIndex : 0;
    return p >= 0 && p < 4 ? p : 0;
}

// The mask keeps the index inside the four profiles. The result may be null, and the callers check
// for it.
Save_Data* ProfileOf(int player) {
    return pGameInfo ? pGameInfo->ActiveProfile[player & 3] : nullptr;
}

void OptSound(const char* name) {
    IGlobalSound::Play(name, 1.0f);
}

} // namespace

// ---------------------------------------------------------------- the options menu

State_Options::State_Options() {
    std::copy(kDeveloperSequence, kDeveloperSequence + 8, sequence);
}

// The cursor is kept, so coming back from a page shows the entry that opened it.
void State_Options::Enter() {
    screen.count = 2;
    screen.title = 0xb98c6dacu;
    screen.selected = cursor;
    screen.subtitle = nullptr;
    pending = nullptr;
    DmsPauseWorld();
}

// Leaving for the pause menu is the one exit that puts the cursor back on the first entry.
void State_Options::Exit() {
    if (pending && std::strcmp(pending, gs_apszStateStrings[SS_PAUSE]) == 0) cursor = 0;
}

const char* State_Options::Run(const Context& c) {
    // The developer sequence: player 0's newly pressed controls in order.
    if (progress < 8 && theWorld && theWorld->WORLDControlRead(0, sequence[progress], CONTROLMODE_PRESSED) != 0.0f)
        ++progress;
    if (progress >= 8) {
        progress = 0;
        g_EnableCheats = true;
        FlowTrace("developer sequence entered: g_EnableCheats 1");
    }
    // The hand-over ends here. Without a renderer nothing can fade, so the state changes at once.
    // Input is ignored while a change is pending.
    if (pending) {
        if (!g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false)) return pending;
        return nullptr;
    }
    const int p = MenuPlayer(c);
    IGameInput* input = IGameInput::Instance();
    if (input->IsPressed(p, 4)) {
        // This cursor stops at both ends, unlike the one on the pages, though the sound plays
        // either way.
        if (cursor > 0) --cursor;
        OptSound("Scroll");
    }
    if (input->IsPressed(p, 5)) {
        if (cursor < 1) ++cursor;
        OptSound("Scroll");
    }
    if (input->IsPressed(p, 1)) {
        pending = gs_apszStateStrings[SS_PAUSE];
        OptSound("Back");
    } else if (input->IsPressed(p, 0)) {
        OptSound("Select");
        pending = gs_apszStateStrings[cursor == 0 ? SS_CONTROLLER_OPTIONS : SS_AUDIO_VIDEO_OPTIONS];
    }
    if (pending) FlowTrace("options: %s (player %d)", pending, p);
    return nullptr;
}

// While leaving, only the menu fades; the background fade is not run back, so the veil stays up
// for the menu that follows.
void State_Options::Render(const Context& c) {
    screen.entries = OptionsText;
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

// ---------------------------------------------------------------- the option pages

State_OptionPage::State_OptionPage(bool controller, int count) : controller(controller), lineCount(count) {
    screen.title = controller ? 0x255da233u : 0x73207f63u;
    screen.count = count;
    screen.lines = lines;
}

// The lines are not built here but on the first EveryFrame, which has the context needed to find
// the player.
void State_OptionPage::Enter() {
    firstFrame = 1;
    screen.title = controller ? 0x255da233u : 0x73207f63u;
    screen.count = lineCount;
    pending = nullptr;
    cursor = 0;
    // A stored volume is a byte and never -1, so the first Apply sends all three.
    std::fill(std::begin(sentVolumes), std::end(sentVolumes), -1);
    DmsPauseWorld();
}

// Called by both Run and Render, so whichever comes first builds the lines before they are used.
// The part after the firstFrame check runs once per visit.
void State_OptionPage::EveryFrame(const Context& c) {
    screen.selected = cursor;
    screen.shortInstructions = 0;
    screen.instructionsWithCancel = 0;
    screen.noBottomLine = 0;
    if (!firstFrame) return;
    firstFrame = 0;
    const int p = MenuPlayer(c);
    Save_Data* profile = ProfileOf(p);
    if (!profile) {
        // No profile to edit: an empty page.
        screen.count = 0;
        return;
    }
    // Must come before any input is processed, because the lines below write straight into the
    // profile.
    SaveBackup = *profile;
    // Both helpers return pointers into the live profile at a byte offset. The profile has to stay
    // where it is for as long as the page is shown.
    auto u8 = [&](int at) { return profile->Bytes() + at; };
    auto f32 = [&](int at) { return reinterpret_cast<float*>(profile->Bytes() + at); };
    if (controller) {
        // Ten lines, in the order the cursor walks them; lineCount has to agree with the number
        // built here.
        lines[0] = GMOption::OnOff(0xfd921861u, Controls, u8(50));
        lines[1] = GMOption::OnOff(0xacd09f1eu, OffOn, u8(36));
        lines[2] = GMOption::OnOff(0xa382b6bau, OffOn, u8(37));
        lines[3] = GMOption::SliderFloat(0x63c3b709u, f32(40), 0.0f, 10.0f, 1.0f);
        lines[4] = GMOption::SliderFloat(0x3fd79efbu, f32(44), 0.0f, 10.0f, 1.0f);
        lines[5] = GMOption::OnOff(0x4d264a92u, OffOn, u8(49));
        lines[6] = GMOption::OnOff(0xe853dc1eu, OffOn, u8(48));
        lines[7] = GMOption::ListByte(0xbec06c2cu, TargetAidStrings, u8(52), 0, 2);
        lines[8] = GMOption::ListByte(0x1f4baf73u, TargetAidStrings, u8(51), 0, 2);
        lines[9] = GMOption::ListByte(0x6392ef35u, OffOn, u8(54), 0, 1);
    } else {
        // Volumes are kept as whole steps from 0 to 10 and scaled in Apply.
        lines[0] = GMOption::SliderByte(0x78449c16u, u8(174), 0, 10, 1);
        lines[1] = GMOption::SliderByte(0x66018f43u, u8(175), 0, 10, 1);
        lines[2] = GMOption::SliderByte(0xefbb1bc5u, u8(176), 0, 10, 1);
        lines[3] = GMOption::ListByte(0xaf9e60d1u, OffOn, u8(178), 0, 1);
    }
    for (int i = 0; i < lineCount; ++i) lines[i].reversed = 0;
    screen.count = lineCount;
    screen.lines = lines;
}

// Runs every frame after the input, so an edit is felt while the page is still open, before it is
// accepted.
void State_OptionPage::Apply(int p) {
    if (!theWorld) return;
    if (controller) {
        if (const Save_Data* profile = ProfileOf(p)) {
            if (IShakeManager* shake = theWorld->GetShakeManager())
                shake->SetShakerActive(p, profile->U8(SaveOffset::ControllerOption48) != 0);
            theWorld->UpdateControllerButtonMappingFromGameInfo(p);
        }
    } else if (IWorldAudio* audio = theWorld->GetWorldAudio()) {
        // Player 0's volumes, whoever edits the page: all three on the
        // page's first frame, then each one when its setting changes (a
        // step, or the undo). Sending an unchanged volume again changes
        // nothing that is heard.
        if (const Save_Data* profile = ProfileOf(0)) {
            // The names and the settings below share one order, and sentVolumes uses the same
            // index.
            static constexpr const char* kGroups[3] = {"Music", "Speaker", "Game3D"};
            const int settings[3] = {profile->U8(SaveOffset::MusicVolume), profile->U8(SaveOffset::SpeakerVolume),
                                     profile->U8(SaveOffset::GameVolume)};
            for (int k = 0; k < 3; ++k) {
                if (settings[k] == sentVolumes[k]) continue;
                // A setting of 7 is sent as 0.7.
                audio->SetVolume(kGroups[k], static_cast<float>(settings[k]) * 0.1f);
                sentVolumes[k] = settings[k];
            }
        }
    }
}

const char* State_OptionPage::Run(const Context& c) {
    EveryFrame(c);
    if (pending) {
        if (!g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false)) return pending;
        return nullptr;
    }
    const int p = MenuPlayer(c);
    // A page without a profile has no lines, so the input must not reach them.
    if (screen.count > 0) screen.ProcessInput(p);
    Apply(p);
    IGameInput* input = IGameInput::Instance();
    const int last = lineCount - 1;
    if (input->IsPressed(p, 4)) {
        // The cursor wraps here: up from the first line goes to the last.
        cursor = cursor > 0 ? cursor - 1 : last;
        OptSound("Scroll");
    }
    if (input->IsPressed(p, 5)) {
        cursor = cursor < last ? cursor + 1 : 0;
        OptSound("Scroll");
    }
    screen.selected = cursor;
    // Leaving keeps the edits, since they are already in the profile; nothing has to be copied.
    if (input->IsPressed(p, 1)) {
        pending = gs_apszStateStrings[SS_OPTIONS];
        OptSound("Select");
        FlowTrace("%s page accepted by player %d", controller ? "controller" : "audio/video", p);
    } else if (input->IsPressed(p, 2)) {
        if (Save_Data* profile = ProfileOf(p)) *profile = SaveBackup;
        if (controller) Apply(p);
        OptSound("Back");
        FlowTrace("%s page cancelled by player %d", controller ? "controller" : "audio/video", p);
    }
    return nullptr;
}

// Building the lines first matters when Render comes before Run on the first frame, as the
// renderer reads screen.lines.
void State_OptionPage::Render(const Context& c) {
    EveryFrame(c);
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddOptionsScreen(&screen, c.frameTime);
    } else {
        g_pGameMenuRenderer->AddOptionsScreen(&screen, -c.frameTime);
    }
}
