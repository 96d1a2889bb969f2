// The screen-position, controller-diagram and controller-options screens,
// and the printing and changing of one controller option.
#include "FrontEnd/ControllerScreens.h"

#include <cstdio>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Screens.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/World.h"

// Implements three screens over the settings in pGameInfo, plus the two functions that print and
// change one controller option. Slot 0 of ControllerSettings and ScreenSettings holds the live
// values and slot 1 a saved copy: edits go straight to slot 0, and control 4 on the position and
// options screens copies slot 1 back. PrintContrllerSettings and UpdateControllerOptions find
// their bytes through OptionBlock and kRowByte, so what is shown is what is changed.
// ControllModeQuit turns the controller diagram from a menu page into the loading picture, which
// refuses to go back and leaves by itself.
std::uint8_t ControllModeQuit = 0;
float SHIFTY = 32.0f;
// Two sets of 13 labels; byte 14 of the live options picks the set. Not const because OnInit
// rewrites entries 1, 5, 14 and 18, and the values here are those for byte 0 equal to 0.
std::uint32_t ControllerModeLabels[2 * 13] = {
    0x9D1BF3DE, 0x342E93AE, 0xB351BE92, 0x40F60598, 0x575DD4AE, 0x8EC67FEA, 0xE2C50C5F,
    0xC04231F2, 0xAF216AF6, 0xCDD25C9B, 0x9D1BF3DE, 0x47DBCE89, 0x7F596462,
    0x9D1BF3DE, 0x096754DF, 0xB351BE92, 0x40F60598, 0x575DD4AE, 0x907E96B5, 0xE2C50C5F,
    0xC04231F2, 0xAF216AF6, 0xCDD25C9B, 0x9D1BF3DE, 0x47DBCE89, 0x7F596462};
// Each row holds the label's x and y, the line's start and end, and the point the button icon is
// placed around; row i belongs to label i of either set. SHIFTY is added to each y when drawing.
// Row 10's label lands at -28 or -60, above the picture, so just its line and icon show; its text
// is the same as row 0's.
const float PadInfo[13][8] = {
    {200, 60, 250, 80, 210, 110, 210, 110},   {50, 290, 120, 285, 258, 230, 258, 230},
    {50, 100, 150, 120, 210, 178, 210, 178},  {230, 320, 280, 315, 280, 178, 280, 178},
    {300, 280, 340, 275, 340, 178, 340, 178}, {325, 305, 370, 230, 410, 300, 370, 230},
    {325, 60, 330, 80, 390, 178, 390, 178},   {490, 240, 418, 205, 485, 245, 418, 205},
    {490, 160, 448, 178, 485, 165, 448, 178}, {490, 125, 418, 148, 485, 133, 418, 148},
    {200, -60, 250, 80, 210, 100, 210, 100},  {490, 100, 418, 110, 485, 110, 418, 110},
    {470, 70, 418, 100, 465, 80, 418, 100}};
// Titles by row number. The same number indexes kRowByte and selects the cases in the print and
// change functions, so a reordering has to touch all of them.
const std::uint32_t ControllerSetupTable[9] = {0xACD09F1E, 0xA382B6BA, 0x63C3B709, 0x3FD79EFB, 0xCFC59C16,
                                               0x4D264A92, 0xFD921861, 0x1F4BAF73, 0xBEC06C2C};
// The first three texts go on one side of the controller picture and the last four on the other;
// byte 0 of the options decides which side.
const std::uint32_t ControllerSetupHelpTable[7] = {0x342E93AE, 0x4442B098, 0x3F03FA12, 0x682B9674,
                                                   0x68225248, 0x49DBE4C9, 0x3F03FA12};
// Indexed by the value 0-2 of rows 7 and 8. The first entry is also the text that the plain
// two-value rows print for 0.
const std::uint32_t ControllerOffMinMax[3] = {0xC635EEE6, 0xC635E614, 0xC635E104};

