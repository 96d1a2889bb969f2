// The player options screen of the match set-up.
#include "FrontEnd/PlayerOptionsScreenXp.h"

#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Lets player 0 step through the match options of the chosen game type and keeps the other active
// profiles equal to his. The common rows and the game rows share one cursor, Row; a left or right
// step edits profile 0, then CopyIntoAllProfiles spreads the values. GameEntries and GameIndexes
// turn a game row into an option number, which selects both the profile offset edited and the text
// drawn. OnInit takes the backup before a step can be made, since OnPad restores from it.
const std::uint32_t PlayerOptionsScreen::PlayerOptionTable[5] = {2970075403u, 3118176976u, 3154461603u, 606680730u,
                                                                 525053811u};
// Indexed by option number, not by row. Numbers 10 to 18 hold 0 because GameIndexes has no entry
// with those numbers.
const std::uint32_t PlayerOptionsScreen::GameOptionTable[24] = {
    1424687848u, 3907685542u, 3401695403u, 1424687848u, 1424687848u, 3211869497u, 3401695403u, 688742050u,
    3526983764u, 544992221u,  0u,          0u,          0u,          0u,          0u,          0u,
    0u,          0u,          0u,          459250690u,  3401695403u, 2446908286u, 1424687848u, 3401695403u};
// Game rows per game type. Type 5 has 4, so Rows() gives 9 and the cursor runs from 0 to 8. An
// entry above 5 would run into the next type's group in GameIndexes.
const std::uint8_t GameEntries[10] = {0, 0, 2, 2, 2, 4, 3, 2, 0, 0};
// Ten groups of five option numbers, one group per game type. The padding zeros look the same as
// option 0, so GameEntries alone tells how many count: type 2 uses 0 and 1, type 3 uses 2 and 3.
const std::uint8_t GameIndexes[50] = {0, 0, 0, 0, 0, 0, 0,  0,  0,  0, 0,  1,  0, 0, 0, 2, 3,
                                      0, 0, 0, 4, 5, 0, 0,  0,  6,  7, 8,  9,  0, 19, 20, 21, 0,
                                      0, 22, 23, 0, 0, 0, 0, 0,  0,  0, 0,  0,  0, 0, 0, 0};
const std::uint32_t TraitTable[5] = {1328265846u, 4269178238u, 981507308u, 1978781013u, 2077586693u};
const std::uint32_t SpeedTable[3] = {1328265846u, 1102711770u, 1452340477u};
const std::uint32_t DMGameNamesOptions[8] = {1036775977u, 2116951828u, 2214208307u, 3384334842u,
                                             4174482477u, 1074784115u, 2915835582u, 3791329498u};

namespace {

Save_Data* OptionsProfile() { return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr; }
// A missing game info or a type outside 0 to 9 becomes type 2, so the result can index GameEntries
// without a further check.
int OptionsGameType() {
    const int t = pGameInfo ? pGameInfo->GameType : 2;
    return t >= 0 && t < 10 ? t : 2;
}
bool SkipsFriendlyFire() { return OptionsGameType() == 4 || OptionsGameType() == 5; }

void OptionTrace(const char* what, int row) {
    if (platform::TraceOn("frontend")) scePrintf("frontend: player options %s %d\n", what, row);
}

void ToggleByte(Save_Data& p, int at) { p.SetU8(at, p.U8(at) ? 0 : 1); }

// A stepped time in seconds with the two values the cycle jumps over.
float StepTime(float v, float step, float skipA, float skipB, float up, float down, float low, float high,
               float belowLow, float aboveHigh) {
    // A step of 1 or -1 moves v by 60 seconds. For options 2 and 6, 120 up gives 180, which jumps
    // to 300; 300 down gives 240, which jumps to 120; 60 down gives 0, which wraps to 300. The
    // cycle is 60, 120, 300.
    v += 60.0f * step;
    if (v == skipA || v == skipB) v = step > 0 ? up : down;
    if (v < low) v = belowLow;
    if (v > high) v = aboveHigh;
    return v;
}

} // namespace

PlayerOptionsScreen::PlayerOptionsScreen() : LinkScreen(kPlayerOptionsScreen, kGameTypeScreen, {}) {
    mScreenTitleText = 1383228260u;
}

