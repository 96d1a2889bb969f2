// The credits and the placeholder screens.
#include "FrontEnd/CreditsScreenXp.h"

#include <cstring>
#include <string>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// The script: a title, a heading, then runs of role lines (style 253) each
// followed by the names under it (style 252), the closing block and the end.
const std::uint8_t CreditTable[CreditsScreen::kTableBytes] = {
    255, 1, 254, 2, 253, 3, 252, 4, 253, 5, 252, 6, 253, 7, 252, 8, 9, 253, 10, 252,
    11, 12, 13, 253, 14, 252, 15, 253, 16, 252, 17, 18, 253, 19, 252, 20, 21, 22, 23, 253,
    24, 252, 25, 26, 27, 253, 28, 252, 29, 30, 253, 31, 252, 32, 253, 33, 252, 34, 35, 36,
    253, 37, 252, 38, 39, 253, 40, 252, 41, 42, 253, 43, 252, 44, 45, 46, 253, 47, 252, 48,
    253, 49, 252, 50, 51, 253, 52, 252, 53, 54, 55, 56, 253, 57, 252, 58, 59, 60, 253, 61,
    252, 62, 63, 253, 64, 252, 65, 253, 66, 252, 67, 68, 69, 253, 70, 252, 71, 72, 253, 73,
    252, 74, 75, 253, 76, 252, 77, 78, 79, 253, 80, 252, 81, 253, 82, 252, 83, 84, 253, 85,
    252, 86, 87, 88, 89, 253, 90, 252, 91, 92, 93, 253, 94, 252, 95, 96, 253, 97, 252, 98,
    253, 99, 252, 100, 101, 102, 253, 103, 252, 104, 105, 253, 106, 252, 107, 108, 253, 109, 252, 110,
    111, 112, 253, 113, 252, 114, 253, 115, 252, 116, 117, 253, 118, 252, 119, 120, 121, 122, 253, 123,
    252, 124, 125, 126, 253, 127, 252, 128, 129, 253, 130, 252, 131, 253, 132, 252, 133, 134, 135, 253,
    136, 252, 137, 138, 253, 139, 252, 140, 255, 143, 254, 144, 253, 145, 252, 146, 253, 147, 252, 148,
    149, 253, 141, 77, 142, 84, 251, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The lines' text ids: 0x43520001 for the first line on.
const std::uint32_t CreditTextEntries[CreditsScreen::kEntries] = {
    0x43520001u, 0x43520002u, 0x43520003u, 0x43520004u, 0x43520005u, 0x43520006u, 0x43520007u, 0x43520008u,
    0x43520009u, 0x4352000au, 0x4352000bu, 0x4352000cu, 0x4352000du, 0x4352000eu, 0x4352000fu, 0x43520010u,
    0x43520011u, 0x43520012u, 0x43520013u, 0x43520014u, 0x43520015u, 0x43520016u, 0x43520017u, 0x43520018u,
    0x43520019u, 0x4352001au, 0x4352001bu, 0x4352001cu, 0x4352001du, 0x4352001eu, 0x4352001fu, 0x43520020u,
    0x43520021u, 0x43520022u, 0x43520023u, 0x43520024u, 0x43520025u, 0x43520026u, 0x43520027u, 0x43520028u,
    0x43520029u, 0x4352002au, 0x4352002bu, 0x4352002cu, 0x4352002du, 0x4352002eu, 0x4352002fu, 0x43520030u,
    0x43520031u, 0x43520032u, 0x43520033u, 0x43520034u, 0x43520035u, 0x43520036u, 0x43520037u, 0x43520038u,
    0x43520039u, 0x4352003au, 0x4352003bu, 0x4352003cu, 0x4352003du, 0x4352003eu, 0x4352003fu, 0x43520040u,
    0x43520041u, 0x43520042u, 0x43520043u, 0x43520044u, 0x43520045u, 0x43520046u, 0x43520047u, 0x43520048u,
    0x43520049u, 0x4352004au, 0x4352004bu, 0x4352004cu, 0x4352004du, 0x4352004eu, 0x4352004fu, 0x43520050u,
    0x43520051u, 0x43520052u, 0x43520053u, 0x43520054u, 0x43520055u, 0x43520056u, 0x43520057u, 0x43520058u,
    0x43520059u, 0x4352005au, 0x4352005bu, 0x4352005cu, 0x4352005du, 0x4352005eu, 0x4352005fu, 0x43520060u,
    0x43520061u, 0x43520062u, 0x43520063u, 0x43520064u, 0x43520065u, 0x43520066u, 0x43520067u, 0x43520068u,
    0x43520069u, 0x4352006au, 0x4352006bu, 0x4352006cu, 0x4352006du, 0x4352006eu, 0x4352006fu, 0x43520070u,
    0x43520071u, 0x43520072u, 0x43520073u, 0x43520074u, 0x43520075u, 0x43520076u, 0x43520077u, 0x43520078u,
    0x43520079u, 0x4352007au, 0x4352007bu, 0x4352007cu, 0x4352007du, 0x4352007eu, 0x4352007fu, 0x43520080u,
    0x43520081u, 0x43520082u, 0x43520083u, 0x43520084u, 0x43520085u, 0x43520086u, 0x43520087u, 0x43520088u,
    0x43520089u, 0x4352008au, 0x4352008bu, 0x4352008cu, 0x4352008du, 0x4352008eu, 0x4352008fu, 0x43520090u,
    0x43520091u, 0x43520092u, 0x43520093u, 0x43520094u, 0x43520095u,
};

namespace {

// Gates the messages in this code, and lets CreditsTraceUpdate skip its byte comparison when the
// trace is off.
bool CreditsTrace() { return platform::TraceOn("frontend"); }

// Notes the record's fields an update changed, as runs of byte offsets.
void CreditsTraceUpdate(unsigned char player, const std::uint8_t* before, const Save_Data& after) {
    if (!CreditsTrace()) return;
    std::string changed;
    const std::uint8_t* now = after.Bytes();
    // The loop header has no step because each branch moves i itself: by one over an equal byte,
    // or past a whole changed run. Changes at bytes 4, 5, 6 and 9 come out as "4-6, 9".
    for (int i = 0; i < Save_Data::kSize;) {
        if (before[i] == now[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < Save_Data::kSize && before[j + 1] != now[j + 1]) ++j;
        changed += (changed.empty() ? "" : ", ") + std::to_string(i) + (j > i ? "-" + std::to_string(j) : "");
        i = j + 1;
    }
    scePrintf("frontend: credits: profile update of player %d: completed %d, saves %u, bytes %s changed\n", player + 1,
              after.U8(SaveOffset::MissionsDone), after.U32(SaveOffset::UpdateCount),
              changed.empty() ? "none" : changed.c_str());
}

// Updates one player's profile in place and traces the difference. The argument indexes
// ActiveProfile, so it must be a valid slot; OnSelect passes 0 and 1. Without a game-info store or
// a profile in the slot nothing happens.
void CreditsUpdateProfile(unsigned char player) {
    Save_Data* p = pGameInfo ? pGameInfo->ActiveProfile[player] : nullptr;
    if (!p) return;
    std::uint8_t before[Save_Data::kSize];
    // The copy has to come before the update, since the trace compares it with the same record
    // afterwards.
    std::memcpy(before, p->Bytes(), sizeof before);
    p->UpdateProfileData();
    CreditsTraceUpdate(player, before, *p);
}

} // namespace

CreditsScreen::CreditsScreen() : LinkScreen(kCreditsScreen, kExtrasScreen, {kExtrasScreen}) {
    mScreenTitleText = 0xe97dbec7u;
    mNavigationMode = 1;
}

void CreditsScreen::OnInit() {
    Scroll = 0.0f;
    mLinkCount = 0;
    // Decided once on entry and then read by the rest of the screen: it chooses whether Select or
    // Back is answered, stops Up from hurrying the roll, and picks the instruction text. Without a
    // game-info store the screen behaves as if entered from the extras.
    EndOfCampaign = pGameInfo && pGameInfo->ReturnState == 1 ? 1 : 0;
    if (CreditsTrace())
        scePrintf("frontend: credits %s\n", EndOfCampaign ? "at the campaign's end: Back refused" : "from the extras");
}

// The gap is added once, when the style code is met, so it separates a block from the one above.
// Names (252) have no gap and follow straight under their role, while a role (253) stands 30
// further down. Any other code gets the title style.
CreditsScreen::Style CreditsScreen::StyleOf(std::uint8_t code) {
    switch (code) {
    case 252: return {0xffb2f3fdu, 1.25f, 0.0f};
    case 253: return {0xffffffffu, 1.25f, 30.0f};
    case 254: return {0xffffffffu, 1.5f, 40.0f};
    default: return {0xffffffffu, 1.5f, 50.0f};
    }
}

// Scales only the top byte, the alpha, and keeps the colour bits. Full strength holds from y 112
// to 320, with a 64-unit ramp on either side: alpha 255 at y 80 gives 255 * 4 * 32 / 255 = 128,
// and so does y 352. At 48 and above it, or at 384 and below it, the result is 0.
std::uint32_t CreditsScreen::ScrollFade(std::uint32_t colour, float y) {
    float a = static_cast<float>(colour >> 24);
    if (y < 112.0f) a = a * 4.0f * (y - 48.0f) / 255.0f;
    else if (y > 320.0f) a = a * 4.0f * (384.0f - y) / 255.0f;
    // The ramps go negative outside 48 to 384 and slightly over 255 at their inner ends (4 * 64 =
    // 256), so the value must be clamped before the cast, or it would spill into the wrong bits.
    a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
    return (colour & 0x00FFFFFFu) | static_cast<std::uint32_t>(a) << 24;
}

// Walks the script from its start on each call, carrying y down from the scroll position, so no
// place in the script is kept between calls. Scroll is the only state that moves, one unit a call.
void CreditsScreen::PrintLinks() {
    const std::uint8_t* script = Script ? Script : CreditTable;
    // At Scroll 0 the script starts at 480. The opening title code adds its gap of 50, making 530,
    // so the first line is not reached until Scroll is 50.
    float y = 480.0f - Scroll;
    Scroll += 1.0f;
    Style style = StyleOf(255);
    // Stops at the first position below 480, as everything after it lies lower still. ScriptBytes
    // must match the script in use, because it is the only bound when no end code is met.
    for (int i = 0; i < ScriptBytes && y <= 480.0f; ++i) {
        const std::uint8_t code = script[i];
        // Codes above the end code change the style and move y but print nothing; the style stays
        // in force until the next such code.
        if (code > kEnd) {
            style = StyleOf(code);
            y += style.gap;
            continue;
        }
        if (code == kEnd) break;
        if (code == 0) continue;
        // A line code beyond the entries prints nothing.
        if (y > 0.0f && code <= kEntries) {
            // Both colours take the screen's own fade first and the scroll fade second, so the
            // black one disappears together with the text.
            fe::SetColours(ScrollFade(ApplyFadeToColour(style.colour), y), 0,
                           ScrollFade(ApplyFadeToColour(0xff000000u), y), 0);
            // Line codes count from 1 and the entries from 0, hence the subtraction; code 0 was
            // skipped above. What Print returns is added to y on top of the fixed 20 below.
            y += static_cast<float>(fe::Print(CreditTextEntries[code - 1], 320, y, 0x1a, style.scale));
        }
        y += 20.0f;
    }
    // Once the whole script has left the top, the credits start again from
    // the bottom; a script without its end code ends at the table's end.
    if (y < 0.0f) {
        Scroll = 0.0f;
        if (CreditsTrace()) scePrintf("frontend: credits start again from the bottom\n");
    }
    // The loop leaves the colours of its last line set, faded by position, so they are set again
    // for the instruction text.
    fe::SetColours(0xffb2f3fdu, 0xff5394c0u, 0xff000000u, 0);
    PrintInstructions(EndOfCampaign ? 0x56faf800u : 0x47d85641u, 592, 422, fe::kPrintAlignRight);
}

// Adds to the one unit PrintLinks moves, so holding Up rolls at 4.85 a frame. It is ignored during
// a fade and in the end-of-campaign mode.
void CreditsScreen::UpPressed(unsigned char) {
    if (mFade == 0.0f && !EndOfCampaign) Scroll += 3.85f;
}

// Takes off 4 against the one unit PrintLinks adds, a net 3 backwards, and stops at 0. Unlike Up,
// it also works at the campaign's end.
void CreditsScreen::DownPressed(unsigned char) {
    if (mFade != 0.0f) return;
    // Held at the start, each frame's pixel is taken back again: noted once.
    const bool wasRunning = Scroll > 1.0f;
    Scroll -= 4.0f;
    if (Scroll < 0.0f) Scroll = 0.0f;
    if (wasRunning && Scroll == 0.0f && CreditsTrace()) scePrintf("frontend: credits rewound to the start\n");
}

// Answers only player 0, after the fade, and only in the end-of-campaign mode. The profiles are
// updated before the jump is set, so the profile screen meets the updated records.
int CreditsScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f || !EndOfCampaign || !pGameInfo) return 0;
    // The value is one less than the number of windows, as the trace below shows: 0 updates one
    // profile and 1 updates both.
    const unsigned char windows = pGameInfo->NumberOfFrontEndWindows();
    if (windows == 0) {
        CreditsUpdateProfile(0);
        SetJumpToScreen(kProfileSelect_1PScreen);
    } else if (windows == 1) {
        CreditsUpdateProfile(0);
        CreditsUpdateProfile(1);
        SetJumpToScreen(kProfileSelect_2PScreen);
    }
    if (CreditsTrace()) scePrintf("frontend: credits: Select with %d front-end windows\n", windows + 1);
    mSelected = true;
    return 1;
}

// The counterpart of OnSelect: it answers only when the credits were opened from the extras, so in
// either mode just one of the two buttons leaves the screen.
int CreditsScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f || EndOfCampaign) return 0;
    BackSound();
    mBacked = true;
    return 1;
}

// kNoScreen stands where the other two screens here name the extras as the place to go back to.
LogosScreen::LogosScreen() : LinkScreen(kLogosScreen, kNoScreen, {kLanguageSelectScreen}) {
    mScreenTitleText = 0xe97dbec7u;
    mNavigationMode = 1;
    mLinkCount = 1;
}

XBOX_LIVEScreen::XBOX_LIVEScreen() : LinkScreen(kXBOX_LIVEScreen, kExtrasScreen, {kExtrasScreen}) {
    mScreenTitleText = 0x0dbc4871u;
    mNavigationMode = 1;
    mLinkCount = 1;
}