namespace {

// The option block a call works on: the live block or the profile's bytes 36..
std::uint8_t* OptionBlock(unsigned char player, unsigned char fromProfile) {
    // Null means there is nothing to work on, and both callers then return without printing or
    // changing anything.
    GameInfo* info = pGameInfo;
    if (!info) return nullptr;
    // The live block ignores player: slot 0 serves whichever player is passed. Only the profile
    // branch below differs by player.
    if (!fromProfile) return info->ControllerSettings[0];
    // The range test must come first, since it protects the index into ActiveProfile.
    if (player > 3 || !info->ActiveProfile[player]) return nullptr;
    // Points into the profile's own bytes, so a change made through it alters the profile
    // directly.
    return info->ActiveProfile[player]->Bytes() + SaveOffset::Options;
}

// The option printer is not a screen method, so it borrows the current screen's fade; with no
// screen the colour passes unchanged.
std::uint32_t CurrentFade(std::uint32_t colour) {
    BaseScreenProcess* s = BaseScreenProcess::mCurrentScreen;
    return s ? s->ApplyFadeToColour(colour) : colour;
}

bool ScreenTrace() { return platform::TraceOn("frontend"); }

// The byte of each row's option in the block (rows 2 and 3 are floats).
constexpr int kRowByte[9] = {0, 1, 4, 8, 12, 13, 14, 15, 16};

} // namespace

// A live option and a profile option differ in form: live rows 2 and 3 appear as bars, the
// profile's as numbers, and row 6 has its own pair of texts for each source.
void PrintContrllerSettings(float x, float y, unsigned int row, unsigned int flags, long selectedRow,
                            unsigned char player, unsigned char fromProfile) {
    // Rows outside 0-8 and players outside 0-3 print nothing.
    if (row > 8 || player > 3) return;
    const std::uint8_t* block = OptionBlock(player, fromProfile);
    if (!block) return;
    const bool selected = static_cast<long>(row) == selectedRow;
    const float glow = selected ? 1.0f : 0.0f;
    const int f = static_cast<int>(flags);
    // Row 5 reads byte 13, for example. Rows 2 and 3 start four-byte floats at 4 and 8, so for
    // them this byte is no usable value and the case below reads the float instead.
    const std::uint8_t value = block[kRowByte[row]];
    switch (row) {
    case 2:
    case 3: {
        const float v = SaveBytes::F32(block, kRowByte[row]);
        if (fromProfile) {
            char text[16];
            // Rounds to a whole number for display: a stored 6.7 prints as 7. The size argument
            // bounds the write to the 16 bytes.
            std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v));
            fe::PrintString(text, x, y, f, glow);
            return;
        }
        // The frame begins 108 left of x and the bar 64 left. On the options screen x is 444, so
        // the frame runs from 336 to 592, the grid's right edge.
        fe::Quad("sound_bar.shader", x - 108, y, 256, 16, 0, 0, 1, 1, CurrentFade(selected ? 0xFFC0C0FFu : 0xFF8080FFu));
        // Limits the value before the cast, because converting a float outside the range of
        // unsigned char is undefined. The cast drops the fraction, so 7.9 draws as 7.
        const float clamped = v < 0.0f ? 0.0f : v > 10.0f ? 10.0f : v;
        DisplayVolumeBar(static_cast<unsigned char>(clamped), x - 64, y, CurrentFade(selected ? 0xFFFFFFFFu : 0xFF808080u));
        return;
    }
    case 6:
        if (fromProfile)
            fe::Print(value == 0 ? 0x9CF439D2u : 0x9890FAEDu, x, y, f, glow);
        else
            fe::Print(value == 0 ? 0x3A8876AAu : 0xFC85BE4Fu, value == 0 ? x : x + 15, y, f, glow);
        return;
    case 7:
    // A byte above 2 prints the last text and never indexes past the table.
    case 8: fe::Print(ControllerOffMinMax[value > 2 ? 2 : value], x, y, f, glow); return;
    default: fe::Print(value == 0 ? 0xC635EEE6u : 0x67136C61u, x, y, f, glow); return;
    }
}

