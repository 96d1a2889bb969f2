// The medal page after a mission and the medal cabinet.
#include "FrontEnd/MedalScreensXp.h"

#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Shows medals in two places: one by one after a mission, and as a cabinet with counts.
// GiveMedalScreen asks player 0's profile for a medal in OnInit and again at each select; when
// none is left, checkOtherModes either lets the screen leave or turns it to the points page, from
// which the next select leaves. MedalsAwardsScreen counts the medals in the mission records once,
// in OnInit, and then only moves its cursor. The tables below and both screens share one medal
// index, 0 to 6, and -1 stands for no medal.
const char MedalShaders[7][32] = {"medal_country.shader",  "medal_valor.shader",      "medal_humane.shader",
                                  "medal_vanguard.shader", "medal_cqb.shader",        "medal_headhunter.shader",
                                  "medal_executioner.shader"};
// Printed under the picture on the page after a mission; the cabinet uses MedalTable and
// MedalDescriptionTable instead. All of them must keep the order of MedalShaders.
const std::uint32_t MedalNames[7] = {1265265872u, 3897410918u, 992896391u, 2376310860u,
                                     3592480444u, 844300980u,  844300983u};
const std::uint32_t MedalTable[7] = {2510541861u, 970327650u,  939451429u, 3442750671u,
                                     921484856u,  1281264761u, 1281264762u};
const std::uint32_t MedalDescriptionTable[7] = {2709284407u, 714136899u,  1619279776u, 3681626517u,
                                                1113540798u, 2836920000u, 1327398733u};

namespace {

bool MedalTrace() { return platform::TraceOn("frontend"); }

// Byte offsets into the profile. The first two are read as single bytes, the points earned and
// spent as 16-bit values.
constexpr int kTicks = 1314;
constexpr int kPointsGained = 1315;
constexpr int kPointsEarned = 1436;
constexpr int kPointsSpent = 1438;

// A result that is not null also proves that pGameInfo is set, which checkOtherModes relies on.
Save_Data* Player0() { return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr; }

// The points a profile offers: earned less spent, none when a damaged
// profile records more spent than earned.
unsigned MedalPointsAvailable(const Save_Data& p) {
    const unsigned earned = p.U16(kPointsEarned), spent = p.U16(kPointsSpent);
    // The test comes before the subtraction because unsigned 3 - 5 would wrap to a huge number of
    // points.
    return spent > earned ? 0u : earned - spent;
}

// A fill-in slot from a number.
void FillNumber(int slot, unsigned value) {
    // Room enough for the ten digits of the largest 32-bit value and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    char16_t wide[16];
    UniCode::Char2UniCode(wide, text);
    fe::FillIn(slot, wide);
}

// The best ticks recorded on the current mission of the set in play.
unsigned BestTicks(const Save_Data& p) {
    // The low bit of MissionMode picks the mission set; each set has its own current-mission byte,
    // one after the other. A negative record index counts as no ticks.
    const int mode = pGameInfo ? pGameInfo->MissionMode & 1 : 0;
    const int record = Save_Data::MissionRecord(mode, p.U8(SaveOffset::CurrentMission + mode));
    return record >= 0 ? p.U8(record + SaveOffset::RecBestScore) : 0u;
}

} // namespace

// ---- the medal pages ----------------------------------------------------------------

GiveMedalScreen::GiveMedalScreen() {
    mScreenTitleText = 1525481301u;
    mShowTitle = false;
    mLinkCount = 1;
    mNavigationMode = 1;
    mLinkCursor = 0;
    if (MedalTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kGiveMedalScreen));
}

GiveMedalScreen::~GiveMedalScreen() = default;

kEnumScreen GiveMedalScreen::GetScreenEnum(long link) {
    if (link != 0) {
        REPORT_ERROR(true, "index too high");
        return kNoScreen;
    }
    return kDebriefingScreen;
}

// Besides answering, this switches Page to 1 when it returns false, so callers need not turn the
// page themselves. A missing profile lets the screen leave.
bool GiveMedalScreen::checkOtherModes(bool force) {
    const Save_Data* p = Player0();
    if (force || !p || p->U8(kTicks) == 0) return true;
    Page = 1;
    if (MedalTrace()) {
        const unsigned n = pGameInfo->Difficulty < 3 ? pGameInfo->Difficulty + 1u : 1u;
        scePrintf("frontend: points page: %u of %u ticks, %u points gained, %u available\n", p->U8(kTicks), n,
                  p->U8(kPointsGained), MedalPointsAvailable(*p));
    }
    return false;
}

