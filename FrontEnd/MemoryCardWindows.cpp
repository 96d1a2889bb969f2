// The memory card's profile windows: per player, the dialogue of choosing,
// creating, naming and overwriting a profile, choosing the card to save on,
// formatting, loading and saving, the card problems, and in multiplayer
// joining, the character and controller options and waiting for the others.
#include <cstdio>
#include <cstring>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/GameInfo.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Runs the profile dialogue as one small state machine per player window, all sharing the same
// card data. InitMemoryCards picks the first state of a window; UpdateStateMachine then draws it
// and runs that state, while the On... handlers turn buttons into Trigger... calls that enter the
// next state. Step, timer, answer and cursors are arrays indexed by player. Window 0 also does the
// shared work (card scan, titles, the all-ready countdown), so the other windows depend on it
// being run. Formatting, loading and saving go through TimedOperation and end in
// ExitOrWaitForOtherPlayers, another trigger or the failure path. A return of 1 tells the caller
// that the screen is to be left.
const char Memory_Card::CharsThatCanBeUsedInName[2][kKeys] = {
    {2, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't',
     'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ',', '.', '-', 0, 1},
    {2, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
     'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ',', '.', '-', 0, 1}};
// Indexed by the key codes 0, 1 and 2 of CharsThatCanBeUsedInName: the space, delete and finish
// keys, which are drawn as texts instead of single characters.
const std::uint32_t Memory_Card::SpecialCharStrings[3] = {0xA86FC392u, 0xC635035Cu, 0xC635007Au};
// Labels of the detail rows in DrawProfileList, in order: name, finished missions, play time, date
// of the last save.
const std::uint32_t Memory_Card::CampaignProfileNameTable[4] = {0x1D4DF88Bu, 0x3B9942DEu, 0x8AB4E6D6u, 0x1B208EECu};
// Used when two windows are open. There is no fourth label, so DrawProfileList must not read
// labels[3] in that layout; its date row is skipped there.
const std::uint32_t Memory_Card::CooperativeProfileNameTable[3] = {0x1D4DF88Bu, 0x3B9942DEu, 0x8AB4E6D6u};
const std::uint32_t Memory_Card::PlayerNames[4] = {0x7DC1AB23u, 0x7DC1AB20u, 0x7DC1AB21u, 0x7DC1AB26u};
// The order is tied to OnSelect, which takes menu position 0 as ready, 1 as the character choice
// and anything else as the controller options.
const std::uint32_t Memory_Card::DeathMatchOptionNames[3] = {0xB17166DAu, 0x5C84007Cu, 0x80D9131Eu};
// Indexed by the low four bits of a profile's skin byte. The picture of entry n is SKINn+1.SHADER,
// so names and shaders must keep the same order.
const char* const Memory_Card::SkinNames[16] = {"Ranger",  "Sentry", "Warden", "Scout",  "Falcon", "Viper",
                                                "Hunter",  "Ghost",  "Raven",  "Cobra",  "Lynx",   "Badger",
                                                "Jackal",  "Wolf",   "Hawk",   "Bishop"};
// Rows {left, right, top, bottom, list origin y, message y}; layout 2 is not used.
const float Memory_Card::window[4][4][6] = {
    {{48, 592, 0, 410, 0, 150}},
    {{48, 312, 70, 410, 16, 125}, {328, 592, 70, 410, 16, 125}},
    {},
    {{48, 312, 52, 230, -72, 80},
     {328, 592, 52, 230, -72, 80},
     {48, 312, 230, 414, 100, 260},
     {328, 592, 230, 414, 100, 260}}};

namespace {

// Gates the scePrintf lines in these windows; they are printed only while the "frontend" trace is
// on.
bool WindowTrace() { return platform::TraceOn("frontend"); }

const char* WindowStateName(int s) {
    switch (s) {
    case Memory_Card::kJoinGame: return "join game";
    case Memory_Card::kSelectProfile: return "select profile";
    case Memory_Card::kSelectMemoryCard: return "select memory card";
    case Memory_Card::kPreScan: return "pre-scan";
    case Memory_Card::kPlayerNotInGame: return "not in game";
    case Memory_Card::kFormatMemoryCard: return "format";
    case Memory_Card::kNewProfile: return "new profile";
    case Memory_Card::kLoadProfile: return "load";
    case Memory_Card::kSaveProfile: return "save";
    case Memory_Card::kInitProfile: return "name entry";
    case Memory_Card::kContinueWithoutSaving: return "continue without saving";
    case Memory_Card::kDeathmatchOptions: return "multiplayer options";
    case Memory_Card::kPlayerCharacter: return "character";
    case Memory_Card::kControllerOptions: return "controller options";
    case Memory_Card::kWaitForOtherPlayersToJoin: return "ready";
    case Memory_Card::kWaitForOtherPlayer: return "wait for other player";
    case Memory_Card::kNoMemoryCard: return "no memory card";
    case Memory_Card::kMemoryCardCorrupt: return "card corrupt";
    case Memory_Card::kMemoryCardFull: return "card full";
    case Memory_Card::kMemoryCardMaxProfiles: return "card holds 8 profiles";
    case Memory_Card::kMemoryCardUnformatted: return "card unformatted";
    case Memory_Card::kWrongTypeOfMemoryCard: return "wrong type of card";
    default: return "none";
    }
}

// The current screen can be null, so the helpers below and the drawing code test it before use.
BaseScreenProcess* Host() { return BaseScreenProcess::mCurrentScreen; }

void HostExit() {
    if (BaseScreenProcess* s = Host()) s->ExitThisScreen();
}

// Applies the screen's fade to a colour; without a current screen the colour is returned
// unchanged.
std::uint32_t Faded(std::uint32_t c) {
    BaseScreenProcess* s = Host();
    return s ? s->ApplyFadeToColour(c) : c;
}

// 0 plays the select sound, 1 the back sound and any other value the scroll sound (callers pass
// 2).
void HostSound(int which) {
    BaseScreenProcess* s = Host();
    if (!s) return;
    if (which == 0) s->SelectSound();
    else if (which == 1) s->BackSound();
    else s->ScrollSound();
}

// Gives the index of the last window, not a count: 0 for one window, 1 for two, 3 for four. It
// also picks the row of the window table. Without game info it is 0, the single-window layout.
unsigned char LastWindow() { return pGameInfo ? pGameInfo->NumberOfFrontEndWindows() : 0; }

// The profile record a player's window works on (never null with a store).
Save_Data* Active(unsigned char player) {
    // Null comes back only without game info or for a player outside 0-3, before the array is
    // indexed.
    if (!pGameInfo || player >= 4) return nullptr;
    return pGameInfo->ActiveProfile[player];
}

// Moves a scroll value one step back towards 0.
void Settle(float& v, float stepSize) {
    // The result is clamped at 0, so a scroll ends on exactly 0.0f and never swings past it. The
    // input handlers compare with == 0.0f to see whether a list is at rest, and would stay locked
    // if a small remainder were left. Example: 0.1 with a step of 0.2 gives 0, not -0.1.
    if (v > 0.0f) v = v - stepSize < 0.0f ? 0.0f : v - stepSize;
    else if (v < 0.0f) v = v + stepSize > 0.0f ? 0.0f : v + stepSize;
}

// Part of a row moved per frame: a scroll that starts at 1.0 settles in about five frames, one
// that starts at 3.0 in about fifteen.
constexpr float kScrollStep = 0.2f;
// Centres between the margins, which UpdateStateMachine sets to the current window's left and
// right edges before it runs the state.
constexpr int kCentred = fe::kPrintCentre | fe::kPrintUseMargins;
// "SQUARE: FORMAT": what formats the unformatted card under the card
// choice's cursor.
constexpr std::uint32_t kFormatLine = 0x4D43F001u;

} // namespace

// ---- start and checks ----------------------------------------------------------------

void Memory_Card::EnterState(unsigned char player, std::uint8_t newState) {
    // Changes the state only. Step, timer, answer and card check must already have been reset by
    // InitChangeState, which is why the triggers call that first.
    if (player >= 4) return;
    state[player] = newState;
    if (WindowTrace()) scePrintf("frontend: window %d %s\n", player + 1, WindowStateName(newState));
}

// Resets the shared counters, scans the cards once and chooses the first state of the windows.
// There are four ways on: saving after a mission (ReturnState 1 or 3), the start-up scan in window
// 0, the profile list in all windows, or with four windows the list for window 0 and a join prompt
// for the rest.
void Memory_Card::InitMemoryCards(bool scan) {
    scanMode = scan ? 1 : 0;
    readyCount = 0;
    allReadyCounter = 0.0f;
    std::memset(seen, 0, sizeof seen);
    allSeen = 0;
    CheckMemoryCards();
    if (!pGameInfo) return;
    const unsigned char last = LastWindow();
    if (pGameInfo->ReturnState == 1 || pGameInfo->ReturnState == 3) {
        savingAfterMission = 1;
        for (unsigned char p = 0; p <= last && p < 4; ++p) {
            // Windows beyond the last joined player have no profile to save, so they are parked in
            // a state that takes no input.
            if (p > pGameInfo->HighestPlayerIndex) {
                TriggerPlayerNotinGame(p);
                continue;
            }
            // A profile held on no card (the one the main menu reset, or one
            // that went on without saving) is not saved over profile 0 of
            // card 1A: its window opens the profile list, to replace a
            // profile or make a new one on a chosen card.
            const Save_Data* played = Active(p);
            if (played->U8(SaveOffset::InUse) == 0 || played->U8(SaveOffset::NoSave) == 1) {
                if (WindowTrace())
                    scePrintf("frontend: window %d: the profile is held on no card: the profile list\n", p + 1);
                // TriggerSelectProfile looks at the state being left. Setting the list state first
                // makes it place the cursor afresh; from another state it would instead release
                // the record under the old cursor.
                state[p] = kSelectProfile;
                TriggerSelectProfile(p);
                continue;
            }
            // The save works on selectedCard, not on the record's own card byte, so the card has
            // to be copied over before the save state is entered.
            selectedCard[p] = played->U8(SaveOffset::CardCode);
            TriggerSaveProfile(p);
        }
        return;
    }
    savingAfterMission = 0;
    // Byte 1 of a directory record holds player + 1 of the window that has taken the profile, and
    // 0 when it is free. All claims are dropped when the dialogue starts.
    for (auto& record : directory) record[1] = 0;
    if (scan) {
        TriggerPreScan(0);
        return;
    }
    // With fewer than four windows the state of all four players is prepared, although only
    // windows up to LastWindow react to input.
    if (last < 3) {
        for (unsigned char p = 0; p < 4; ++p) {
            state[p] = kSelectProfile;
            TriggerSelectProfile(p);
        }
        return;
    }
    // With four windows player 1 is in from the start. The others see the join prompt, and
    // OnSelect raises HighestPlayerIndex as they come in.
    joined[0] = 1;
    state[0] = kSelectProfile;
    TriggerSelectProfile(0);
    for (unsigned char p = 1; p < 4; ++p) {
        joined[p] = 0;
        TriggerJoinGame(p);
    }
}

// Refreshes the card states, then moves each window that asked for a check (checkCard) to the
// message fitting its selected card. The message triggers for a damaged, full or wrong card set
// checkCard again, so a window that shows one goes on following the card: pulling it out changes
// the message to "no card". A card that turns usable does not close a message by itself; the
// player does that with a button.
void Memory_Card::CheckMemoryCards() {
    // The scan comes first because the switch below reads the CardInfo it updates.
    CheckWhichCardsArePluggedIn();
    for (unsigned char p = 0; p < 4; ++p) {
        if (!checkCard[p]) continue;
        const unsigned char card = selectedCard[p];
        // kNoCard (255) and other values out of range are skipped before they are used as an
        // index.
        if (card >= kCards) continue;
        switch (CardInfo[card].status) {
        case kUsable:
            // Eight profiles on the card are no obstacle after a mission, since the played profile
            // can go back into its own place.
            if (!savingAfterMission && SaveGameFull(card)) TriggerMemoryCardMaxProfiles(p);
            break;
        // Entering this state clears checkCard and does not set it again, so the message stays
        // until the player presses a button, even if a card is plugged in.
        case kNone: TriggerNoMemoryCard(p); break;
        case kCorrupt: TriggerMemoryCardCorrupt(p); break;
        case kFull: TriggerMemoryCardFull(p); break;
        case kUnformatted:
            // The trigger resets the answer and the step. Entered again on every check, it would
            // put the yes/no question back to NO each frame, and it would pull a window out of a
            // running format, during which the card still counts as unformatted.
            if (state[p] != kMemoryCardUnformatted && state[p] != kFormatMemoryCard) TriggerMemoryCardUnformatted(p, card);
            break;
        case kWrongType: TriggerWrongTypeOfMemoryCard(p); break;
        default: break;
        }
    }
}

// ---- the profile list --------------------------------------------------------------------

unsigned char Memory_Card::CalcWhichProfileWeAreLookingAt(int cursor, unsigned char player, bool clamp) const {
    // Turns a cursor position into a directory index. The last list entry is shared by all players
    // as "new profile" and gets the player number added, so each has an own edit record. Example:
    // with 4 entries, the last being 0x40, player 2's cursor 5 is clamped to 3 and gives 0x42.
    const int length = profileListLength;
    // Before the first scan the list is empty: the player's new-profile entry.
    if (length <= 0) return static_cast<unsigned char>(0x40 + (player & 3));
    // Pulls the cursor positions past the end, which stand for the players' own new-profile
    // entries, back to the last list entry. Without the clamp they would wrap round to the first
    // profiles.
    if (clamp && cursor >= length - 1) cursor = length - 1;
    cursor %= length;
    // The remainder of a negative number is negative in C++, so it is lifted back into the list:
    // -1 becomes the last entry.
    if (cursor < 0) cursor += length;
    int entry = profileList[cursor];
    if (cursor == length - 1) entry += player & 3;
    return static_cast<unsigned char>(entry);
}

// Moves the cursor through the valid positions of one player: 0 to length-2 for the profiles, and
// length-1+player for the new-profile entry. Example with 4 entries and player 2: the positions
// are 0, 1, 2 and 5. Down from 2 skips 3 and 4 and lands on 5, down from 5 wraps to 0, and up from
// 0 goes to 5.
void Memory_Card::UpdateCurrentMiniProfileCursor(signed char stepBy, unsigned char player) {
    if (player >= 4) return;
    const int length = profileListLength;
    if (length <= 0) {
        listCursor[player] = 0;
        return;
    }
    int c = listCursor[player] + stepBy;
    // Positions past the last entry belong to the other players' new profiles.
    for (int tries = 0; tries < 8; ++tries) {
        if (c < 0) c = length - 1 + player;
        else if (c >= length + player) c = 0;
        if (c >= length - 1 && c != length - 1 + player) {
            // Goes on in the direction of the move, so the gap is crossed both ways. It is at most
            // three positions wide, which the eight tries cover.
            c += stepBy >= 0 ? 1 : -1;
            continue;
        }
        break;
    }
    listCursor[player] = static_cast<std::int8_t>(c);
}

std::uint8_t* Memory_Card::RecordUnderCursor(unsigned char player) {
    // The largest index is 0x40 + 3 = 67, the last of the 68 records; the remainder keeps any
    // other list value inside the array.
    return directory[CalcWhichProfileWeAreLookingAt(listCursor[player & 3], player, true) % kDirectoryRecords];
}

// OnBack asks this so that one window cannot close the screen while another has already settled on
// its profile.
bool Memory_Card::AnyProfilesSelected() const {
    for (std::uint8_t d : done)
        if (d) return true;
    return false;
}

// Ends a window's profile choice. It marks the window done and its record as taken, then returns 1
// when the only window is finished. With two windows it goes to the wait state, which leaves the
// screen itself once both are there. With four it goes to the ready state after a mission and to
// the options menu otherwise.
int Memory_Card::ExitOrWaitForOtherPlayers(unsigned char last, unsigned char player) {
    if (player >= 4) return 0;
    done[player] = 1;
    // Player + 1 is stored because 0 means "not taken".
    RecordUnderCursor(player)[1] = static_cast<std::uint8_t>(player + 1);
    if (last == 0) return 1;
    if (last == 1) {
        TriggerWaitForOtherPlayer(player);
        return 0;
    }
    if (pGameInfo && (pGameInfo->ReturnState == 1 || pGameInfo->ReturnState == 3))
        TriggerWaitForOtherPlayersToJoin(player);
    else
        TriggerDeathmatchOptions(player);
    return 0;
}

// ---- triggers --------------------------------------------------------------------------

void Memory_Card::InitChangeState(unsigned char player) {
    // Common start of the triggers: back to step 0, no timer, answer NO and no card check.
    // Anything a new state needs of these has to be set after this call. The state itself is left
    // alone, so a trigger that gives up afterwards leaves the window where it was, but with these
    // values cleared.
    if (player >= 4) return;
    step[player] = 0;
    timer[player] = 0.0f;
    answer[player] = 0;
    checkCard[player] = 0;
    if (BaseScreenProcess* s = Host()) {
        s->mChoiceCount = 0;
        s->mGridWidth = 0.0f;
    }
}

void Memory_Card::ChangeState(unsigned char player, std::uint8_t newState, float seconds, bool checkCardAfter) {
    InitChangeState(player);
    // Timer and check are set after InitChangeState, which would wipe them. The value counts
    // frames, not seconds: TimedOperation takes 1 off per run.
    if (seconds != 0.0f) timer[player & 3] = seconds;
    if (checkCardAfter) checkCard[player & 3] = 1;
    EnterState(player, newState);
}

void Memory_Card::TriggerJoinGame(unsigned char player) {
    ChangeState(player, kJoinGame);
}

void Memory_Card::TriggerSelectProfile(unsigned char player) {
    if (player >= 4) return;
    // Read before anything changes, because the way the list opens depends on where the window
    // came from.
    const std::uint8_t was = state[player];
    InitChangeState(player);
    if (was == kJoinGame || was == kSelectProfile) {
        const int length = profileListLength;
        // Spreads the starting cursors so that the windows begin on different entries. With 3
        // entries (two profiles and the new one), players 0 and 1 start on positions 0 and 1,
        // player 2 on its own new-profile position 2 + 2 = 4 and player 3 on 5.
        listCursor[player] = static_cast<std::int8_t>(player < length - 1 ? player : length - 1 + player);
        listStill = 0;
        // Opens the list three rows off its place, from where RunWindow lets it slide in.
        // OnSelect, OnUp and OnDown ignore input until it has come to rest.
        listScroll[player] = 3.0f;
    } else {
        std::uint8_t* record = RecordUnderCursor(player);
        // Coming back from a later state gives up the profile this window had taken, so that the
        // others can choose it. A claim by another player is left in place.
        if (record[1] == player + 1) record[1] = 0;
        listScroll[player] = 0.0f;
        listStill = 1;
    }
    done[player] = 0;
    // The four small windows open without the slide.
    if (LastWindow() == 3) {
        listStill = 1;
        listScroll[player] = 0.0f;
    }
    // An empty edit name later tells OnSelect that no name was typed, in which case a save after a
    // mission takes over the played profile's name.
    std::memset(EditName(player), 0, SaveOffset::NameBytes);
    overwrite[player] = 0;
    EnterState(player, kSelectProfile);
}

void Memory_Card::TriggerSelectMemoryCard(unsigned char player) {
    InitChangeState(player);
    cardCursor[player & 3] = 0;
    // A starting value only: while any usable card exists, RunWindow sets the selected card from
    // the card cursor each frame.
    selectedCard[player & 3] = 0;
    EnterState(player, kSelectMemoryCard);
}

void Memory_Card::TriggerPreScan(unsigned char player) {
    ChangeState(player, kPreScan);
}

void Memory_Card::TriggerPlayerNotinGame(unsigned char player) {
    ChangeState(player, kPlayerNotInGame);
}

void Memory_Card::TriggerFormatMemoryCard(unsigned char player) {
    if (player >= 4) return;
    InitChangeState(player);
    const unsigned char card = selectedCard[player];
    // Two windows never format the same card at once.
    if (card >= kCards || cardBusy[card]) return;
    // Set after the refusal test, so a window that is turned away gets neither the timer nor the
    // claim on the card. cardBusy is held from here until the format has finished or its failure
    // message has run out.
    timer[player] = 5.0f;
    checkCard[player] = 1;
    cardBusy[card] = 1;
    EnterState(player, kFormatMemoryCard);
}

void Memory_Card::TriggerNewProfile(unsigned char player) {
    ChangeState(player, kNewProfile);
}

void Memory_Card::TriggerLoadProfile(unsigned char player) {
    // The 5 frames are the time the warning is on screen before TimedOperation starts the card
    // access.
    ChangeState(player, kLoadProfile, 5.0f);
}

void Memory_Card::TriggerSaveProfile(unsigned char player) {
    ChangeState(player, kSaveProfile, 5.0f);
}

// Saves under a free number of the selected card. selectedCard and the edited name must be set
// before, since FindEmptyProfile claims the place for this player before the save state starts.
void Memory_Card::TriggerSaveNewProfile(unsigned char player) {
    if (player >= 4) return;
    InitChangeState(player);
    // No free profile number on the card: the window stays where it is.
    if (!FindEmptyProfile(selectedCard[player], player)) return;
    timer[player] = 5.0f;
    EnterState(player, kSaveProfile);
}

// Replaces the profile under the list cursor: its slot becomes the active one and is reset,
// receives the edited name, and then goes through the normal save.
void Memory_Card::TriggerOverwriteNewProfile(unsigned char player) {
    if (player >= 4 || !pGameInfo) return;
    InitChangeState(player);
    const std::uint8_t* record = RecordUnderCursor(player);
    selectedCard[player] = record[SaveOffset::CardCode];
    // The mask keeps a number read from the card within the eight profile slots.
    const unsigned char n = record[SaveOffset::ProfileNumber] & 7;
    // After a mission the replacing profile carries the mission's record.
    Save_Data played;
    const bool carry = savingAfterMission && Active(player);
    // Copied out before the reset below, because the active record may be the very slot that is
    // cleared; nothing would be left to carry over.
    if (carry) std::memcpy(played.Bytes(), Active(player)->Bytes(), Save_Data::kSize);
    pGameInfo->ActiveProfileSlot[player] = n;
    pGameInfo->ActiveProfile[player] = &pGameInfo->Profile[n];
    pGameInfo->Profile[n].ResetProfile();
    if (carry) CarryPlayedProfile(pGameInfo->Profile[n], played);
    // Number, card and name are written last: both the reset and the carried record would
    // overwrite them.
    pGameInfo->Profile[n].SetU8(SaveOffset::ProfileNumber, n);
    pGameInfo->Profile[n].SetU8(SaveOffset::CardCode, selectedCard[player]);
    CopyMiniNameIntoProfile(player);
    timer[player] = 5.0f;
    EnterState(player, kSaveProfile);
}

// Opens the name entry with a ready-made name such as "PLAYER1". The cursor stands on the first
// key of the capitals row, which is the finish key, so a single press accepts the name.
void Memory_Card::TriggerInitProfile(unsigned char player) {
    if (player >= 4) return;
    InitChangeState(player);
    keyColumn[player] = 0;
    keyRow[player] = 1;
    nameExists[player] = 0;
    keySlide[player] = keyFade[player] = 0.0f;
    char* name = EditName(player);
    std::memset(name, 0, SaveOffset::NameBytes);
    std::snprintf(name, SaveOffset::NameBytes, "%s%d", "PLAYER", player + 1);
    // Index of the last character: 6 for "PLAYER1".
    nameCursor[player] = static_cast<std::int8_t>(std::strlen(name) - 1);
    // Halfway between the resting size 1.0 and the chosen size 1.5 that PrintEditAvailableChar
    // eases towards.
    for (float& s : keyScales[player]) s = 1.25f;
    EnterState(player, kInitProfile);
}

void Memory_Card::TriggerContinueWithoutSaving(unsigned char player) {
    ChangeState(player, kContinueWithoutSaving);
}

void Memory_Card::TriggerDeathmatchOptions(unsigned char player) {
    InitChangeState(player);
    menuCursor[player & 3] = 0;
    EnterState(player, kDeathmatchOptions);
}

void Memory_Card::TriggerPlayerCharacter(unsigned char player) {
    if (pGameInfo) pGameInfo->SetBackupData(player);
    InitChangeState(player);
    characterScroll[player & 3] = 0.0f;
    EnterState(player, kPlayerCharacter);
}

void Memory_Card::TriggerControllerOptions(unsigned char player) {
    if (pGameInfo) pGameInfo->SetBackupData(player);
    InitChangeState(player);
    controllerCursor[player & 3] = 0;
    EnterState(player, kControllerOptions);
}

void Memory_Card::TriggerWaitForOtherPlayersToJoin(unsigned char player) {
    InitChangeState(player);
    // Counted up here and down again in OnBack. UpdateStateMachine compares the count with the
    // number of joined players, so the two places must stay in step.
    ++readyCount;
    EnterState(player, kWaitForOtherPlayersToJoin);
}

void Memory_Card::TriggerWaitForOtherPlayer(unsigned char player) {
    InitChangeState(player);
    // The count tells the first of the two players from the second. If the first backs out, OnBack
    // takes the count to 0 again, so the next one to finish waits instead of leaving alone.
    if (readyCount == 0) {
        EnterState(player, kWaitForOtherPlayer);
        ++readyCount;
    } else {
        // Both co-op players are done. The window rests in the waiting state
        // while the screen fades out: left in its save state, it would run
        // its save a second time from step 0.
        EnterState(player, kWaitForOtherPlayer);
        HostExit();
    }
}

void Memory_Card::TriggerNoMemoryCard(unsigned char player) {
    ChangeState(player, kNoMemoryCard);
}

void Memory_Card::TriggerMemoryCardCorrupt(unsigned char player) {
    ChangeState(player, kMemoryCardCorrupt, 0.0f, true);
}

void Memory_Card::TriggerMemoryCardFull(unsigned char player) {
    ChangeState(player, kMemoryCardFull, 0.0f, true);
}

void Memory_Card::TriggerMemoryCardMaxProfiles(unsigned char player) {
    ChangeState(player, kMemoryCardMaxProfiles, 0.0f, true);
}

void Memory_Card::TriggerMemoryCardUnformatted(unsigned char player, unsigned char card) {
    InitChangeState(player);
    RecordUnderCursor(player)[SaveOffset::CardCode] = card;
    // Keeps the card under watch while the question is open; if it is pulled out, the next check
    // replaces the question with the "no card" message.
    checkCard[player & 3] = 1;
    EnterState(player, kMemoryCardUnformatted);
}

void Memory_Card::TriggerWrongTypeOfMemoryCard(unsigned char player) {
    ChangeState(player, kWrongTypeOfMemoryCard, 0.0f, true);
}

// ---- failure -------------------------------------------------------------------------------

void Memory_Card::SetStateFailed(unsigned char player) {
    // Step 4 is the failure branch of TimedOperation. It shows the message for 120 frames through
    // UpdateStateFailed.
    step[player & 3] = 4;
    timer[player & 3] = 120.0f;
}

// Shows the failure message and, when its time is up, sends the window on by operation: a format
// (1) goes back to the card choice, a save after a mission (2) to the question about going on
// without saving, and a load (0) or any other save to the profile list.
void Memory_Card::UpdateStateFailed(float y, float mode, unsigned char player, unsigned char last) {
    if (player >= 4) return;
    const float* w = window[last & 3][player];
    fe::Print(0x365869A0u, (w[0] + w[1]) / 2, y, kCentred, 0.0f);
    timer[player] -= 1.0f;
    // Asks for a card check one frame before the end. The timer runs from 120 and reaches 1 on the
    // 119th run; the next CheckMemoryCards can then show the card's actual problem in place of the
    // plain way back below, which follows on the 120th run.
    if (timer[player] <= 1.0f && timer[player] > 0.0f) checkCard[player] = 1;
    if (timer[player] > 0.0f) return;
    // Ends the claim made by TriggerFormatMemoryCard; otherwise no window could format this card
    // again.
    if (selectedCard[player] < kCards) cardBusy[selectedCard[player]] = 0;
    if (mode == 1.0f) {
        TriggerSelectMemoryCard(player);
    } else if (mode == 2.0f && savingAfterMission) {
        // A save after a mission that failed asks whether to go on without
        // saving: yes goes on with the mission's record kept in play, no
        // chooses a card to save it on. The profile list would offer only
        // the same save again (a card that refuses writes still looks
        // usable), with no way on.
        if (WindowTrace()) scePrintf("frontend: window %d: the save after the mission failed\n", player + 1);
        TriggerContinueWithoutSaving(player);
    } else {
        TriggerSelectProfile(player);
    }
}

// ---- drawing helpers -------------------------------------------------------------------------

void Memory_Card::GiveWarning(float x, float y) { fe::Print(0x1DD7A846u, x, y, kCentred, 0.0f); }

// Draws at fixed screen coordinates, not relative to a player's window.
void Memory_Card::MessageBox() {
    if (BaseScreenProcess* s = Host()) s->DrawBox(44, 100, 596, 360, 1 | 2, 1.0f);
}

void Memory_Card::TitleBar(std::uint32_t text) {
    if (BaseScreenProcess* s = Host()) s->DrawTitleBar(text, 32, 21, 1.25f);
    fe::Print(text, 320, 33, fe::kPrintCentre | fe::kPrintScaled, 1.25f);
}

void Memory_Card::Instructions(unsigned char player) {
    // Only for a single window outside the start-up scan; with several windows UpdateStateMachine
    // prints the same line once, lower down.
    if (player != 0 || LastWindow() != 0 || scanMode) return;
    if (BaseScreenProcess* s = Host())
        s->PrintInstructions(savingAfterMission ? 0x3EC14A3Bu : 0xDCE887B0u, 592, 422, fe::kPrintAlignRight);
}

void Memory_Card::DisplayNumberOfProfiles(unsigned char card, float x, float y, int flags) {
    if (card >= kCards) return;
    char16_t count[8];
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", CardInfo[card].profileCount);
    UniCode::Char2UniCode(count, digits);
    // FillIn supplies the number for the text printed next, so it has to come directly before the
    // Print.
    fe::FillIn(0, count);
    fe::Print(0xBECB348Du, x, y, flags, 0.0f);
}

std::uint32_t Memory_Card::WhyNotSaved(unsigned char card) const {
    // Tested before the card number, because without any usable card the selected card means
    // nothing.
    if (usableCardCount == 0) return 0x2704E2A8u; // no memory card in the slot
    if (card >= kCards) return 0;
    switch (CardInfo[card].status) {
    case kCorrupt: return 0xC8787B08u;
    case kUnformatted: return 0x3E68ACE2u;
    case kWrongType: return 0xE21998B6u;
    case kFull: return 0xE1C2CA5Du;
    default: break;
    }
    // The status codes do not cover a card that works but already holds its eight profiles, so
    // that is asked for separately. 0 means the card gives no reason.
    return SaveGameFull(card) ? 0x8B86C887u : 0;
}

void Memory_Card::DisplayStateOfCard(unsigned char card, float x, float y, int flags) {
    if (card >= kCards) return;
    switch (CardInfo[card].status) {
    case kCorrupt: fe::Print(0xBAA699B1u, x, y, flags, 0.0f); return;
    case kUnformatted: fe::Print(0xAAC4BF0Cu, x, y, flags, 0.0f); return;
    case kWrongType: fe::Print(0x6AD86C17u, x, y, flags, 0.0f); return;
    case kFull: fe::Print(0x3B4C06FFu, x, y, flags, 0.0f); return;
    default: break;
    }
    // A card in order shows how many profiles it holds, unless no further one fits.
    if (SaveGameFull(card)) fe::Print(0x8B86C887u, x, y, flags, 0.0f);
    else DisplayNumberOfProfiles(card, x, y, flags);
}

float Memory_Card::ProfileFade(float y, unsigned char player) const {
    // Rows fade out over 40 units towards the window's top and bottom.
    const float* w = window[LastWindow() & 3][player & 3];
    // Example for the single window (top 0, bottom 410): the limits are 20 and 400, so a row at y
    // 40 gets (40-20)/40 = 0.5, one at 390 gets 0.25, and from 60 to 360 rows are fully opaque.
    const float top = w[2] + 20.0f, bottom = w[3] - 10.0f;
    float a = 1.0f;
    if (y < top + 40.0f) a = (y - top) / 40.0f;
    if (y > bottom - 40.0f) a = (bottom - y) / 40.0f;
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

float Memory_Card::CharacterFade(float x) const {
    const float d = x < 0.0f ? -x : x;
    // The chosen character at offset 0 is opaque, a neighbour at 1 has a third of the opacity, and
    // from 1.5 on nothing is drawn.
    return d >= 1.5f ? 0.0f : 1.0f - d / 1.5f;
}

float Memory_Card::EditNameFade(float x) const {
    const float d = x < 0.0f ? -x : x;
    // Reaches 0 at six keys from the centre, so the five keys on either side stay visible when at
    // rest, the outermost with a sixth of the opacity.
    return d >= 6.0f ? 0.0f : 1.0f - d / 6.0f;
}

void Memory_Card::PrintEditAvailableChar(unsigned char player, float y) {
    if (player >= 4) return;
    const float* w = window[LastWindow() & 3][player];
    const float centre = (w[0] + w[1]) / 2;
    const char* row = CharsThatCanBeUsedInName[keyRow[player] & 1];
    // The keys round the column, the one under it larger.
    for (int d = -5; d <= 5; ++d) {
        // kKeys is added before the remainder so that the keys left of column 0 wrap to the end of
        // the row: column 0 with d = -2 gives 40.
        const int column = (keyColumn[player] + d + kKeys) % kKeys;
        const float offset = static_cast<float>(d) + keySlide[player];
        const float alpha = EditNameFade(offset);
        if (alpha <= 0.0f) continue;
        float& scale = keyScales[player][column];
        const float target = d == 0 ? 1.5f : 1.0f;
        // Covers a quarter of the remaining distance per frame, so keys grow and shrink smoothly:
        // from 1.25 the chosen key goes to 1.3125 next. Only keys that are drawn are updated.
        scale += (target - scale) * 0.25f;
        // The opacity goes into the top byte of the colour, above the three bytes of the base
        // colour.
        fe::SetColour(0, Faded((static_cast<std::uint32_t>(alpha * 255.0f) << 24) | 0xB2F3FDu));
        const float x = centre + offset * 36.0f;
        const char code = row[column];
        const int flags = fe::kPrintCentre | fe::kPrintScaled | (d == 0 ? fe::kPrintHighlight : 0);
        // Codes 0 to 2 are not printable characters but the space, delete and finish keys, so they
        // are looked up as texts.
        if (code >= 0 && code <= 2) {
            fe::Print(SpecialCharStrings[static_cast<int>(code)], x, y, flags, scale * 0.6f);
        } else {
            const char text[2] = {code, 0};
            fe::PrintString(text, x, y, flags, scale);
        }
    }
    // Puts back the full colour; whatever the window prints next would otherwise keep the opacity
    // of the last key.
    fe::SetColour(0, Faded(0xFFB2F3FDu));
}

// YES stands on the left and shows highlighted for a nonzero answer. As InitChangeState clears the
// answer, a question opens on NO.
void Memory_Card::YesNo(unsigned char player, float y) {
    const float* w = window[LastWindow() & 3][player & 3];
    const float centre = (w[0] + w[1]) / 2;
    const bool yes = answer[player & 3] != 0;
    fe::Print(0xC639579Du, centre - 70, y, fe::kPrintCentre | (yes ? fe::kPrintHighlight | fe::kPrintShadow : 0),
              yes ? 1.0f : 0.0f);
    fe::Print(0x67136C07u, centre + 70, y, fe::kPrintCentre | (!yes ? fe::kPrintHighlight | fe::kPrintShadow : 0),
              !yes ? 1.0f : 0.0f);
}

// Draws up to five rows around the cursor and, below them, the details of the chosen profile. The
// chosen row stays in place while the list moves past it.
void Memory_Card::DrawProfileList(unsigned char player, unsigned char last) {
    const float* w = window[last & 3][player];
    const float left = w[0] + 16, right = w[1] - 16, centre = (w[0] + w[1]) / 2;
    const float origin = 170.0f + w[4];
    BaseScreenProcess* host = Host();
    if (last == 1 && listStill) fe::Print(0xB70C5CD9u, centre, origin - 40, kCentred, 0.0f);
    // The entries from two before to two after the cursor.
    for (int d = -2; d <= 2; ++d) {
        const int position = listCursor[player] + d;
        if (profileListLength == 0) break;
        if (position < 0 || position >= profileListLength + player) continue;
        // Skips the positions that belong to the other players' new-profile entries. For player 2
        // this leaves two empty rows between the last profile and the own entry.
        if (position >= profileListLength - 1 && position != profileListLength - 1 + player) continue;
        // listScroll is counted in rows of 25 units. After a step down it is 1, so the new row
        // starts where it stood before the step and slides to the centre.
        const float y = origin + (static_cast<float>(d) + listScroll[player]) * 25.0f;
        const float alpha = ProfileFade(y, player);
        if (alpha <= 0.0f) continue;
        const std::uint32_t colour = Faded((static_cast<std::uint32_t>(alpha * 255.0f) << 24) | 0xB2F3FDu);
        fe::SetColour(0, colour);
        const int flags = d == 0 ? fe::kPrintHighlight | fe::kPrintShadow : 0;
        const unsigned char entry = CalcWhichProfileWeAreLookingAt(position, player, true);
        if (d == 0 && host) host->DrawBox(left - 8, y - 4, right + 8, y + 20, 1 | 2, alpha);
        if (entry >= 0x40) {
            fe::Print(0xAFB256A1u, centre, y, fe::kPrintCentre | flags, d == 0 ? 1.0f : 0.0f);
            continue;
        }
        const std::uint8_t* record = directory[entry];
        char name[SaveOffset::NameBytes];
        std::memcpy(name, record + SaveOffset::Name, sizeof name);
        // The name comes from the card and need not end in a zero within its field, so the copy is
        // terminated before it is printed.
        name[sizeof name - 1] = 0;
        fe::PrintString(name, left, y, flags, d == 0 ? 1.0f : 0.0f);
        unsigned short unit[80];
        CreateMemoryUnitName(unit, record[SaveOffset::CardCode]);
        char label[80];
        int n = 0;
        // Narrows the two-byte name to plain characters, with '?' for anything beyond ASCII.
        // Stopping at 79 leaves room for the closing zero.
        for (; unit[n] && n < 79; ++n) label[n] = unit[n] < 0x80 ? static_cast<char>(unit[n]) : '?';
        label[n] = 0;
        fe::PrintString(label, right, y, flags | fe::kPrintAlignRight, 0.0f);
    }
    fe::SetColour(0, Faded(0xFFB2F3FDu));
    // The details of the profile under the cursor.
    const unsigned char entry = CalcWhichProfileWeAreLookingAt(listCursor[player], player, true);
    // The new-profile entry has no details, and while the list is moving they are left out, so
    // they appear only once a row has settled.
    if (entry >= 0x40 || listScroll[player] != 0.0f) return;
    const std::uint8_t* record = directory[entry];
    const Save_Data* profile = pGameInfo ? &pGameInfo->Profile[record[SaveOffset::ProfileNumber] & 7] : nullptr;
    float y = origin + 75.0f;
    const float valueX = centre + 20;
    char text[64];
    char name[SaveOffset::NameBytes];
    std::memcpy(name, record + SaveOffset::Name, sizeof name);
    name[sizeof name - 1] = 0;
    const bool coop = last == 1;
    const std::uint32_t* labels = coop ? CooperativeProfileNameTable : CampaignProfileNameTable;
    fe::Print(labels[0], left, y, 0, 0.0f);
    fe::PrintString(name, valueX, y, 0, 0.0f);
    y += 25;
    // Finished missions come from the card's copy when the profile is loaded.
    const bool loaded = profile && std::memcmp(profile->Bytes() + SaveOffset::Name, record + SaveOffset::Name, 9) == 0;
    if (loaded) {
        if (coop)
            std::snprintf(text, sizeof text, "%d / %d", profile->U8(SaveOffset::CoopMissionsDone), SaveOffset::CoopMissions);
        else
            std::snprintf(text, sizeof text, "%d / %d", profile->U8(SaveOffset::MissionsDone), 21);
        fe::Print(labels[1], left, y, 0, 0.0f);
        fe::PrintString(text, valueX, y, 0, 0.0f);
        y += 25;
    }
    UniCode::CreateHourlyTimeString(SaveBytes::F32(record, SaveOffset::PlayTime), text, true, false);
    fe::Print(labels[2], left, y, 0, 0.0f);
    fe::PrintString(text, valueX, y, 0, 0.0f);
    y += 25;
    // The two-window label table ends before the date, so the date and time are shown in the other
    // layouts only.
    if (!coop) {
        UniCode::CreateDateString(SaveBytes::U32(record, SaveOffset::Date), text);
        fe::Print(labels[3], left, y, 0, 0.0f);
        fe::PrintString(text, valueX, y, 0, 0.0f);
        // The time of the last save as a clock time, as the profile page
        // shows it.
        UniCode::CreateHourlyTimeString(SaveBytes::F32(record, SaveOffset::Time), text, true, true);
        fe::PrintString(text, valueX + 130, y, 0, 0.0f);
    }
}

// ---- the per-frame run -------------------------------------------------------------------------

int Memory_Card::TimedOperation(unsigned char player, int mode, unsigned char last) {
    // One operation in five steps, a call per frame: 0 shows the warning for a few frames, 1 does
    // the card work in a single call, 2 lasts one more frame, 3 shows the success message for 60
    // frames and decides where to go, and 4 shows the failure. It returns 1 only when the single
    // window is finished and the screen is being left.
    const float* w = window[last & 3][player];
    const float centre = (w[0] + w[1]) / 2, y = w[5];
    // Indexed by mode: load, format, save.
    static const std::uint32_t kWhat[3] = {0xB1A9D80Bu, 0x81408EB6u, 0xC9990C2Du};
    SetSlotName(selectedCard[player]);
    if (step[player] != 4 && step[player] != 3) fe::Print(kWhat[mode], centre, y, kCentred, 0.0f);
    GameInfo* info = pGameInfo;
    switch (step[player]) {
    case 0:
        GiveWarning(centre, y + 50);
        // Lets CheckMemoryCards step in before the write: if the card of the played profile is
        // gone, full or damaged, the window goes to that message instead of trying to save.
        if (mode == 2 && savingAfterMission) checkCard[player] = 1;
        timer[player] -= 1.0f;
        // With the usual timer of 5, the fifth run reaches 0 and the sixth does the card work.
        if (timer[player] <= 0.0f) step[player] = 1;
        return 0;
    case 1: {
        GiveWarning(centre, y + 50);
        bool ok = false;
        const unsigned char card = selectedCard[player];
        if (mode == 1) {
            ok = FormatMemoryCard(card);
        } else if (mode == 0 && info) {
            // Loaded into a scratch copy: the other windows' active records
            // stay as they are.
            static Save_Data loadedProfiles[8];
            // The copy starts from the current records, so a slot that the load does not fill
            // keeps its contents when it is copied back.
            for (int n = 0; n < 8; ++n) std::memcpy(loadedProfiles[n].Bytes(), info->Profile[n].Bytes(), Save_Data::kSize);
            CheckForBadMemoryCard(card, static_cast<unsigned char>(LoadProfile(loadedProfiles, card)));
            for (int n = 0; n < 8; ++n) {
                bool kept = false;
                for (unsigned char q = 0; q < 4; ++q)
                    kept |= q != player && done[q] && info->ActiveProfileSlot[q] == n && info->ActiveProfile[q] == &info->Profile[n];
                if (!kept) std::memcpy(info->Profile[n].Bytes(), loadedProfiles[n].Bytes(), Save_Data::kSize);
            }
            Save_Data* active = Active(player);
            // The version tag decides whether the load worked: a file that could not be read, or
            // data with another tag, counts as a failure.
            ok = active && active->U32(SaveOffset::Version) == Save_Data::kVersionTag;
            if (ok) {
                info->TellGameAboutOptions(player);
                active->SetU8(SaveOffset::CardCode, card);
                if (WindowTrace())
                    scePrintf("frontend: window %d loaded profile %d \"%s\"\n", player + 1,
                              info->ActiveProfileSlot[player] + 1, active->Name().c_str());
            }
        } else if (mode == 2 && info) {
            // The check requested in step 0 ends here, so that a changed card status cannot take
            // the window away from the result of the save.
            checkCard[player] = 0;
            if (Save_Data* active = Active(player)) active->InitProfileForSaving();
            ok = SaveProfile(player);
        }
        if (!ok) {
            if (WindowTrace())
                scePrintf("frontend: window %d %s failed\n", player + 1, mode == 0 ? "load" : mode == 1 ? "format" : "save");
            // A failed save leaves no profile behind in the list that the
            // card does not hold (a new profile's place was claimed before
            // the save): the list is read again from the card.
            if (mode == 2) RescanProfiles(card);
            SetStateFailed(player);
            return 0;
        }
        step[player] = 2;
        // Step 2 finds the timer already at 0 and passes on in the next frame.
        timer[player] = 0.0f;
        return 0;
    }
    case 2:
        GiveWarning(centre, y + 50);
        if (timer[player] <= 0.0f) {
            step[player] = 3;
            timer[player] = 60.0f;
        }
        return 0;
    case 3:
        fe::Print(0x47D6EAE1u, centre, y, kCentred, 0.0f);
        timer[player] -= 1.0f;
        if (timer[player] > 0.0f) return 0;
        if (mode == 1) {
            const unsigned char card = selectedCard[player];
            if (card < kCards) {
                // A finished format releases the card and marks it usable at once, without waiting
                // for the next scan. Its old profiles are cleared from the buffers and the
                // directory before a number is looked up, so FindEmptyProfile sees an empty card.
                cardBusy[card] = 0;
                CardInfo[card].status = kUsable;
                CardInfo[card].present = 1;
                CardInfo[card].ready = 1;
                for (Save_Data& b : cardProfiles) b.ResetProfile();
                ClearProfiles(card);
                AddUpProfiles();
                // The new profile takes the card's first number with the edited name.
                if (FindEmptyProfile(card, player)) {
                    TriggerSaveProfile(player);
                    return 0;
                }
            }
            // Reached when no place was found for the new profile: the player picks a card again.
            TriggerSelectMemoryCard(player);
            return 0;
        }
        if (mode == 2) {
            // The directory takes in the saved profile before the window is marked done, because
            // ExitOrWaitForOtherPlayers then writes its claim into the record under the cursor.
            AnalyseProfiles(selectedCard[player], true, false, player);
            AddUpProfiles();
        }
        if (ExitOrWaitForOtherPlayers(last, player)) {
            HostExit();
            return 1;
        }
        return 0;
    default:
        // Step 4, entered through SetStateFailed. The mode goes along because it decides where the
        // window continues.
        UpdateStateFailed(y + 50, mode == 1 ? 1.0f : static_cast<float>(mode), player, last);
        return 0;
    }
}

// Draws the window's current state once and moves its scrolls and timers. Most states only draw
// here and change through the input handlers. The timed operations and the pre-scan can move on or
// leave by themselves.
int Memory_Card::RunWindow(unsigned char player, unsigned char last) {
    const float* w = window[last & 3][player];
    const float centre = (w[0] + w[1]) / 2, y = w[5];
    switch (state[player]) {
    case kJoinGame: fe::Print(0xDF36EE55u, centre, y, kCentred, 0.0f); return 0;
    case kSelectProfile:
        Settle(listScroll[player], kScrollStep);
        if (listScroll[player] == 0.0f) listStill = 1;
        DrawProfileList(player, last);
        return 0;
    case kSelectMemoryCard: {
        if (usableCardCount > 0) {
            // Cards can be pulled out while the list is open, so the cursor is checked against the
            // current count before it is used as an index, and the selected card is worked out
            // again each frame.
            if (cardCursor[player] >= usableCardCount) cardCursor[player] = 0;
            selectedCard[player] = usableCards[cardCursor[player]];
        }
        if (last == 0) {
            fe::Print(0x47B8DB1Au, centre, y - 40, kCentred, 0.0f);
            fe::Print(0xAA27D4FBu, centre, y - 20, kCentred, 0.0f);
            char16_t need[8];
            // The figure shown to the player repeats kFullBelow as text; a change to that constant
            // has to be made here too.
            UniCode::Char2UniCode(need, "54");
            fe::FillIn(0, need);
            fe::Print(0x6EEC1DFDu, centre, y, kCentred, 0.0f);
        }
        for (int i = 0; i < usableCardCount; ++i) {
            const unsigned char card = usableCards[i];
            const float rowY = y + 40 + 25.0f * static_cast<float>(i);
            const bool chosen = i == cardCursor[player];
            unsigned short unit[80];
            CreateMemoryUnitName(unit, card);
            char label[80];
            int n = 0;
            for (; unit[n] && n < 79; ++n) label[n] = unit[n] < 0x80 ? static_cast<char>(unit[n]) : '?';
            label[n] = 0;
            const int flags = chosen ? fe::kPrintHighlight | fe::kPrintShadow : 0;
            if (chosen && Host()) Host()->DrawBox(w[0] + 8, rowY - 4, w[1] - 8, rowY + 20, 1 | 2, 1.0f);
            fe::PrintString(label, w[0] + 24, rowY, flags, chosen ? 1.0f : 0.0f);
            DisplayStateOfCard(card, w[1] - 24, rowY, fe::kPrintAlignRight | flags);
        }
        // Square formats an unformatted card (select goes on without
        // saving): one window says so in the help line at the foot, where
        // the others' line is shared, each window under its cards.
        if (usableCardCount > 0 && selectedCard[player] < kCards && CardInfo[selectedCard[player]].status == kUnformatted) {
            if (last == 0) {
                if (BaseScreenProcess* s = Host()) s->PrintInstructions(kFormatLine, 48, 422, 0);
            } else {
                fe::Print(kFormatLine, centre, y + 48 + 25.0f * static_cast<float>(usableCardCount), kCentred, 0.0f);
            }
        }
        return 0;
    }
    case kPreScan: {
        const bool noCard = usableCardCount == 0;
        // The default card is looked at only when a usable card exists.
        const bool onlyFull = !noCard && CardInfo[defaultCard].status == kFull;
        // Until allSeen is set the result is not final, so only the "checking" text is shown.
        // After that, no card or a full one brings up a question, and otherwise the screen leaves
        // by itself.
        if (!allSeen) {
            fe::Print(0x8F03F9BAu, centre, y, kCentred, 0.0f);
        } else if (noCard) {
            fe::Print(0x03801B51u, centre, y, kCentred, 0.0f);
            YesNo(player, y + 80);
        } else if (onlyFull) {
            fe::Print(0x3B4C06FFu, centre, y, kCentred, 0.0f);
            YesNo(player, y + 80);
        } else if (BaseScreenProcess* s = Host()) {
            // ExitThisScreen is called only once; while the screen is already on its way out, this
            // state does nothing more.
            if (!s->mExitCountdown && !s->mFinished) {
                if (WindowTrace()) scePrintf("frontend: memory-card check done\n");
                s->ExitThisScreen();
            }
        }
        return 0;
    }
    case kFormatMemoryCard: return TimedOperation(player, 1, last);
    case kNewProfile: {
        fe::Print(savingAfterMission ? 0xFE875DA2u : 0xE0F02C19u, centre, y, kCentred, 0.0f);
        fe::Print(0x501CF44Eu, centre, y + 25, kCentred, 0.0f);
        YesNo(player, y + 80);
        const std::uint8_t* record = RecordUnderCursor(player);
        // OnPad opens this question straight from the list without choosing a card or a slot, so
        // both are set here from the record under the cursor.
        if (pGameInfo && record[0]) {
            const unsigned char n = record[SaveOffset::ProfileNumber] & 7;
            selectedCard[player] = record[SaveOffset::CardCode];
            pGameInfo->ActiveProfileSlot[player] = n;
            pGameInfo->ActiveProfile[player] = &pGameInfo->Profile[n];
        }
        return 0;
    }
    case kLoadProfile: return TimedOperation(player, 0, last);
    case kSaveProfile: return TimedOperation(player, 2, last);
    case kInitProfile: {
        Settle(keySlide[player], 0.25f);
        fe::Print(0x231711ACu, centre, y - 40, kCentred, 0.0f);
        fe::Print(0xDF82536Du, centre, y - 15, kCentred, 0.0f);
        // Two bytes more than the name field, for the trailing underscore that serves as a text
        // cursor and for the closing zero.
        char shown[SaveOffset::NameBytes + 2];
        std::snprintf(shown, sizeof shown, "%s_", Save_Data::FieldName(editRecord[player & 3] + SaveOffset::Name).c_str());
        if (Host()) Host()->DrawBox(centre - 90, y + 16, centre + 90, y + 44, 1 | 2, 1.0f);
        fe::PrintString(shown, centre, y + 20, fe::kPrintCentre | fe::kPrintScaled, 1.25f);
        PrintEditAvailableChar(player, y + 80);
        if (nameExists[player]) fe::Print(0x7D78DE00u, centre, y + 130, kCentred, 0.0f);
        return 0;
    }
    case kContinueWithoutSaving: {
        // Why the progress would not be saved, when the chosen card tells:
        // its state's message above the question.
        float at = y;
        if (const std::uint32_t why = WhyNotSaved(selectedCard[player])) {
            SetSlotName(selectedCard[player]);
            // Moves the question below the message by the value Print returns plus 30 units, so a
            // longer message pushes it further down.
            at += static_cast<float>(fe::Print(why, centre, at, kCentred, 0.0f)) + 30.0f;
        }
        fe::Print(0x1B910D59u, centre, at, kCentred, 0.0f);
        fe::Print(0x1E743931u, centre, at + 25, kCentred, 0.0f);
        YesNo(player, at + 80);
        return 0;
    }
    case kDeathmatchOptions:
        for (int i = 0; i < 3; ++i) {
            const bool chosen = i == menuCursor[player];
            fe::Print(DeathMatchOptionNames[i], centre, y + 25.0f * static_cast<float>(i),
                      fe::kPrintCentre | (chosen ? fe::kPrintHighlight | fe::kPrintShadow : 0), chosen ? 1.0f : 0.0f);
        }
        return 0;
    case kPlayerCharacter: {
        Settle(characterScroll[player], kScrollStep);
        const Save_Data* p = Active(player);
        const int skin = p ? p->U8(SaveOffset::Skin) & 15 : 0;
        for (int d = -1; d <= 1; ++d) {
            // Adding 16 before the mask makes the neighbours wrap: for skin 0 the left one is 15,
            // drawn as SKIN16.SHADER.
            const int s = (skin + d + 16) & 15;
            const float offset = static_cast<float>(d) + characterScroll[player];
            const float alpha = CharacterFade(offset);
            if (alpha <= 0.0f) continue;
            char shader[24];
            std::snprintf(shader, sizeof shader, "SKIN%d.SHADER", s + 1);
            fe::Quad(shader, centre - 32 + offset * 80.0f, y - 10, 64, 64, 0, 0, 1, 1,
                     Faded((static_cast<std::uint32_t>(alpha * 255.0f) << 24) | 0xFFFFFFu));
        }
        fe::PrintString(SkinNames[skin], centre, y + 64, fe::kPrintCentre, 0.0f);
        return 0;
    }
    case kControllerOptions:
        fe::Print(0x80D9131Eu, centre, y - 30, kCentred, 0.0f);
        for (unsigned row = 0; row < 9; ++row) {
            const float rowY = y + 18.0f * static_cast<float>(row);
            const bool chosen = row == controllerCursor[player];
            const int flags = chosen ? fe::kPrintHighlight | fe::kPrintShadow : 0;
            fe::Print(ControllerSetupTable[row], w[0] + 16, rowY, flags, chosen ? 1.0f : 0.0f);
            PrintContrllerSettings(w[1] - 40, rowY, row, static_cast<unsigned>(flags), controllerCursor[player], player, 1);
        }
        return 0;
    case kWaitForOtherPlayersToJoin: {
        fe::Print(0xE29B48FBu, centre, y, kCentred, 0.0f);
        const int rs = pGameInfo ? pGameInfo->ReturnState : 0;
        // After a mission the screen is left as soon as everyone is ready, so no countdown is
        // shown.
        if (rs != 1 && rs != 3 && allReadyCounter > 0.0f) {
            char text[16];
            std::snprintf(text, sizeof text, "%d",
                          static_cast<int>((10.0f * static_cast<float>(GameInfo::FramesPerSecond()) - allReadyCounter) /
                                           static_cast<float>(GameInfo::FramesPerSecond())) + 1);
            fe::PrintString(text, centre, y + 30, fe::kPrintCentre, 0.0f);
        }
        return 0;
    }
    case kWaitForOtherPlayer: fe::Print(0x04A6B449u, centre, y, kCentred, 0.0f); return 0;
    case kNoMemoryCard:
        SetSlotName(selectedCard[player]);
        fe::Print(0x2704E2A8u, centre, y, kCentred, 0.0f);
        return 0;
    case kMemoryCardCorrupt: fe::Print(0xC8787B08u, centre, y, kCentred, 0.0f); return 0;
    case kMemoryCardFull:
        SetSlotName(selectedCard[player]);
        fe::Print(0xE1C2CA5Du, centre, y, kCentred, 0.0f);
        return 0;
    case kMemoryCardMaxProfiles:
        SetSlotName(selectedCard[player]);
        fe::Print(0x8B86C887u, centre, y, kCentred, 0.0f);
        return 0;
    case kMemoryCardUnformatted:
        SetSlotName(selectedCard[player]);
        fe::Print(0x3E68ACE2u, centre, y, kCentred, 0.0f);
        fe::Print(0xC2701FB4u, centre, y + 25, kCentred, 0.0f);
        YesNo(player, y + 80);
        return 0;
    case kWrongTypeOfMemoryCard:
        SetSlotName(selectedCard[player]);
        fe::Print(0xE21998B6u, centre, y, kCentred, 0.0f);
        return 0;
    default: return 0;
    }
}

// Runs one window for one frame: margins, shared work by window 0, headers, pad problems, then the
// state. Callers run window 0 along with the others, because it alone scans the cards, draws the
// titles and counts down to the start. The result is that of RunWindow, 1 when the screen is being
// left.
int Memory_Card::UpdateStateMachine(unsigned char player) {
    if (player >= 4) return 0;
    GameInfo* info = pGameInfo;
    const unsigned char last = LastWindow();
    BaseScreenProcess* host = Host();
    const float* w = window[last & 3][player];
    // 1. Faded colours; the window's rectangle is the text margin.
    fe::SetColour(0, Faded(0xFFB2F3FDu));
    // Must be set for each window anew: centred messages use these margins, and the previous
    // window has left its own.
    fe::SetMargin(static_cast<int>(w[0]), static_cast<int>(w[1]), 0, 480);
    // 2. The card check, and the prompt of a multi-window layout.
    if (player == 0) {
        // Done before the state runs, so a window whose card has a problem already shows the
        // message in this frame.
        CheckMemoryCards();
        if (last > 0 && !scanMode && host)
            host->PrintInstructions(savingAfterMission ? 0x3EC14A3Bu : 0xDCE887B0u, 592, 450, fe::kPrintAlignRight);
    }
    // 3. Headers.
    if (last == 0) {
        if (!scanMode) TitleBar(0xC800E1EBu);
    } else if (last == 1) {
        if (player == 0) {
            TitleBar(0xC800E1EBu);
            if (host) host->DrawHighlightLine(320, 70, 320, 410, Faded(0xFFFFFFFFu), 1);
        }
        if (host) host->PrintMiniHeader(PlayerNames[player], 65535u, 65535u, w[0], w[2], w[1] - w[0], 1);
    } else {
        if (state[player] != kPlayerNotInGame) {
            // States 14 to 17 lie behind the profile choice, so the window can carry the profile's
            // own name; before that, the general player name is shown.
            const bool ownName = savingAfterMission || (state[player] >= kDeathmatchOptions && state[player] <= kWaitForOtherPlayersToJoin);
            const Save_Data* p = Active(player);
            if (ownName && p) fe::PrintString(p->Name().c_str(), (w[0] + w[1]) / 2, w[2] + 4, fe::kPrintCentre, 0.0f);
            else fe::Print(PlayerNames[player], (w[0] + w[1]) / 2, w[2] + 4, fe::kPrintCentre, 0.0f);
        }
        if (player == 0) {
            TitleBar(0x278A3B9Cu);
            if (host) {
                host->DrawHighlightLine(320, 52, 320, 414, Faded(0xFFFFFFFFu), 1);
                host->DrawHighlightLine(48, 230, 592, 230, Faded(0xFFFFFFFFu), 1);
            }
            const int players = info ? info->HighestPlayerIndex + 1 : 0;
            // At least two players must be ready, and nobody who has joined may be missing. Player
            // counts start at 1 while HighestPlayerIndex starts at 0, hence the + 1 above.
            if (readyCount >= 2 && readyCount == players) {
                allReadyCounter += 1.0f;
                const bool back = info && (info->ReturnState == 1 || info->ReturnState == 3);
                // After a mission there is no waiting time. Otherwise the screen leaves once the
                // counter reaches ten seconds' worth of frames, which OnSelect can shorten.
                if (back || allReadyCounter >= 10.0f * static_cast<float>(GameInfo::FramesPerSecond())) {
                    if (WindowTrace() && host && !host->mExitCountdown && !host->mFinished)
                        scePrintf("frontend: all players ready\n");
                    HostExit();
                }
            } else {
                // One player backing out or a new one joining starts the ten seconds from the
                // beginning.
                allReadyCounter = 0.0f;
            }
        }
    }
    // 4. Too many multitaps, or the player's pad missing or in the wrong port.
    if (BaseScreenProcess::Checkfor2ndMultitap && info && info->NumMultitaps >= 2) return 0;
    if (PadInWrongPort(player, (w[0] + w[1]) / 2, w[5])) return 0;
    // 5. The state.
    if (player == 0) Instructions(player);
    return RunWindow(player, last);
}

// ---- input ---------------------------------------------------------------------------------

int Memory_Card::OnSelect(unsigned char player) {
    if (player >= 4 || !pGameInfo) return 0;
    if (player > LastWindow()) return 0;
    nameExists[player] = 0;
    GameInfo* info = pGameInfo;
    const unsigned char last = LastWindow();
    switch (state[player]) {
    case kJoinGame:
        // Called while the state is still kJoinGame, which makes the list open with a fresh cursor
        // for this player.
        TriggerSelectProfile(player);
        ++info->HighestPlayerIndex;
        joined[player] = 1;
        HostSound(0);
        return 0;
    case kSelectProfile: {
        // Ignored while the list is moving, so a press cannot hit a row that is still sliding in.
        if (listScroll[player] != 0.0f) return 0;
        const unsigned char entry = CalcWhichProfileWeAreLookingAt(listCursor[player], player, true);
        HostSound(0);
        // A new profile is named first, after a mission too.
        if (entry >= 0x40) {
            TriggerInitProfile(player);
            return 0;
        }
        std::uint8_t* record = directory[entry];
        const unsigned char n = record[SaveOffset::ProfileNumber] & 7;
        if (last > 0) {
            // A profile another window has taken, or whose record another
            // window plays with, is refused.
            bool taken = record[1] != 0 && record[1] != player + 1;
            for (unsigned char q = 0; q <= last && q < 4; ++q)
                taken |= q != player && done[q] && info->ActiveProfileSlot[q] == n;
            if (taken) {
                if (WindowTrace()) scePrintf("frontend: window %d: profile %d is taken\n", player + 1, n + 1);
                return 0;
            }
        }
        selectedCard[player] = record[SaveOffset::CardCode];
        info->ActiveProfileSlot[player] = n;
        info->ActiveProfile[player] = &info->Profile[n];
        if (last > 0) {
            record[1] = static_cast<std::uint8_t>(player + 1);
            // Marked as done before the load has run, so the other windows already respect the
            // slot during the operation. TriggerSelectProfile takes this back if the load fails.
            done[player] = 1;
        }
        // After a mission, choosing an existing profile means overwriting it, so a question comes
        // first; otherwise it is loaded.
        if (savingAfterMission) TriggerNewProfile(player);
        else TriggerLoadProfile(player);
        return 0;
    }
    case kSelectMemoryCard: {
        const unsigned char card = selectedCard[player];
        HostSound(0);
        // When no card, or not the selected one, can take a new profile, the player is asked about
        // going on without saving. The range test stands before the three that look at the card
        // itself.
        if (usableCardCount == 0 || !AnyFreeSpacesToSave() || card >= kCards || BadMemoryCard(card) ||
            MemoryCardFull(card) || SaveGameFull(card)) {
            TriggerContinueWithoutSaving(player);
            return 0;
        }
        if (Save_Data* p = Active(player); p && savingAfterMission) {
            // Saving again after a failed save: a profile the chosen card
            // holds goes back into its own place, under its own name; one
            // the card does not hold becomes a new profile there, still
            // under its name (no name was typed for it).
            const unsigned char n = info->ActiveProfileSlot[player] & 7;
            if (PlayedProfileOnCard(*p, card, n)) {
                if (WindowTrace())
                    scePrintf("frontend: window %d saves profile %d \"%s\" again in its place\n", player + 1, n + 1,
                              p->Name().c_str());
                TriggerSaveProfile(player);
                return 0;
            }
            if (EditName(player)[0] == 0)
                std::snprintf(EditName(player), SaveOffset::NameBytes, "%s", p->Name().c_str());
        }
        if (Save_Data* p = Active(player)) p->SetU8(SaveOffset::CardCode, card);
        TriggerSaveNewProfile(player);
        return 0;
    }
    case kPreScan: {
        const bool noCard = usableCardCount == 0;
        const bool onlyFull = !noCard && CardInfo[defaultCard].status == kFull;
        // Select has an effect only when the scan is finished and a question is on screen.
        if (!allSeen || !(noCard || onlyFull)) return 0;
        if (answer[player]) return 1;
        return AnyFreeSpaceOnMemoryCard(0) ? 0 : 1;
    }
    case kNewProfile:
        HostSound(0);
        if (!answer[player]) {
            TriggerSelectProfile(player);
            return 0;
        }
        // The replacing profile is named first, after a mission too.
        overwrite[player] = 1;
        TriggerInitProfile(player);
        return 0;
    case kInitProfile: {
        char* name = EditName(player);
        const int length = static_cast<int>(strnlen(name, SaveOffset::NameBytes));
        // Key codes: 0 types a space, 1 deletes the last character, 2 at the start of a row
        // finishes the name, and the rest are typed as they are.
        const char key = CharsThatCanBeUsedInName[keyRow[player] & 1][keyColumn[player] % kKeys];
        if (key >= 31 || key == 0) {
            // A name has at most 8 characters; with the closing zero that fills 9 bytes of the
            // field.
            if (length < 8) {
                name[length] = key == 0 ? ' ' : key;
                name[length + 1] = 0;
            }
        } else if (key == 1) {
            if (length > 0) name[length - 1] = 0;
        } else {
            // A name already in use is refused with a message and the entry stays open. An empty
            // name is ignored without one.
            if (DoesProfileNameExist(player)) {
                nameExists[player] = 1;
                return 0;
            }
            if (length == 0) return 0;
            HostSound(0);
            if (overwrite[player]) {
                overwrite[player] = 0;
                TriggerOverwriteNewProfile(player);
            } else {
                TriggerSelectMemoryCard(player);
            }
            return 0;
        }
        // Gives -1 for an empty name, the same as the member's starting value.
        nameCursor[player] = static_cast<std::int8_t>(std::strlen(name) - 1);
        return 0;
    }
    case kContinueWithoutSaving:
        HostSound(0);
        if (answer[player]) {
            if (Save_Data* p = Active(player); p && savingAfterMission) {
                // After a mission the played record goes on as it is (the
                // medal and debriefing screens and the next missions read
                // it); a record the card does not hold is marked unsaved, so
                // the next save asks where to put it. What the card holds is
                // untouched.
                const unsigned char n = info->ActiveProfileSlot[player] & 7;
                // Must be asked before NoSave is set, since a profile marked that way no longer
                // counts as held on a card.
                const bool onCard = PlayedProfileOnCard(*p, p->U8(SaveOffset::CardCode), n);
                if (!onCard) p->SetU8(SaveOffset::NoSave, 1);
                if (WindowTrace())
                    scePrintf("frontend: window %d goes on without saving; the mission's record is kept%s\n", player + 1,
                              onCard ? "" : " (held on no card)");
            } else if (p) {
                p->ResetProfile();
                p->InitProfileForSaving();
                // Set last, so that neither the reset nor the preparation above can wipe it.
                p->SetU8(SaveOffset::NoSave, 1);
            }
            return ExitOrWaitForOtherPlayers(last, player);
        }
        TriggerSelectMemoryCard(player);
        return 0;
    case kDeathmatchOptions:
        HostSound(0);
        // Position 0 reports the player as ready, 1 opens the character choice and 2 the
        // controller options.
        if (menuCursor[player] == 0) TriggerWaitForOtherPlayersToJoin(player);
        else if (menuCursor[player] == 1) TriggerPlayerCharacter(player);
        else TriggerControllerOptions(player);
        return 0;
    case kPlayerCharacter:
    case kControllerOptions:
        HostSound(0);
        TriggerDeathmatchOptions(player);
        return 0;
    case kWaitForOtherPlayersToJoin: {
        const float end = 10.0f * static_cast<float>(GameInfo::FramesPerSecond());
        if (readyCount >= 2 && readyCount == info->HighestPlayerIndex + 1) {
            // Each press takes four seconds off the wait, limited to the full ten, so the third
            // press at the latest ends it. The screen is not left here but by window 0 in
            // UpdateStateMachine.
            allReadyCounter += 4.0f * static_cast<float>(GameInfo::FramesPerSecond());
            if (allReadyCounter > end) allReadyCounter = end;
        }
        return 0;
    }
    case kNoMemoryCard:
    case kMemoryCardCorrupt:
    case kMemoryCardFull:
    case kMemoryCardMaxProfiles:
    case kWrongTypeOfMemoryCard:
        HostSound(0);
        // Going back to the list also clears the card check, so the same message does not come up
        // again at once.
        TriggerSelectProfile(player);
        return 0;
    case kMemoryCardUnformatted:
        HostSound(0);
        if (answer[player]) {
            TriggerFormatMemoryCard(player);
        } else {
            TriggerSelectMemoryCard(player);
            if (selectedCard[player] < kCards) cardBusy[selectedCard[player]] = 0;
        }
        return 0;
    default: return 0;
    }
}

// Handles the back button: it returns to the state before and gives up what that state had
// claimed. The result is 1 when the screen itself is to be left, which only the profile list can
// do.
int Memory_Card::OnBack(unsigned char player) {
    if (player >= 4 || !pGameInfo || player > LastWindow()) return 0;
    nameExists[player] = 0;
    // While saving after a mission, back does nothing.
    if (savingAfterMission) return 0;
    GameInfo* info = pGameInfo;
    const unsigned char last = LastWindow();
    switch (state[player]) {
    case kSelectProfile:
        if (listScroll[player] != 0.0f) return 0;
        // A window that has settled on a profile releases it first; another press is needed to
        // leave.
        if (done[player]) {
            std::uint8_t* record = RecordUnderCursor(player);
            if (record[1] == player + 1) record[1] = 0;
            done[player] = 0;
            HostSound(1);
            return 0;
        }
        // With one or two windows, back leaves the screen, but not while any window has a profile
        // settled.
        if (last < 3) return AnyProfilesSelected() ? 0 : 1;
        // With four windows the last remaining player leaves the screen. With more players in,
        // this one drops out and the window shows the join prompt again.
        if (info->HighestPlayerIndex == 0) return 1;
        joined[player] = 0;
        --info->HighestPlayerIndex;
        TriggerJoinGame(player);
        HostSound(1);
        return 0;
    case kSelectMemoryCard:
    case kNewProfile:
    case kInitProfile:
    case kDeathmatchOptions:
        HostSound(1);
        TriggerSelectProfile(player);
        return 0;
    case kContinueWithoutSaving:
        HostSound(1);
        TriggerSelectMemoryCard(player);
        return 0;
    case kPlayerCharacter:
    case kControllerOptions:
        HostSound(1);
        TriggerDeathmatchOptions(player);
        return 0;
    case kWaitForOtherPlayersToJoin:
        // Takes back the count added on entering the wait. The test keeps the unsigned counter
        // from wrapping from 0 to 255.
        if (readyCount > 0) --readyCount;
        HostSound(1);
        TriggerDeathmatchOptions(player);
        return 0;
    case kWaitForOtherPlayer:
        if (readyCount > 0) --readyCount;
        HostSound(1);
        TriggerSelectProfile(player);
        return 0;
    case kNoMemoryCard:
    case kMemoryCardCorrupt:
    case kMemoryCardFull:
    case kMemoryCardMaxProfiles:
    case kWrongTypeOfMemoryCard:
        HostSound(1);
        TriggerSelectProfile(player);
        return 0;
    case kMemoryCardUnformatted:
        HostSound(1);
        TriggerSelectMemoryCard(player);
        if (selectedCard[player] < kCards) cardBusy[selectedCard[player]] = 0;
        return 0;
    default: return 0;
    }
}

namespace {

// A yes/no question's answers stand YES on the left, NO on the right
// (YesNo): left takes YES and right NO, the way they point; at the answer
// already chosen nothing moves. True when the answer changed.
bool PointAnswer(std::uint8_t& answer, bool left) {
    const std::uint8_t chosen = left ? 1 : 0;
    if (answer == chosen) return false;
    answer = chosen;
    return true;
}

// A step of -1 or +1 wrapped into 0..count-1.
template <typename T>
void WrapStep(T& v, int by, int count) {
    // A step below 0 leaves a negative remainder, which is lifted by count: column 0 with -1 of 42
    // gives 41. The count must not be 0, so callers check usableCardCount first.
    int n = (static_cast<int>(v) + by) % count;
    if (n < 0) n += count;
    v = static_cast<T>(n);
}

} // namespace

void Memory_Card::OnLeft(unsigned char player) {
    if (player >= 4 || player > LastWindow()) return;
    nameExists[player] = 0;
    const unsigned char last = LastWindow();
    switch (state[player]) {
    case kSelectMemoryCard:
        // The small windows of the four-player layout choose the card with left and right, the
        // larger ones with up and down (see OnUp).
        if (last == 3 && usableCardCount > 0) {
            WrapStep(cardCursor[player], -1, usableCardCount);
            HostSound(2);
        }
        break;
    case kPreScan: {
        const bool noCard = usableCardCount == 0;
        if (allSeen && (noCard || CardInfo[defaultCard].status == kFull)) PointAnswer(answer[player], true);
        break;
    }
    case kNewProfile:
    case kContinueWithoutSaving:
    case kMemoryCardUnformatted:
        if (PointAnswer(answer[player], true)) HostSound(2);
        break;
    case kInitProfile:
        WrapStep(keyColumn[player], -1, kKeys);
        // The row is drawn one key off and slides back. After a step left the new key starts left
        // of the centre, where it stood before, so the row does not jump.
        keySlide[player] = -1.0f;
        HostSound(2);
        break;
    case kPlayerCharacter:
        if (characterScroll[player] == 0.0f) {
            if (Save_Data* p = Active(player)) {
                const int skin = p->U8(SaveOffset::Skin);
                // The skin byte is a 4 by 4 grid: the low two bits are the column, the next two
                // the row. Left and right change the column only and wrap within the row; adding 3
                // is a step of -1 modulo 4, so 4 goes to 7 and 5 to 4.
                p->SetU8(SaveOffset::Skin, static_cast<std::uint8_t>((skin & ~3) | (((skin & 3) + 3) & 3)));
            }
            HostSound(2);
        }
        break;
    case kControllerOptions:
        UpdateControllerOptions(-1.0f, controllerCursor[player], player, 1);
        break;
    default: break;
    }
}

void Memory_Card::OnRight(unsigned char player) {
    if (player >= 4 || player > LastWindow()) return;
    nameExists[player] = 0;
    const unsigned char last = LastWindow();
    switch (state[player]) {
    case kSelectMemoryCard:
        if (last == 3 && usableCardCount > 0) {
            WrapStep(cardCursor[player], 1, usableCardCount);
            HostSound(2);
        }
        break;
    case kPreScan: {
        const bool noCard = usableCardCount == 0;
        if (allSeen && (noCard || CardInfo[defaultCard].status == kFull)) PointAnswer(answer[player], false);
        break;
    }
    case kNewProfile:
    case kContinueWithoutSaving:
    case kMemoryCardUnformatted:
        if (PointAnswer(answer[player], false)) HostSound(2);
        break;
    case kInitProfile:
        WrapStep(keyColumn[player], 1, kKeys);
        keySlide[player] = 1.0f;
        HostSound(2);
        break;
    case kPlayerCharacter:
        if (characterScroll[player] == 0.0f) {
            if (Save_Data* p = Active(player)) {
                const int skin = p->U8(SaveOffset::Skin);
                // The same column step the other way: 7 goes to 4, staying in its row.
                p->SetU8(SaveOffset::Skin, static_cast<std::uint8_t>((skin & ~3) | (((skin & 3) + 1) & 3)));
            }
            HostSound(2);
        }
        break;
    case kControllerOptions:
        UpdateControllerOptions(1.0f, controllerCursor[player], player, 1);
        break;
    default: break;
    }
}

namespace {

void SkinRow(Save_Data* p, int by) {
    if (!p) return;
    const int skin = p->U8(SaveOffset::Skin);
    // Changes bits 2 and 3 only, the row of the skin grid, and wraps: up from 1 gives 13, down
    // from 13 gives 1. The 4 keeps the sum positive for a step of -1.
    p->SetU8(SaveOffset::Skin, static_cast<std::uint8_t>((skin & ~12) | ((((skin >> 2) & 3) + by + 4) & 3) << 2));
}

} // namespace

void Memory_Card::OnUp(unsigned char player) {
    if (player >= 4 || player > LastWindow()) return;
    const unsigned char last = LastWindow();
    switch (state[player]) {
    case kSelectProfile:
        // Blocked during a scroll and once a profile is settled. With fewer than two entries only
        // the new-profile entry exists and there is nowhere to move.
        if (listScroll[player] == 0.0f && !done[player] && profileListLength >= 2) {
            listScroll[player] = -1.0f;
            UpdateCurrentMiniProfileCursor(-1, player);
            HostSound(2);
        }
        break;
    case kSelectMemoryCard:
        if (last < 3 && usableCardCount > 0) {
            WrapStep(cardCursor[player], -1, usableCardCount);
            HostSound(2);
        }
        break;
    case kDeathmatchOptions:
        WrapStep(menuCursor[player], -1, 3);
        HostSound(2);
        break;
    case kPlayerCharacter:
        if (characterScroll[player] == 0.0f) {
            SkinRow(Active(player), -1);
            // Starts the picture slide and at the same time locks further skin changes until it
            // has settled.
            characterScroll[player] = -1.0f;
            HostSound(2);
        }
        break;
    case kControllerOptions:
        WrapStep(controllerCursor[player], -1, 9);
        HostSound(2);
        break;
    default: break;
    }
}

void Memory_Card::OnDown(unsigned char player) {
    if (player >= 4 || player > LastWindow()) return;
    const unsigned char last = LastWindow();
    switch (state[player]) {
    case kSelectProfile:
        if (listScroll[player] == 0.0f && !done[player] && profileListLength >= 2) {
            // Matches the step of +1: the new row begins one row below the centre and slides up.
            listScroll[player] = 1.0f;
            UpdateCurrentMiniProfileCursor(1, player);
            HostSound(2);
        }
        break;
    case kSelectMemoryCard:
        if (last < 3 && usableCardCount > 0) {
            WrapStep(cardCursor[player], 1, usableCardCount);
            HostSound(2);
        }
        break;
    case kDeathmatchOptions:
        WrapStep(menuCursor[player], 1, 3);
        HostSound(2);
        break;
    case kPlayerCharacter:
        if (characterScroll[player] == 0.0f) {
            SkinRow(Active(player), 1);
            characterScroll[player] = 1.0f;
            HostSound(2);
        }
        break;
    case kControllerOptions:
        WrapStep(controllerCursor[player], 1, 9);
        HostSound(2);
        break;
    default: break;
    }
}

void Memory_Card::OnPad(unsigned int control, unsigned char player) {
    if (player >= 4 || player > LastWindow()) return;
    // Any extra button hides the "name exists" message, even one that does nothing else.
    if (state[player] == kInitProfile) nameExists[player] = 0;
    // Only control 4 has a function here. Depending on the state it overwrites a profile, formats
    // a card or switches between small and capital letters.
    if (control != 4) return;
    switch (state[player]) {
    case kSelectProfile: {
        // After a mission the select button already leads to the overwrite question, so this
        // shortcut is off.
        if (listScroll[player] != 0.0f || savingAfterMission) return;
        // The new-profile entry holds nothing that could be overwritten.
        if (CalcWhichProfileWeAreLookingAt(listCursor[player], player, true) >= 0x40) return;
        HostSound(0);
        TriggerNewProfile(player);
        return;
    }
    case kSelectMemoryCard:
        if (selectedCard[player] < kCards && CardInfo[selectedCard[player]].status == kUnformatted) {
            HostSound(0);
            TriggerMemoryCardUnformatted(player, selectedCard[player]);
        }
        return;
    case kInitProfile:
        // Flips between rows 0 and 1 of the key table. The column stays valid because both rows
        // have the same layout, so 'a' turns into 'A'.
        keyRow[player] ^= 1;
        HostSound(2);
        return;
    default: return;
    }
}
