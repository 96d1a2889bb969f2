// The TV and sound settings screen.
#include "FrontEnd/TvSoundScreenXp.h"

#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/GlobalSound.h"
#include "world/World.h"
#include "world/WorldAudio.h"

// Edits the session's option bytes in place, so a change counts at once and needs no confirmation.
// OnInit copies set 0 of the settings to set 1; Left and Right go through ChangeVariables, which
// writes set 0 and applies the sound rows immediately; action1 in OnPad copies set 1 back.
// PrintLinks reads the bytes afresh on each call. The row number ties the tables together, so a
// reordered row must move in all of them and in the row tests.
const std::uint32_t TvSoundScreenTable[TvSoundScreen::kRows] = {0xaf9e60d1u, 0xc635fa66u, 0x3db5d617u, 0x67136d1au,
                                                                0x30f3a71au};
const std::uint32_t SoundModeTable[3] = {0x1db91c85u, 0x3e3e908cu, 0x0abef2dfu};
// Indexed by the cursor plus one: entry 0 is for a cursor of -1, entries 1 to 5 for the rows.
const std::uint32_t SoundDescriptions[6] = {0x6af3d121u, 0x6af3d122u, 0x6af3d123u,
                                            0x6af3d124u, 0x6af3d125u, 0x6af3d126u};

namespace {

// The session option byte of a profile offset.
std::uint8_t& TvOption(int offset) {
    // The offsets count from the start of the profile but this array starts at the options, hence
    // the subtraction. The result is a reference into the live settings, and pGameInfo must be
    // checked before the call.
    return pGameInfo->ControllerSettings[0][offset - SaveOffset::Options];
}

constexpr int kTvRowOffset[TvSoundScreen::kRows] = {SaveOffset::Blood, SaveOffset::MusicVolume,
                                                    SaveOffset::SpeakerVolume, SaveOffset::GameVolume,
                                                    SaveOffset::SoundMode};
// Only the volume rows, 1 to 3, may index this: row 0 has no group and row 4 lies past the end.
constexpr const char* kTvGroup[4] = {nullptr, "Music", "Speaker", "Game3D"};

// The rows' y: row 0, then two empty rows before rows 1 to 4.
float TvRowY(int row) { return row == 0 ? 108.0f : 183.0f + 25.0f * static_cast<float>(row - 1); }

} // namespace

TvSoundScreen::TvSoundScreen()
    : LinkScreen(kTvSoundScreen, kOptionsScreen, {kOptionsScreen, kTvSoundScreen, kCentreScreenScreen}) {
    mGridX = 48;
    mGridY = 100;
    mGridWidth = 544;
    mGridDivider = 256;
}

void TvSoundScreen::OnInit() {
    mLinkCount = 0;
    mChoiceCount = kRows;
    mChoiceCursor = 0;
    mGridSplit = 1;
    if (!pGameInfo) return;
    pGameInfo->SetBackupData(0);
    // Every OnInit overwrites this copy, so action1 can go back no further than the latest entry
    // to the screen.
    std::memcpy(pGameInfo->ControllerSettings[1], pGameInfo->ControllerSettings[0], GameInfo::kOptionBytes);
    pGameInfo->ScreenSettings[1] = pGameInfo->ScreenSettings[0];
}

void TvSoundScreen::OnLeft(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    ChangeVariables(-1);
}

void TvSoundScreen::OnRight(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    ChangeVariables(1);
}