// Three kinds of option share this entry: rows 2 and 3 add delta and stop at 0 and 10, rows 7 and
// 8 step through 0-2 and stop at the ends, and the others flip whatever the sign of delta.
void UpdateControllerOptions(float delta, long row, unsigned char player, unsigned char fromProfile) {
    if (row < 0 || row > 8 || player > 3) return;
    std::uint8_t* block = OptionBlock(player, fromProfile);
    if (!block) return;
    // Comes before the change, so the sound is requested even if the value is already at its limit
    // and stays put.
    if (BaseScreenProcess* s = BaseScreenProcess::mCurrentScreen) s->ScrollSound();
    const int at = kRowByte[row];
    switch (row) {
    case 2:
    case 3: {
        // Works on a local copy so that only a limited value is stored: 9.5 plus 1 gives 10.5 and
        // is written as 10.
        float v = SaveBytes::F32(block, at) + delta;
        if (v < 0.0f) v = 0.0f;
        if (v > 10.0f) v = 10.0f;
        SaveBytes::SetF32(block, at, v);
        break;
    }
    case 7:
    case 8: {
        // Computed as int so that 0 minus 1 is seen as -1 and not as 255. The cast drops any
        // fraction of delta.
        const int v = block[at] + static_cast<int>(delta);
        // An out-of-range result goes to the end that delta points to: 2 plus 1 gives 3 and stays
        // 2, 0 minus 1 stays 0. A stored 7 stepped down gives 6, still out of range, and becomes
        // 0.
        block[at] = static_cast<std::uint8_t>(v < 0 || v > 2 ? (delta > 0.0f ? 2 : 0) : v);
        break;
    }
    // Left and right do the same here. Any value but 1 becomes 1, so a stray 5 is back in the pair
    // 0 and 1 after one press.
    default: block[at] = block[at] == 1 ? 0 : 1; break;
    }
    if (ScreenTrace()) scePrintf("frontend: controller option %ld now %d\n", row, static_cast<int>(row == 2 || row == 3 ? SaveBytes::F32(block, at) : block[at]));
}

// ---- screen position ----------------------------------------------------------------------

CentreScreenScreen::CentreScreenScreen() {
    mLinkCount = 1;
    mLinkCursor = 0;
    mNavigationMode = 1;
    mScreenTitleText = gScreenTextEnum[kCentreScreenScreen];
    // Border and title are switched off here; PrintLinks draws a box, a header and corner brackets
    // of its own.
    mShowBorder = false;
    mShowTitle = false;
    if (ScreenTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kCentreScreenScreen));
}

kEnumScreen CentreScreenScreen::GetScreenEnum(long link) {
    REPORT_ERROR(link >= mLinkCount, "index too high");
    // Covers negative links too, which the check above lets through.
    return link == 0 ? links[0] : kNoScreen;
}

// Works on the live slot only; slot 1 keeps the last saved position until OnSelect, so control 4
// can go back to it.
void CentreScreenScreen::SetScreenPosition(float dx, float dy) {
    if (!pGameInfo) return;
    ScreenSetting& live = pGameInfo->ScreenSettings[0];
    live.OffsetX += dx;
    // One press moves y by 2: from 63 a press down gives 65, which the limit below turns into 64.
    live.OffsetY += 2.0f * dy;
    if (live.OffsetX < -64.0f) live.OffsetX = -64.0f;
    if (live.OffsetX > 64.0f) live.OffsetX = 64.0f;
    if (live.OffsetY < -48.0f) live.OffsetY = -48.0f;
    if (live.OffsetY > 64.0f) live.OffsetY = 64.0f;
    // Follows the limits so that the display never receives an offset outside them. The casts drop
    // fractions.
    Vorn::QIBSetDisplayOffset(static_cast<int>(live.OffsetX), static_cast<int>(live.OffsetY));
}

