// The voice recognition screen.
#include "FrontEnd/VoiceRecognitionScreenXp.h"

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/TvSoundScreenXp.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// Runs the voice settings as three modes in one screen. Select moves from the command list to a
// live test of one command, then to choosing its phrasing, then back to the list; Back goes from
// choosing to the test and from the test to the list. Command holds the command being worked on
// while mChoiceCursor changes meaning with the mode, so a mode change has to reposition the
// cursor. PrintLinks runs the recogniser first, then checks the device, which can force the list
// mode, and only then draws.
VEXAVoiceRecognition* pVoiceRec = nullptr;

namespace {

constexpr int kVoiceRows = 11;
constexpr int kVoiceScrollMax = 7;

// Falls back to language 1 when there is no game info or the stored index is 6 or more, so the
// table lookups and saved-phrase offsets below agree on one language.
int VoiceLanguageInPlay() { return pGameInfo && pGameInfo->VoiceLanguage < 6 ? pGameInfo->VoiceLanguage : 1; }

// Takes an offset as the save profile counts it and rebases it to player 0's settings block. It
// returns a live reference and does not test pGameInfo, so callers must do that first.
std::uint8_t& VoiceOption(int offset) { return pGameInfo->ControllerSettings[0][offset - SaveOffset::Options]; }

const unsigned* PhraseTable() { return VoiceRecLanguageData[VoiceLanguageInPlay()].phraseText; }

void VoiceTrace(const char* what, int value) {
    if (platform::TraceOn("frontend")) scePrintf("frontend: voice screen %s %d\n", what, value);
}

} // namespace

VoiceRecognitionScreen::VoiceRecognitionScreen()
    : LinkScreen(kVoiceRecognitionScreen, kOptionsScreen, {kOptionsScreen}) {}

void VoiceRecognitionScreen::OnInit() {
    IsVoiceRecOn();
    mChoiceCursor = 0;
    Scroll = 0;
    mCursorLocked = true;
    pVoiceRec = VEXAVoiceRecognition::Instance();
    if (!pGameInfo) return;
    // The live setting is the source here and the profile receives the copy, not the reverse.
    if (Save_Data* p = pGameInfo->ActiveProfile[0]) p->SetU8(SaveOffset::VoiceControl, VoiceOption(SaveOffset::VoiceControl));
    pGameInfo->VoiceControlEnabled[0] = 1;
}

// Asks nothing despite its name: it puts the screen into list mode. Cursor and Scroll are left
// alone, so callers leaving another mode must place the cursor themselves.
void VoiceRecognitionScreen::IsVoiceRecOn() {
    Mode = 1;
    mLinkCount = 0;
    mChoiceCount = kVoiceRows;
}

// Entry 0 of the phrase table belongs to no command; command c owns the five entries from c * 5 +
// 1, so command 3 has 16 to 20. Counting stops at the first zero entry.
int VoiceRecognitionScreen::NumberOfVariations(int command) const {
    if (command < 0 || command >= NUM_VOICE_COMMANDS) return 0;
    int n = 0;
    while (n < 5 && PhraseTable()[command * 5 + 1 + n] != 0) ++n;
    return n;
}

int VoiceRecognitionScreen::WhichVariations(int command, int phrase) const {
    if (command < 0 || command >= NUM_VOICE_COMMANDS || phrase < 0 || phrase >= kVoicePhrases) return -1;
    for (int v = 0; v < 5; ++v) {
        const unsigned id = PhraseTable()[command * 5 + 1 + v];
        // Text ids are compared, not table indexes, so a phrase listed elsewhere with the same
        // text still matches. Zero entries are skipped, or an empty slot could match an empty
        // phrase.
        if (id != 0 && id == PhraseTable()[phrase]) return v;
    }
    return -1;
}

int VoiceRecognitionScreen::ChosenPhrase(int command) {
    // Each language keeps 17 bytes, one per command: language 2, command 3 lies 37 bytes past
    // VoicePhrases.
    const int at = SaveOffset::VoicePhrases + 17 * VoiceLanguageInPlay() + command;
    const int first = command * 5 + 1;
    if (!pGameInfo) return first;
    std::uint8_t& v = VoiceOption(at);
    if (v < first || v > first + 4) {
        // A card's byte outside the command's phrasings: its first.
        platform::ConsoleError("front end: voice command %d's phrasing %d is not one of its own; %d is used\n",
                               command, v, first);
        // The repair goes through the reference into the settings, so the list, which asks for
        // each visible row on every draw, does not report the same byte again.
        v = static_cast<std::uint8_t>(first);
    }
    return v;
}