void TvSoundScreen::ChangeVariables(int delta) {
    if (!pGameInfo || mChoiceCursor < 0 || mChoiceCursor >= kRows) return;
    const int row = static_cast<int>(mChoiceCursor);
    std::uint8_t& value = TvOption(kTvRowOffset[row]);
    if (row == 0) {
        // The direction is ignored: Left and Right both toggle, and any non-zero byte becomes 0.
        value = value ? 0 : 1;
    } else if (row == 4) {
        // The sum is made in an int so that 0 - 1 is seen as negative and wraps to 2, while 2 + 1
        // wraps to 0.
        int mode = static_cast<int>(value) + delta;
        if (mode < 0) mode = 2;
        if (mode > 2) mode = 0;
        value = static_cast<std::uint8_t>(mode);
        pGameInfo->SetSoundMode();
    } else {
        int step = static_cast<int>(value) + delta;
        // Volumes stop at the ends instead of wrapping: 10 + 1 stays 10. Step 7 is applied as a
        // volume of about 0.7.
        step = step < 0 ? 0 : step > 10 ? 10 : step;
        value = static_cast<std::uint8_t>(step);
        const float volume = static_cast<float>(step) * 0.1f;
        // Without a world or its audio the byte is still stored; only the immediate change is
        // skipped.
        if (IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr) audio->SetVolume(kTvGroup[row], volume);
        // The speaker and game rows sound a sample at the new level, even when the step was
        // already at its end; the music row does not.
        if (row >= 2) IGlobalSound::Play("Select", volume);
    }
    if (platform::TraceOn("frontend")) scePrintf("frontend: TV and sound row %d now %d\n", row, value);
}

int TvSoundScreen::OnPad(unsigned int control, unsigned char player) {
    if (player != 0 || !pGameInfo) return 0;
    if (control == FE_ACTION1) {
        // The stored settings come back; volumes already applied stay until
        // their row changes again.
        SelectSound();
        pGameInfo->ScreenSettings[0] = pGameInfo->ScreenSettings[1];
        std::memcpy(pGameInfo->ControllerSettings[0], pGameInfo->ControllerSettings[1], GameInfo::kOptionBytes);
        if (platform::TraceOn("frontend")) scePrintf("frontend: TV and sound settings restored\n");
        return 0;
    }
    if (control == FE_ACTION2) {
        SelectSound();
        // OnSelect is disabled here, so this branch does the selecting itself: it names the
        // target, then sets mSelected and returns 1. Edited values stay in set 0.
        SetJumpToScreen(kCentreScreenScreen);
        mSelected = true;
        return 1;
    }
    return 0;
}

void TvSoundScreen::PrintLinks() {
    PrintMiniHeader(0x3f36a2deu, 0xFFFFu, 0xFFFFu, 48, 79, 544, 0);
    PrintMiniHeader(0x30f3a71au, 0xFFFFu, 0xFFFFu, 48, 154, 544, 0);
    for (int row = 0; row < kRows; ++row) {
        // Row 0 is at 108, row 1 at 183 and row 4 at 258, leaving space for the second header at
        // 154.
        const float y = TvRowY(row);
        const bool selected = row == mChoiceCursor;
        if (row >= 1 && row <= 3)
            fe::Quad("sound_bar.shader", 310, y, 256, 16, 0, 0, 1, 1,
                     ApplyFadeToColour(selected ? 0xffc0c0ffu : 0xff8080ffu));
        const int flags = selected ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        fe::Print(TvSoundScreenTable[row], 64, y, flags, selected ? 1.0f : 0.0f);
        if (selected) SelectionArrows(flags, y, 4.0f);
        // Without game info each row shows 0: off, an empty volume or the first sound mode.
        const std::uint8_t value = pGameInfo ? TvOption(kTvRowOffset[row]) : 0;
        if (row == 0)
            fe::Print(value ? kOnText : kOffText, 440, y, flags | fe::kPrintCentre, selected ? 1.0f : 0.0f);
        else if (row == 4)
            fe::Print(SoundModeTable[value < 3 ? value : 0], 440, y, flags | fe::kPrintCentre, selected ? 1.0f : 0.0f);
        else
            DisplayVolumeBar(value, 354, y, 0);
        fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
    }
    const long long entry = mChoiceCursor + 1;
    // The range test keeps an out-of-range cursor from reading beyond the six descriptions.
    if (entry >= 0 && entry < 6) fe::Print(SoundDescriptions[entry], 320, 360, fe::kPrintCentre, 0.0f);
    PrintInstructions(0x47d85641u, 592, 422, fe::kPrintAlignRight);
    PrintInstructions(0xad063fb6u, 48, 422, 0);
}