void GiveMedalScreen::TraceMedal() const {
    if (MedalTrace() && Medal >= 0 && Medal < 7) scePrintf("frontend: medal %d given\n", Medal);
}

// With neither a medal nor ticks the result is not used: Page stays 0, the page shows no picture,
// and the next select leaves.
void GiveMedalScreen::OnInit() {
    Save_Data* p = Player0();
    Page = 0;
    Medal = p ? p->GetNextMedalToAward() : -1;
    if (Medal < 0)
        checkOtherModes(false);
    else
        TraceMedal();
}

int GiveMedalScreen::OnSelect(unsigned char player) {
    // Only the first player may go on, and only after the fade, so one press cannot skip a page
    // that is still appearing.
    if (player != 0 || mFade != 0.0f) return 0;
    if (Page == 1) {
        checkOtherModes(true);
        mSelected = true;
        return 1;
    }
    Save_Data* p = Player0();
    // Nothing here marks a medal as given; the medal pages end when GetNextMedalToAward returns a
    // negative value.
    const signed char next = p ? p->GetNextMedalToAward() : -1;
    if (next >= 0) {
        Medal = next;
        SelectSound();
        TraceMedal();
        return 0;
    }
    // False means the points page has just been turned to, so the screen stays for one more
    // select.
    if (checkOtherModes(false)) {
        mSelected = true;
        return 1;
    }
    return 0;
}

void GiveMedalScreen::PrintLinks() {
    if (Page == 1)
        PrintPointsPage();
    else
        PrintMedalPage();
}

void GiveMedalScreen::PrintMedalPage() {
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    // A page without a medal (none was waiting) shows no picture or name.
    const bool shown = Medal >= 0 && Medal < 7;
    if (shown) fe::Quad(MedalShaders[Medal], 192, 56, 256, 256, 0, 0, 1, 1, white);
    DrawBox(48, 300, 592, 380, 2, 1.0f);
    float y = 310;
    // Each Print result is added to y with a gap, so a text that takes more room pushes the
    // following ones down.
    y += static_cast<float>(fe::Print(3424405785u, 320, y, 10, 1.25f)) + 25.0f;
    y += static_cast<float>(fe::Print(2488761076u, 320, y, 2, 0.0f)) + 20.0f;
    if (shown) fe::Print(MedalNames[Medal], 320, y, 2, 0.0f);
    PrintInstructions(1052854843u, 592, 422, fe::kPrintAlignRight);
}

void GiveMedalScreen::PrintPointsPage() {
    const Save_Data* p = Player0();
    if (!p || !pGameInfo) return;
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    // A difficulty outside easy, normal and hard shows one box.
    const unsigned n = pGameInfo->Difficulty < 3 ? pGameInfo->Difficulty + 1u : 1u;
    const unsigned t = p->U8(kTicks);
    fe::Print(3424405785u, 320, 64, 10, 1.25f);
    // The order of the tests matters: on difficulty 0, n is 1, and one tick matches both t == n
    // and t == 1 but must get the first text.
    fe::Print(t == n ? 73645338u : t == 1 ? 2638886791u : 3265676419u, 320, 90, 10, 1.25f);
    float y = 260;
    // Slot 0 serves two texts in turn, so each number has to be filled in just before the Print
    // that uses it.
    FillNumber(0, BestTicks(*p));
    y += static_cast<float>(fe::Print(3476585451u, 320, y, 2, 0.0f)) + 20.0f;
    const unsigned gained = p->U8(kPointsGained);
    if (gained) {
        FillNumber(0, gained);
        y += static_cast<float>(fe::Print(3930521290u, 320, y, 2, 0.0f)) + 20.0f;
    } else {
        y += static_cast<float>(fe::Print(3696407066u, 320, y, 2, 0.0f)) + 20.0f;
    }
    FillNumber(1, MedalPointsAvailable(*p));
    y += static_cast<float>(fe::Print(768244452u, 320, y, 2, 0.0f)) + 30.0f;
    y += static_cast<float>(fe::Print(691219133u, 320, y, 2, 0.0f)) + 30.0f;
    if (pGameInfo->Difficulty != 2) fe::Print(4219203151u, 320, y, 2, 0.0f);
    // For n = 3, x0 is 167 and the boxes span 169 to 269, 279 to 379 and 389 to 489.
    const float x0 = 320.0f - 51.0f * static_cast<float>(n);
    for (unsigned i = 0; i < n; ++i) {
        const float x = x0 + 110.0f * static_cast<float>(i);
        DrawBox(x + 2, 120, x + 102, 242, 2, 1.0f);
        fe::Quad("objectives_face1.shader", x + 2, 122, 128, 128, 0, 0, 1, 1, white);
        // The ticks fill the boxes from the left: two ticks of three mark the first two.
        if (i < t) fe::Quad("mission_tick.shader", x + 2, 122, 128, 128, 0, 0, 1, 1, white);
    }
    PrintInstructions(1052854843u, 592, 422, fe::kPrintAlignRight);
}