void CentreScreenScreen::UpPressed(unsigned char player) {
    // Only player 0 may move the picture, and only once the fade has ended; the other three
    // directions, OnSelect and OnPad apply the same test.
    if (player != 0 || mFade != 0.0f) return;
    ScrollSound();
    SetScreenPosition(0, -1);
}

void CentreScreenScreen::DownPressed(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return;
    ScrollSound();
    SetScreenPosition(0, 1);
}

void CentreScreenScreen::LeftPressed(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return;
    ScrollSound();
    SetScreenPosition(-1, 0);
}

void CentreScreenScreen::RightPressed(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return;
    ScrollSound();
    SetScreenPosition(1, 0);
}

int CentreScreenScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f || !pGameInfo) return 0;
    // Makes the live position the saved one, so a later control 4 returns to this point and not to
    // the older one.
    pGameInfo->ScreenSettings[1].OffsetX = pGameInfo->ScreenSettings[0].OffsetX;
    pGameInfo->ScreenSettings[1].OffsetY = pGameInfo->ScreenSettings[0].OffsetY;
    if (ScreenTrace())
        scePrintf("frontend: screen position (%d, %d) kept\n", static_cast<int>(pGameInfo->ScreenSettings[0].OffsetX),
                  static_cast<int>(pGameInfo->ScreenSettings[0].OffsetY));
    mSelected = true;
    return 1;
}

// Undoes moves made since the last save. The display offset is set again because writing the
// fields alone does not move the picture. The result is 0 whether or not anything was restored.
int CentreScreenScreen::OnPad(unsigned int control, unsigned char player) {
    if (player != 0 || mFade != 0.0f || control != 4 || !pGameInfo) return 0;
    ScreenSetting& live = pGameInfo->ScreenSettings[0];
    live.OffsetX = pGameInfo->ScreenSettings[1].OffsetX;
    live.OffsetY = pGameInfo->ScreenSettings[1].OffsetY;
    Vorn::QIBSetDisplayOffset(static_cast<int>(live.OffsetX), static_cast<int>(live.OffsetY));
    return 0;
}

void CentreScreenScreen::PrintLinks() {
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    fe::SetColours(white, white, ApplyFadeToColour(0xFF000000u), white);
    DrawBox(72, 54, 568, 426, 2, 1.0f);
    PrintMiniHeader(0x9AF39AD4u, 65535u, 65535u, 96, 72, 448, 1);
    // Both pairs are centred on (320, 220): 100 to either side, 50 above and below.
    DisplayArrows(220, 420, 220, 320, 170, 270, 1.25f);
    // Each row is one line as x0, y0, x1, y1. Two lines of 64 units meet at each corner of the
    // rectangle from (48, 36) to (592, 444), giving the player edges to line up.
    static const float kBrackets[8][4] = {{48, 36, 112, 36},   {48, 36, 48, 100},   {528, 36, 592, 36},
                                          {592, 36, 592, 100}, {48, 444, 112, 444}, {48, 380, 48, 444},
                                          {528, 444, 592, 444}, {592, 380, 592, 444}};
    for (const auto& b : kBrackets) DrawHighlightLine(b[0], b[1], b[2], b[3], white, 1);
    // The result is added to the second text's y, which moves that text down when the first one
    // reports extra height.
    const float added = fe::Print(0xA2F008ECu, 320, 300, fe::kPrintCentre, 0.0f);
    fe::Print(0x66078918u, 320, 330 + added, fe::kPrintCentre, 0.0f);
}

// ---- controller diagram ---------------------------------------------------------------------

ControllerModeScreen::ControllerModeScreen() {
    mLinkCount = 1;
    mLinkCursor = 0;
    mNavigationMode = 2;
    mScreenTitleText = gScreenTextEnum[kControllerModeScreen];
    mGridX = 48;
    mGridY = 350;
    mColumnStep = 256;
    mGridWidth = 544;
    if (ScreenTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kControllerModeScreen));
}