void PlayerOptionsScreen::OnInit() {
    if (pGameInfo) pGameInfo->SetBackupData(0);
    Row = 0;
    mGridX = 48;
    mGridY = 64;
    mGridWidth = 544;
    mGridDivider = 320;
    mChoiceCursor = 0;
    mCursorLocked = true;
}

int PlayerOptionsScreen::Rows() const { return 5 + GameEntries[OptionsGameType()]; }

int PlayerOptionsScreen::GameOption(int row) const {
    // Row 5 is the first game row, so type 5 with row 6 gives 25 + 6 - 5 = 26, which holds option
    // 7.
    const int at = OptionsGameType() * 5 + row - 5;
    return at >= 0 && at < 50 ? GameIndexes[at] : 0;
}

void PlayerOptionsScreen::OnUp(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    int r = Row - 1;
    // For game types 4 and 5 the cursor passes over row 3, from 4 to 2 here and from 2 to 4 in
    // OnDown, so those modes can't change it.
    if (r == 3 && SkipsFriendlyFire()) --r;
    if (r < 0) r = Rows() - 1;
    Row = static_cast<std::int8_t>(r);
}

void PlayerOptionsScreen::OnDown(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    int r = Row + 1;
    if (r == 3 && SkipsFriendlyFire()) ++r;
    if (r >= Rows()) r = 0;
    Row = static_cast<std::int8_t>(r);
}

void PlayerOptionsScreen::OnLeft(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    if (Row < 5)
        IncPlayerOptions(-1.0f);
    else
        IncGameOptions(-1.0f);
    CopyIntoAllProfiles();
}

void PlayerOptionsScreen::OnRight(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    if (Row < 5)
        IncPlayerOptions(1.0f);
    else
        IncGameOptions(1.0f);
    CopyIntoAllProfiles();
}

void PlayerOptionsScreen::IncPlayerOptions(float step) {
    Save_Data* p = OptionsProfile();
    if (!p) return;
    switch (Row) {
    case 0: {
        float v = p->F32(SaveOffset::MpAgentOption) + 100.0f * step;
        v = v < 100.0f ? 100.0f : v > 1000.0f ? 1000.0f : v;
        p->SetF32(SaveOffset::MpAgentOption, v);
        break;
    }
    case 1:
    case 2: {
        const int at = Row == 1 ? SaveOffset::MpRespawn1 : SaveOffset::MpRespawn2;
        float v = p->F32(at) + 5.0f * step;
        // The waits cycle through 0, 5, 10 and 15: 15 up gives 20 and wraps to 0, 0 down gives -5
        // and wraps to 15.
        if (v < 0.0f) v = 15.0f;
        if (v > 15.0f) v = 0.0f;
        p->SetF32(at, v);
        break;
    }
    case 3: ToggleByte(*p, SaveOffset::MpDamageOption); break;
    case 4: ToggleByte(*p, SaveOffset::MpOption200); break;
    default: return;
    }
    OptionTrace("row changed", Row);
}