// ---- the cabinet ---------------------------------------------------------------------

MedalsAwardsScreen::MedalsAwardsScreen() {
    mScreenTitleText = 1525481301u;
    mLinkCount = 1;
    mNavigationMode = 1;
    mLinkCursor = 0;
    if (MedalTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kMedalsAwardsScreen));
}

MedalsAwardsScreen::~MedalsAwardsScreen() = default;

kEnumScreen MedalsAwardsScreen::GetScreenEnum(long link) {
    if (link != 0) {
        REPORT_ERROR(true, "index too high");
        return kNoScreen;
    }
    return kPlayerProfileScreen;
}

void MedalsAwardsScreen::OnInit() {
    Medal = 0;
    const Save_Data* p = Player0();
    // Each count is the number of mission records whose byte for that medal is not zero. Without a
    // profile all seven stay 0.
    for (int m = 0; m < 7; ++m) {
        MedalCount[m] = 0;
        for (int i = 0; p && i < SaveOffset::Missions; ++i)
            if (p->U8(SaveOffset::MissionTable + SaveOffset::RecordBytes * i + SaveOffset::RecMedals + m))
                ++MedalCount[m];
    }
    if (MedalTrace())
        scePrintf("frontend: medal cabinet %u %u %u %u %u %u %u\n", MedalCount[0], MedalCount[1], MedalCount[2],
                  MedalCount[3], MedalCount[4], MedalCount[5], MedalCount[6]);
}

void MedalsAwardsScreen::OnLeft(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    // Wraps from the first medal to the last; OnRight wraps the other way.
    Medal = static_cast<std::int8_t>(Medal <= 0 ? 6 : Medal - 1);
}

void MedalsAwardsScreen::OnRight(unsigned char player) {
    if (player != 0) return;
    ScrollSound();
    Medal = static_cast<std::int8_t>(Medal >= 6 ? 0 : Medal + 1);
}

void MedalsAwardsScreen::PrintLinks() {
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    // Halves only the alpha byte of the faded white, so 0xFF becomes 0x7F and the unchosen medals
    // still follow the fade.
    const std::uint32_t half = (white & 0x00FFFFFFu) | ((white >> 24) >> 1) << 24;
    // Brought back into range before it indexes the text tables below.
    if (Medal < 0 || Medal > 6) Medal = 0;
    for (int m = 0; m < 7; ++m) {
        // Pictures 100 wide on a step of 80 overlap by 20; the last one starts at 518 and ends at
        // 618.
        const float x = 38.0f + 80.0f * static_cast<float>(m);
        fe::Quad(MedalShaders[m], x, 100, 100, 100, 0, 0, 1, 1, m == Medal ? white : half);
        if (m == Medal) fe::PrintString("\x06", x + 32, 76, fe::kPrintScaled, 1.25f);
        char count[8];
        std::snprintf(count, sizeof count, "%d", MedalCount[m]);
        fe::PrintString(count, x + 48, 196, fe::kPrintScaled, 1.25f);
    }
    fe::Print(MedalTable[Medal], 320, 300, 10, 1.25f);
    fe::Print(MedalDescriptionTable[Medal], 320, 330, 2, 0.0f);
    PrintInstructions(1205360193u, 592, 422, fe::kPrintAlignRight);
}