kEnumScreen ControllerModeScreen::GetScreenEnum(long link) {
    REPORT_ERROR(link >= mLinkCount, "index too high");
    return link == 0 ? links[0] : kNoScreen;
}

void ControllerModeScreen::OnInit() {
    GameInfo* info = pGameInfo;
    if (info) {
        info->SetBackupData(0);
        // Slot 1 is shared with the options screen, so opening the diagram replaces the copy saved
        // there with the current options.
        std::memcpy(info->ControllerSettings[1], info->ControllerSettings[0], GameInfo::kOptionBytes);
    }
    // The diagram has nothing to choose: the cursor is locked and the choice count is zero.
    mCursorLocked = true;
    mChoiceCount = mChoiceCursor = 0;
    mGridWidth = 0;
    // Nonzero byte 0 exchanges labels 1 and 5 of each set, which are entries 14 and 18 in the
    // second. Both outcomes are written out because the table is global and keeps the previous
    // visit's state.
    const bool swapped = info && info->ControllerSettings[0][0] != 0;
    ControllerModeLabels[1] = swapped ? 0x8EC67FEAu : 0x342E93AEu;
    ControllerModeLabels[5] = swapped ? 0x342E93AEu : 0x8EC67FEAu;
    ControllerModeLabels[14] = swapped ? 0x907E96B5u : 0x096754DFu;
    ControllerModeLabels[18] = swapped ? 0x096754DFu : 0x907E96B5u;
    // Set on each entry, since the global may still hold the 0 of the loading role.
    SHIFTY = 32.0f;
    if (ControllModeQuit) {
        SHIFTY = 0.0f;
        mShowBorder = false;
        mShowTitle = false;
    }
}

int ControllerModeScreen::OnBack(unsigned char player) {
    // While the level loads, back is refused and the base handler is not reached.
    if (ControllModeQuit) return 0;
    return BaseScreenProcess::OnBack(player);
}

void ControllerModeScreen::OnUnInit() {
    // In the loading role no front-end screen is to follow, so the jump target is kNoScreen and
    // not the options screen in links.
    if (ControllModeQuit) JumpToScreen(kNoScreen);
}

namespace {
// Lives as long as the program because theWorld keeps its address after PrintLinks has returned.
DemoProgressBar controllerModeProgressBar(170, 420);
} // namespace

void ControllerModeScreen::PrintLinks() {
    const std::uint32_t c = ApplyFadeToColour(0xFFFFFFFFu);
    const int m = pGameInfo && pGameInfo->ControllerSettings[0][14] ? 1 : 0;
    if (ControllModeQuit && (mExitCountdown || mFinished)) fe::SetColour(0, 0xFFB2F3FDu);
    fe::Quad("controller.shader", 48, SHIFTY + 32, 512, 256, 0, 0, 1, 1, c);
    for (int i = 0; i < 13; ++i) {
        const float* p = PadInfo[i];
        // With the second set, m is 1 and label 5 comes from entry 18.
        fe::Print(ControllerModeLabels[m * 13 + i], p[0], p[1] + SHIFTY, 0, 0.0f);
        DrawHighlightLine(p[2], p[3] + SHIFTY, p[4], p[5] + SHIFTY, c, 0);
        // The icon is 32 square and starts 15 left of and above its point: row 0 with SHIFTY 32
        // has its point at (210, 142) and its corner at (195, 127).
        fe::Quad("buttons_all.shader", p[6] - 15, p[7] + SHIFTY - 15, 32, 32, 0, 0.6875f, 1, 0.0625f, c);
    }
    if (ControllModeQuit) {
        fe::Print(0x70C2105Bu, 320, 380, fe::kPrintCentre | fe::kPrintScaled, 1.5f);
        ProgressBar::DrawCells(theVorn ? theVorn->GetTriangleRenderer() : nullptr, controllerModeProgressBar.x,
                               controllerModeProgressBar.y, 0.0f);
        if (theWorld) theWorld->progressBar = &controllerModeProgressBar;
        // The loading picture leaves by itself from its drawing code, but only when the fade-in is
        // complete, so it has been fully visible. The countdown test avoids asking again while an
        // exit is running.
        if (mFade == 0.0f && !mExitCountdown) {
            mNoFade = true;
            ExitThisScreen();
        }
        // Skips the instruction line, since its control has no use while back is refused.
        return;
    }
    PrintInstructions(0x47D85641u, 592, 422, fe::kPrintAlignRight);
}