void PlayerOptionsScreen::IncGameOptions(float step) {
    Save_Data* p = OptionsProfile();
    if (!p) return;
    // The switch runs on the option number, so an option keeps its offset and range whichever row
    // shows it. The offsets must match those in PrintGameOptions and CopyIntoAllProfiles.
    const int option = GameOption(Row);
    switch (option) {
    case 0: ToggleByte(*p, 202); break;
    case 1: {
        int v = p->U8(203) + static_cast<int>(5.0f * step);
        // 25 up gives 30, which becomes 50; 50 down gives 45, which becomes 25. With the wraps at
        // both ends the cycle is 5, 10, 15, 20, 25, 50.
        if (v == 30 || v == 45) v = step > 0 ? 50 : 25;
        if (v < 5) v = 50;
        if (v > 50) v = 5;
        p->SetU8(203, static_cast<std::uint8_t>(v));
        break;
    }
    case 2: p->SetF32(204, StepTime(p->F32(204), step, 180, 240, 300, 120, 60, 300, 300, 60)); break;
    case 3: ToggleByte(*p, 208); break;
    case 4: ToggleByte(*p, 209); break;
    case 5: {
        int v = p->U8(210) + static_cast<int>(2.0f * step);
        // 5 up gives 7, which becomes 10, and 10 down gives 8, which becomes 5. 3 down gives 1 and
        // wraps to 10, so the cycle is 3, 5, 10.
        if (v == 7 || v == 8) v = step > 0 ? 10 : 5;
        if (v < 3) v = 10;
        if (v > 10) v = 3;
        p->SetU8(210, static_cast<std::uint8_t>(v));
        break;
    }
    case 6: p->SetF32(212, StepTime(p->F32(212), step, 180, 240, 300, 120, 60, 300, 300, 60)); break;
    // Adding 5 keeps the sum positive on a step down: 0 gives (0 + 5 - 1) % 5 = 4. The first
    // remainder brings a stored byte above 4 into range.
    case 7: p->SetU8(216, static_cast<std::uint8_t>((p->U8(216) % 5 + 5 + static_cast<int>(step)) % 5)); break;
    case 8: p->SetU8(217, static_cast<std::uint8_t>((p->U8(217) % 3 + 3 + static_cast<int>(step)) % 3)); break;
    case 9: ToggleByte(*p, 218); break;
    case 19: {
        float v = p->F32(236) + 60.0f * step;
        if (v < 0.0f) v = 180.0f;
        if (v > 180.0f) v = 0.0f;
        p->SetF32(236, v);
        break;
    }
    case 20: {
        float v = p->F32(240) + 60.0f * step;
        if (v < 60.0f) v = 180.0f;
        if (v > 180.0f) v = 60.0f;
        p->SetF32(240, v);
        break;
    }
    case 21: ToggleByte(*p, 244); break;
    case 22: ToggleByte(*p, 245); break;
    case 23: {
        float v = p->F32(248) + 60.0f * step;
        // A second step in the same direction passes over 180: 120 up goes to 240, 240 down to
        // 120. The cycle is 120, 240, 300.
        if (v == 180.0f) v += 60.0f * step;
        if (v < 120.0f) v = 300.0f;
        if (v > 300.0f) v = 120.0f;
        p->SetF32(248, v);
        break;
    }
    default: return;
    }
    OptionTrace("game option changed", option);
}

void PlayerOptionsScreen::CopyIntoAllProfiles() {
    if (!pGameInfo) return;
    Save_Data* from = OptionsProfile();
    if (!from) return;
    // Floats and bytes are listed apart because each needs its own accessor. An edited option
    // whose offset is missing here would change for player 0 alone.
    static const int kFloats[] = {188, 192, 196, 204, 212, 220, 228, 236, 240, 248};
    static const int kBytes[] = {1442, 200, 202, 203, 208, 209, 210, 216, 217, 218,
                                 224,  225, 226, 227, 232, 233, 234, 244, 245};
    // HighestPlayerIndex is an index, not a count, so the loop includes it. Empty slots and slots
    // that share player 0's profile are passed over.
    for (int p = 1; p <= pGameInfo->HighestPlayerIndex && p < GameInfo::kPlayers; ++p) {
        Save_Data* to = pGameInfo->ActiveProfile[p];
        if (!to || to == from) continue;
        for (int at : kFloats) to->SetF32(at, from->F32(at));
        for (int at : kBytes) to->SetU8(at, from->U8(at));
    }
}

int PlayerOptionsScreen::OnPad(unsigned int control, unsigned char player) {
    if (control != FE_ACTION1 || player != 0 || !pGameInfo) return 0;
    SelectSound();
    pGameInfo->RestoreBackupData(0);
    OptionTrace("changes undone", Row);
    return 0;
}

void PlayerOptionsScreen::OnUnInit() {
    // Going back copies profile 0 once more, because OnPad restores the backup without calling
    // CopyIntoAllProfiles itself.
    if (!mGoingForward) CopyIntoAllProfiles();
}