// More than a query: when the device is gone it also drops a running test or choice and returns to
// the list.
bool VoiceRecognitionScreen::VoiceRecPluggedIn() {
    const std::uint8_t port = pGameInfo ? pGameInfo->PlayerPort[0] : GameInfo::kNoPort;
    const bool usable = port != GameInfo::kNoPort && pVoiceRec && pVoiceRec->IsDeviceAvailable(port);
    if (!usable) {
        // Must come before IsVoiceRecOn, which sets Mode to 1 and would hide that a test needs
        // switching off.
        if (Mode != 1) SwitchOffTestVoiceRec();
        IsVoiceRecOn();
        // Repeated on each draw without a device, so the cursor is pulled back to the on/off row
        // and the command rows stay out of reach.
        mChoiceCursor = 0;
    }
    return usable;
}

// fromList is true only when the cursor stands on a list row. Coming back from choosing, the
// cursor counts phrasings, so Command must be kept as it is.
void VoiceRecognitionScreen::SwitchOnTestVoiceRec(bool fromList) {
    Mode = 2;
    // Row 0 is the on/off switch, hence the minus one: cursor 4 with Scroll 2 gives command 5.
    // This has to be read before the cursor is reset below.
    if (fromList) Command = static_cast<std::uint8_t>(mChoiceCursor + Scroll - 1);
    Blink = 0;
    mChoiceCursor = 0;
    for (int v = 0; v < 5; ++v) {
        PeakLevel[v] = ShownLevel[v] = FlashLevel[v] = 0.0f;
        FlashState[v] = 2;
    }
    VoiceTrace("tests command", Command);
    if (!pVoiceRec || !pGameInfo) return;
    // The list is emptied first so that the command under test is the only one activated before
    // the refresh.
    pVoiceRec->ClearCommandList(0);
    pVoiceRec->ActivateCommand(0, Command);
    pVoiceRec->RefreshCommandList(pGameInfo->PlayerController[0]);
}

// Refreshes with an emptied command list and leaves Mode untouched; the caller decides which mode
// follows.
void VoiceRecognitionScreen::SwitchOffTestVoiceRec() {
    if (!pVoiceRec || !pGameInfo) return;
    pVoiceRec->ClearCommandList(0);
    pVoiceRec->RefreshCommandList(pGameInfo->PlayerController[0]);
}

void VoiceRecognitionScreen::OnUp(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    if (Mode == 1) {
        // On the first command row the list scrolls under a still cursor, so the on/off row is
        // reached only once Scroll is back to 0.
        if (mChoiceCursor == 1 && Scroll > 0)
            --Scroll;
        else if (mChoiceCursor > 0)
            --mChoiceCursor;
    } else if (Mode == 3) {
        const int n = NumberOfVariations(Command);
        // Wraps within the existing phrasings: with three of them, up from 0 goes to 2.
        if (n > 0) mChoiceCursor = mChoiceCursor == 0 ? n - 1 : mChoiceCursor - 1;
    }
}

void VoiceRecognitionScreen::OnDown(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    if (Mode == 1) {
        if (mChoiceCursor == kVoiceRows - 1) {
            // The furthest position is cursor 10 with Scroll 7, which is command 16, the last of
            // the 17.
            if (Scroll < kVoiceScrollMax) ++Scroll;
        } else {
            ++mChoiceCursor;
        }
    } else if (Mode == 3) {
        const int n = NumberOfVariations(Command);
        if (n > 0) mChoiceCursor = mChoiceCursor + 1 >= n ? 0 : mChoiceCursor + 1;
    }
}

void VoiceRecognitionScreen::OnLeft(unsigned char player) {
    if (player != 0 || Mode != 1 || mChoiceCursor != 0 || !pGameInfo) return;
    ScrollSound();
    // A reference, so the toggle changes the live settings at once; the profile then gets the same
    // value.
    std::uint8_t& on = VoiceOption(SaveOffset::VoiceOption);
    on = on ? 0 : 1;
    if (Save_Data* p = pGameInfo->ActiveProfile[0]) p->SetU8(SaveOffset::VoiceOption, on);
    VoiceTrace("voice control", on);
    IsVoiceRecOn();
}

// The switch has two values, so both directions do the same.
void VoiceRecognitionScreen::OnRight(unsigned char player) { OnLeft(player); }

int VoiceRecognitionScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    SelectSound();
    if (Mode == 1) {
        if (mChoiceCursor != 0) SwitchOnTestVoiceRec(true);
    } else if (Mode == 2) {
        // The peak levels survive this step, so the choosing page shows what the test measured.
        // The cursor is still 0 from the start of the test, as up and down do not move it there.
        Mode = 3;
        SwitchOffTestVoiceRec();
    } else {
        if (pGameInfo)
            VoiceOption(SaveOffset::VoicePhrases + 17 * VoiceLanguageInPlay() + Command) =
                static_cast<std::uint8_t>(Command * 5 + 1 + mChoiceCursor);
        VoiceTrace("phrasing chosen", static_cast<int>(Command * 5 + 1 + mChoiceCursor));
        IsVoiceRecOn();
        // Reverses the sum made on entry: command 5 with Scroll 2 returns to row 4.
        mChoiceCursor = Command - Scroll + 1;
    }
    return 0;
}

int VoiceRecognitionScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    BackSound();
    if (Mode == 1) {
        mBacked = true;
        return 1;
    }
    if (Mode == 2) {
        IsVoiceRecOn();
        mChoiceCursor = Command - Scroll + 1;
        SwitchOffTestVoiceRec();
        return 0;
    }
    // Restarts the test for the same command, which also zeroes its meters.
    SwitchOnTestVoiceRec(false);
    return 0;
}

void VoiceRecognitionScreen::PrintList(bool usable) {
    const bool onRow = mChoiceCursor == 0;
    PrintMiniHeader(0x6d551bedu, 0xFFFFu, 0xFFFFu, 48, 64, 544, 0);
    DrawBox(48, 80, 592, 113, 3, 1.0f);
    const std::uint32_t line = ApplyFadeToColour(0xff808080u);
    fe::Print(0x6392ef35u, 64, 88, fe::kPrintHighlight, onRow ? 1.0f : 0.0f);
    DrawHighlightLine(64, 84, 576, 84, line, 0);
    DrawHighlightLine(64, 109, 576, 109, line, 0);
    DrawHighlightLine(320, 84, 320, 109, line, 0);
    DrawHighlightLine(576, 84, 576, 109, line, 0);
    const bool on = pGameInfo && VoiceOption(SaveOffset::VoiceOption) != 0;
    fe::Print(on ? kOnText : kOffText, 464, 88, 6, onRow ? 1.0f : 0.0f);
    if (onRow) {
        SetArrowColour();
        fe::PrintString("\t", 330.0f - 8.0f * Arrowtimer, 88, fe::kPrintHighlight, 1.0f);
        fe::PrintString("\b", 572.0f + 8.0f * Arrowtimer, 88, fe::kPrintHighlight | fe::kPrintAlignRight, 1.0f);
    }
    PrintMiniHeader(0x09283eb8u, 0xcbbb512du, 0xFFFFu, 48, 127, 544, 0);
    DrawBox(48, 143, 592, 401, 3, 1.0f);
    fe::SetColours(ApplyFadeToColour(usable ? 0xffb2f3fdu : 0x605394c0u),
                   ApplyFadeToColour(usable ? 0xff5394c0u : 0x605394c0u), ApplyFadeToColour(0xff000000u),
                   ApplyFadeToColour(0x605394c0u));
    for (int i = 1; i <= 10; ++i) {
        const float y = 151.0f + 25.0f * static_cast<float>(i - 1);
        DrawHighlightLine(72, y - 4, 584, y - 4, line, 0);
        // The same mapping from row to command as SwitchOnTestVoiceRec uses; the two must change
        // together.
        const int c = Scroll + i - 1;
        if (c < 0 || c >= NUM_VOICE_COMMANDS) continue;
        const bool current = i == mChoiceCursor;
        const int flags = current ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        fe::Print(VoiceCommandNames[c], 80, y, flags, current ? 1.0f : 0.0f);
        fe::Print(PhraseTable()[ChosenPhrase(c)], 576, y, flags | fe::kPrintAlignRight, current ? 1.0f : 0.0f);
    }
    DrawHighlightLine(72, 397, 584, 397, line, 0);
    for (float x : {72.0f, 320.0f, 584.0f}) DrawHighlightLine(x, 147, x, 397, line, 0);
    if (usable) {
        SetArrowColour();
        if (Scroll > 0) fe::PrintString("\a", 42, 143, 40, 1.25f);
        if (Scroll < kVoiceScrollMax) fe::PrintString("\x06", 42, 381, 40, 1.25f);
    }
    fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
    PrintInstructions(onRow ? 0x47d85641u : 0xfbec7499u, 592, 422, fe::kPrintAlignRight);
}