// ---- controller options ------------------------------------------------------------------------

ControllerSetupScreen::ControllerSetupScreen() {
    mLinkCount = 1;
    mLinkCursor = 0;
    mNavigationMode = 1;
    mScreenTitleText = gScreenTextEnum[kControllerSetupScreen];
    mGridX = 48;
    mGridY = 220;
    mGridWidth = 544;
    mGridDivider = 300;
    if (ScreenTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kControllerSetupScreen));
}

kEnumScreen ControllerSetupScreen::GetScreenEnum(long link) {
    REPORT_ERROR(link >= mLinkCount, "index too high");
    return link == 0 ? links[0] : kNoScreen;
}

void ControllerSetupScreen::OnInit() {
    if (GameInfo* info = pGameInfo) {
        info->SetBackupData(0);
        // Taken on entry, so control 4 restores the values from when this screen was opened,
        // however many rows were changed since.
        std::memcpy(info->ControllerSettings[1], info->ControllerSettings[0], GameInfo::kOptionBytes);
        // The picture position is saved as well, because control 4 here puts it back along with
        // the options.
        info->ScreenSettings[1] = info->ScreenSettings[0];
    }
    // Replaces the constructor's 220. Nine rows then print from y 184 to 384; from 220 the last
    // would be at 428, over the instructions at 422.
    mGridY = 176;
    mChoiceCount = 9;
    mChoiceCursor = 0;
    horizontalPhase = 0.0f;
    // Half a cycle from the horizontal phase, so the two arrow pairs pulse in turn.
    verticalPhase = 0.5f;
}

void ControllerSetupScreen::OnLeft(unsigned char player) {
    // The trailing zeros select player 0 and the live block, so a change takes effect without any
    // confirmation.
    if (player == 0) UpdateControllerOptions(-1.0f, static_cast<long>(mChoiceCursor), 0, 0);
}

void ControllerSetupScreen::OnRight(unsigned char player) {
    if (player == 0) UpdateControllerOptions(1.0f, static_cast<long>(mChoiceCursor), 0, 0);
}

int ControllerSetupScreen::OnPad(unsigned int control, unsigned char player) {
    if (player != 0 || control != 4 || !pGameInfo) return 0;
    SelectSound();
    // Runs before the two copies, so slot 1 has the last word on the options and the picture
    // position.
    pGameInfo->RestoreBackupData(0);
    std::memcpy(pGameInfo->ControllerSettings[0], pGameInfo->ControllerSettings[1], GameInfo::kOptionBytes);
    pGameInfo->ScreenSettings[0] = pGameInfo->ScreenSettings[1];
    if (ScreenTrace()) scePrintf("frontend: controller options restored\n");
    return 0;
}