void PlayerOptionsScreen::PrintLinks() {
    Save_Data* p = OptionsProfile();
    for (int i = 0; i < 5; ++i) {
        const float y = 72.0f + 25.0f * static_cast<float>(i);
        const bool current = i == Row;
        int flags = current ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        if (i == 3 && SkipsFriendlyFire()) flags = fe::kPrintAltColour;
        fe::Print(PlayerOptionTable[i], 64, y, flags, current ? 1.0f : 0.0f);
        if (current) SelectionArrows(flags, y, i == 0 ? 0.0f : 4.0f);
        if (!p) continue;
        const int value = flags | fe::kPrintCentre;
        if (i == 0) {
            fe::Quad("sound_bar.shader", 342, y, 256, 16, 0, 0, 1, 1,
                     ApplyFadeToColour(current ? 0xffc0c0ffu : 0xff8080ffu));
            const float health = p->F32(SaveOffset::MpAgentOption) / 100.0f;
            // The stored 100 to 1000 becomes 1 to 10 for the bar. The range test keeps values that
            // don't fit an unsigned char away from the cast; they show as 0.
            DisplayVolumeBar(static_cast<unsigned char>(health > 0.0f && health < 11.0f ? health : 0.0f), 386, y, 0);
            fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
        } else if (i == 1 || i == 2) {
            const float wait = p->F32(i == 1 ? SaveOffset::MpRespawn1 : SaveOffset::MpRespawn2);
            if (wait == 0.0f) {
                fe::Print(i == 1 ? 3944132902u : 1205230953u, 472, y, value, current ? 1.0f : 0.0f);
            } else {
                char number[16];
                std::snprintf(number, sizeof number, "%d", static_cast<int>(wait));
                fe::PrintString(number, 452, y, value, current ? 1.0f : 0.0f);
                fe::Print(2888085394u, 492, y, value, current ? 1.0f : 0.0f);
            }
        } else {
            const bool set = p->U8(i == 3 ? SaveOffset::MpDamageOption : SaveOffset::MpOption200) != 0;
            fe::Print(set ? 1729326177u : 3325423334u, 472, y, value, current ? 1.0f : 0.0f);
        }
    }
    PrintGameOptions();
    PrintInstructions(1205360193u, 592, 422, fe::kPrintAlignRight);
    PrintInstructions(2818738805u, 48, 422, 0);
}

void PlayerOptionsScreen::PrintGameOptions() {
    Save_Data* p = OptionsProfile();
    const int type = OptionsGameType();
    // The table has eight names but the type can be 8 or 9, which then take the name of type 2.
    PrintMiniHeader(DMGameNamesOptions[type < 8 ? type : 2], 0xFFFFu, 0xFFFFu, 48, 229, 544, 0);
    for (int r = 5; r < Rows(); ++r) {
        const float y = 258.0f + 25.0f * static_cast<float>(r - 5);
        const bool current = r == Row;
        const int flags = current ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        const int option = GameOption(r);
        fe::Print(GameOptionTable[option < 24 ? option : 0], 64, y, flags, current ? 1.0f : 0.0f);
        if (current) SelectionArrows(flags, y, 4.0f);
        if (!p) continue;
        const int value = flags | fe::kPrintCentre;
        const float param = current ? 1.0f : 0.0f;
        char number[16];
        auto minutes = [&](int at) {
            std::snprintf(number, sizeof number, "%d", static_cast<int>(p->F32(at) / 60.0f));
            fe::PrintString(number, 452, y, value, param);
            fe::Print(3325421076u, 492, y, value, param);
        };
        switch (option) {
        case 1: case 5:
            std::snprintf(number, sizeof number, "%d", p->U8(option == 1 ? 203 : 210));
            fe::PrintString(number, 472, y, value, param);
            break;
        case 2: minutes(204); break;
        case 6: minutes(212); break;
        case 20: minutes(240); break;
        case 23: minutes(248); break;
        case 19:
            if (p->F32(236) == 0.0f)
                fe::Print(1729326087u, 472, y, value, param);
            else
                minutes(236);
            break;
        case 7: fe::Print(TraitTable[p->U8(216) % 5], 472, y, value, param); break;
        case 8: fe::Print(SpeedTable[p->U8(217) % 3], 472, y, value, param); break;
        default: {
            // Gives the profile byte that a toggle option shows; 0 marks an option with no toggle,
            // for which nothing is printed. The entries must agree with the ToggleByte calls in
            // IncGameOptions: option 9 uses byte 218 in both.
            static const int kToggle[24] = {202, 0, 0, 208, 209, 0, 0, 0, 0, 218, 0, 0,
                                            0,   0, 0, 0,   0,   0, 0, 0, 0, 244, 245, 0};
            const int at = option < 24 ? kToggle[option] : 0;
            if (at) fe::Print(p->U8(at) ? 3325646749u : 1729326087u, 472, y, value, param);
            break;
        }
        }
    }
}