void VoiceRecognitionScreen::PrintPhrasings(bool test) {
    const int k = Command;
    // Results for other commands are ignored, and left unread in the recogniser.
    if (test && pVoiceRec && pVoiceRec->GetLatestCommand(0) == k) {
        float confidence = pVoiceRec->GetLatestConfidence(0);
        // The meter is ten bars of ten points, so confidence is held to 0 to 100.
        confidence = confidence < 0.0f ? 0.0f : confidence > 100.0f ? 100.0f : confidence;
        const int v = WhichVariations(k, pVoiceRec->GetLatestPhrase(0));
        if (v >= 0) {
            if (confidence > PeakLevel[v]) PeakLevel[v] = confidence;
            FlashState[v] = 0;
            VoiceTrace("heard phrasing", v);
        }
        // Clears the result once read, so one utterance does not restart the flash on every draw.
        pVoiceRec->ClearLatest(0);
    }
    const int n = NumberOfVariations(k);
    PrintMiniHeader(VoiceCommandNames[k < NUM_VOICE_COMMANDS ? k : 0], 0xFFFFu, 0xFFFFu, 48, 124, 544, 0);
    DrawBox(48, 140, 592, 148.0f + 25.0f * static_cast<float>(n), 3, 1.0f);
    const std::uint32_t line = ApplyFadeToColour(0xff808080u);
    for (int v = 0; v < n; ++v) {
        const float y = 148.0f + 25.0f * static_cast<float>(v);
        DrawHighlightLine(56, y - 4, 584, y - 4, line, 0);
        const bool current = !test && v == mChoiceCursor;
        fe::Print(PhraseTable()[k * 5 + 1 + v], 64, y, test ? 0 : (current ? 20 : 4), current ? 1.0f : 0.0f);
        if (test) {
            // The steady meter climbs 2 a draw towards the best score: a peak of 80 takes 40
            // draws.
            ShownLevel[v] += 2.0f;
            if (ShownLevel[v] > PeakLevel[v]) ShownLevel[v] = PeakLevel[v];
            // State 0 raises the flash by 4 a draw to the peak, then holds it for ten draws; after
            // that it sinks by 1 a draw. A peak of 80 is reached in 20 draws.
            if (FlashState[v] == 0) {
                if (FlashLevel[v] < PeakLevel[v]) {
                    FlashLevel[v] += 4.0f;
                    if (FlashLevel[v] > PeakLevel[v]) FlashLevel[v] = PeakLevel[v];
                    FlashHold[v] = 10.0f;
                } else if (--FlashHold[v] <= 0.0f) {
                    FlashState[v] = 1;
                }
            } else if (FlashLevel[v] > 0.0f) {
                FlashLevel[v] -= 1.0f;
                if (FlashLevel[v] < 0.0f) {
                    FlashLevel[v] = 0.0f;
                    FlashState[v] = 2;
                }
            }
        }
        // ShownLevel advances only during a test, so choosing shows the full peak even if the test
        // was left early.
        const float shown = test ? ShownLevel[v] : PeakLevel[v];
        for (int j = 0; j < 10; ++j) {
            // Bar j is lit while j is below a tenth of the level: 45 gives 4.5 and lights bars 0
            // to 4.
            std::uint32_t colour = static_cast<float>(j) < shown * 0.1f ? 0xff00c0ffu : 0x4000c0ffu;
            if (test && static_cast<float>(j) < FlashLevel[v] * 0.1f) colour = 0xffff0000u;
            fe::SetColour(0, ApplyFadeToColour(colour));
            fe::PrintString("\n", 364.0f + 15.0f * static_cast<float>(j), y, 0, 0.0f);
        }
        fe::SetColour(0, ApplyFadeToColour(test ? 0xffb2f3fdu : 0xffffffffu));
    }
    const float bottom = 148.0f + 25.0f * static_cast<float>(n) - 4.0f;
    DrawHighlightLine(56, bottom, 584, bottom, line, 0);
    for (float x : {56.0f, 320.0f, 584.0f}) DrawHighlightLine(x, 144, x, bottom, line, 0);
    fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
    if (test) {
        // Bit 4 shows the prompt for 16 draws and hides it for 16. The byte wraps at 256, a whole
        // number of these cycles, so the rhythm holds.
        if (Blink & 16) {
            fe::Print(0x28c52101u, 320, 90, 10, 1.25f);
            fe::Print(0x28c52101u, 320, 148.0f + 25.0f * static_cast<float>(n) + 20.0f, 10, 1.25f);
        }
        ++Blink;
        fe::Print(0xe97f99c6u, 320, 360, fe::kPrintCentre, 0.0f);
        PrintInstructions(0x5d264264u, 592, 422, fe::kPrintAlignRight);
    } else {
        fe::Print(0x384af144u, 320, 360, fe::kPrintCentre, 0.0f);
        PrintInstructions(0x366e0a8du, 592, 422, fe::kPrintAlignRight);
    }
}

void VoiceRecognitionScreen::PrintLinks() {
    pVoiceRec = VEXAVoiceRecognition::Instance();
    if (pVoiceRec) pVoiceRec->Run();
    // Settled before Mode is tested, because a lost device changes Mode to the list.
    const bool usable = VoiceRecPluggedIn();
    fe::SetMargin(0, 640, 0, 480);
    if (Mode == 1)
        PrintList(usable);
    else
        PrintPhrasings(Mode == 2);
    fe::SetMargin(52, 588, 0, 480);
}