void ControllerSetupScreen::PrintLinks() {
    const std::uint32_t a = ApplyFadeToColour(0xFFFFFFFFu), b = ApplyFadeToColour(0xFFB2F3FDu);
    const bool swapped = pGameInfo && pGameInfo->ControllerSettings[0][0] != 0;
    fe::Quad("controller.shader", 145, 56, 350, 119.25f, 0, 0.25f, 1, 0.75f, a);
    // Unswapped, three texts stand at the left and four at the right. Swapped, the groups change
    // sides and also use other starting heights.
    for (int i = 0; i < 3; ++i) {
        if (!swapped) fe::Print(ControllerSetupHelpTable[i], 48, 70.0f + 20.0f * static_cast<float>(i), 0, 0.0f);
        else fe::Print(ControllerSetupHelpTable[i], 592, 100.0f + 20.0f * static_cast<float>(i), fe::kPrintAlignRight, 0.0f);
    }
    for (int j = 0; j < 4; ++j) {
        if (!swapped) fe::Print(ControllerSetupHelpTable[3 + j], 592, 80.0f + 20.0f * static_cast<float>(j), fe::kPrintAlignRight, 0.0f);
        else fe::Print(ControllerSetupHelpTable[3 + j], 48, 70.0f + 20.0f * static_cast<float>(j), 0, 0.0f);
    }
    DrawHighlightLine(180, 120, 290, 138, a, 0);
    DrawHighlightLine(364, 138, 460, 108, a, 0);
    fe::Quad("buttons_all.shader", 275, 123, 32, 32, 0, 0.6875f, 1, 0.0625f, a);
    fe::Quad("buttons_all.shader", 349, 123, 32, 32, 0, 0.6875f, 1, 0.0625f, a);
    // Scales the alpha in the top byte and leaves the colour bits alone: alpha 255 with k 0.75
    // becomes 191. k has to stay within 0 to 1, or the result would not fit the byte.
    auto withAlpha = [](std::uint32_t c, float k) {
        return (c & 0x00FFFFFFu) | static_cast<std::uint32_t>(static_cast<float>(c >> 24) * k) << 24;
    };
    const float p = horizontalPhase, q = verticalPhase;
    // Each pair drifts apart as it fades: at phase 0.4 the horizontal arrows stand at 239 and 306
    // with 60 percent of their alpha. The 1024 coordinates keep the other pair out of the picture.
    fe::SetColour(0, withAlpha(b, 1.0f - p));
    if (!swapped) DisplayArrows(245 - 15 * p, 300 + 15 * p, 125, 0, 1024, 1024, 1.25f);
    else DisplayArrows(320 - 15 * p, 370 + 15 * p, 125, 0, 1024, 1024, 1.25f);
    fe::SetColour(0, withAlpha(b, 1.0f - q));
    DisplayArrows(1024, 1024, 0, swapped ? 272.0f : 345.0f, 105 - 10 * q, 150 + 10 * q, 1.25f);
    // Puts colour 0 back to full alpha; otherwise the option rows below would pulse with the
    // arrows.
    fe::SetColour(0, b);
    // Advances once per drawn frame, about 40 frames a cycle, so the pulse speed follows the frame
    // rate.
    horizontalPhase += 0.025f;
    if (horizontalPhase >= 1.0f) horizontalPhase = 0.0f;
    verticalPhase += 0.025f;
    if (verticalPhase >= 1.0f) verticalPhase = 0.0f;
    // The 9 must match mChoiceCount and the row tables; a cursor beyond the drawn rows would
    // select something invisible.
    for (unsigned i = 0; i < 9; ++i) {
        const float y = mGridY + 8 + static_cast<float>(i) * mRowSpacing;
        const bool selected = static_cast<long long>(i) == mChoiceCursor;
        const int flags = selected ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        fe::Print(ControllerSetupTable[i], mGridX + 16, y, flags, selected ? 1.0f : 0.0f);
        if (selected) SelectionArrows(flags, y, 4);
        // The value column is at 48 + 300 + 96 = 444. The cursor goes along so that the printer
        // can highlight the selected row itself.
        PrintContrllerSettings(mGridX + mGridDivider + 96, y, i, static_cast<unsigned>(flags),
                               static_cast<long>(mChoiceCursor), 0, 0);
    }
    PrintInstructions(0x47D85641u, 592, 422, fe::kPrintAlignRight);
    PrintInstructions(0xA8028A75u, 48, 422, 0);
}
