// The debriefing screen.
#include "FrontEnd/DebriefingScreenXp.h"

#include <cstdio>
#include <string>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Shows the finished mission's results as a table of labels and values, one value column for a
// single player or two for co-op. PrintLinks picks one of two layout records by the game type and
// runs the same drawing loop over it, calling the layout's value function for each line and
// profile. The values are read straight from the active profiles, except the time in the timed
// mode, which comes from the game-info store. Labels, spacings and value functions are matched by
// line number alone, so a line added or moved in one must be moved in the others.
const std::uint32_t DebriefingTable[9] = {1203792901u, 2637242392u, 3009977355u, 1970045725u, 3661755504u,
                                          3548491612u, 750851499u,  3813061155u, 2724869304u};
// Text offsets from the top of the box at y 64: the first line's text is at 104 and the last at
// 374. The uneven steps group the lines.
const float ItemSpacing[9] = {40, 65, 105, 130, 170, 195, 220, 260, 310};
// The rule under each line, also measured from y 64. The last falls at 394, just inside the box
// bottom of 400.
const float GreyLineSpacing[9] = {60, 91, 125, 156, 190, 215, 246, 286, 330};
const std::uint32_t COOP_DebriefingTable[7] = {1203792901u, 2637242392u, 1970045725u, 3661755504u,
                                               750851499u,  3813061155u, 2724869304u};
const float COOP_ItemSpacing[7] = {40, 65, 105, 145, 170, 210, 260};
const float COOP_GreyLineSpacing[7] = {60, 91, 125, 165, 190, 236, 280};

namespace {

bool DebriefTrace() { return platform::TraceOn("frontend"); }

// The result fields of a profile.
constexpr int kTime = 1296;
constexpr int kPercent = 1300;
constexpr int kGrade = 1301;
constexpr int kCounts[6] = {1302, 1304, 1310, 1306, 1308, 1312};
constexpr int kCoopTime = 1316;
constexpr int kCoopPercent = 1320;
constexpr int kCoopCounts[4] = {1322, 1326, 1324, 1328};
constexpr int kCoopGrade = 1330;
constexpr int kPlayedMission = 256;
constexpr int kPlayedCoopMission = 257;

// True only when the store exists, which is why the value functions can read pGameInfo directly
// after it.
bool TimedMode() { return pGameInfo && pGameInfo->MissionMode != 0; }

std::string Number(unsigned value) { return std::to_string(value); }

std::string Percent(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", value);
    return text;
}

Save_Data* SlotProfile(int slot) { return pGameInfo ? pGameInfo->ActiveProfile[slot] : nullptr; }

} // namespace

// Grade 0 and anything above 5 give a dash, so an unexpected byte in the profile still prints one
// character.
char DebriefingScreen::GradeLetter(std::uint8_t grade) {
    static const char kLetters[6] = {'-', 'E', 'D', 'C', 'B', 'A'};
    return grade <= 5 ? kLetters[grade] : '-';
}

std::string DebriefingScreen::TimeText(float seconds) {
    char text[32];
    UniCode::CreateTimeString(seconds, text, false);
    return text;
}

std::string DebriefingScreen::SingleValue(const Save_Data& p, int line) {
    switch (line) {
    case 0: return TimeText(TimedMode() ? pGameInfo->MissionTime : p.F32(kTime));
    case 1: return Percent(p.U8(kPercent));
    case 8: return std::string(1, GradeLetter(p.U8(kGrade)));
    default:
        if (line >= 2 && line <= 7) return Number(p.U16(kCounts[line - 2]));
        return std::string();
    }
}

std::string DebriefingScreen::CoopValue(const Save_Data& p, int line) {
    switch (line) {
    case 0: return TimeText(TimedMode() ? pGameInfo->MissionTime : p.F32(kCoopTime));
    case 1: return Percent(p.U8(kCoopPercent));
    case 6: return std::string(1, GradeLetter(p.U8(kCoopGrade)));
    default:
        if (line >= 2 && line <= 5) return Number(p.U16(kCoopCounts[line - 2]));
        return std::string();
    }
}

DebriefingScreen::DebriefingScreen() {
    mScreenTitleText = 2775117572u;
    mLinkCount = 1;
    mNavigationMode = 1;
    mLinkCursor = 0;
    if (DebriefTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kDebriefingScreen));
}

DebriefingScreen::~DebriefingScreen() = default;

// The screen has a single link, so only index 0 is valid; others are reported and lead to no
// screen.
kEnumScreen DebriefingScreen::GetScreenEnum(long link) {
    if (link != 0) {
        REPORT_ERROR(true, "index too high");
        return kNoScreen;
    }
    return kSelectMissionScreen;
}

void DebriefingScreen::OnInit() {
    mTitleText = 822573798u;
    StoredMissionMode = 0;
    // Everything from here on only builds trace text, so leaving early changes nothing on the
    // screen.
    if (!DebriefTrace() || !pGameInfo) return;
    const Save_Data* p0 = SlotProfile(0);
    if (!p0) return;
    std::string line;
    if (pGameInfo->GameType == 0) {
        for (int i = 0; i < 9; ++i) line += (i ? " | " : "") + SingleValue(*p0, i);
        scePrintf("frontend: debriefing single player, mission %u: %s\n", p0->U8(kPlayedMission), line.c_str());
        return;
    }
    const Save_Data* p1 = SlotProfile(1);
    for (int column = 0; column < 2; ++column) {
        const Save_Data* p = column == 0 ? p0 : p1;
        line.clear();
        // Without a second profile the loop does not run, and that player's trace line ends empty.
        for (int i = 0; i < 7 && p; ++i) line += (i ? " | " : "") + CoopValue(*p, i);
        scePrintf("frontend: debriefing co-op, mission %u, player %d: %s\n", p0->U8(kPlayedCoopMission), column + 1,
                  line.c_str());
    }
}

namespace {

// Converts the profile's name to wide characters for the header bar. The buffer holds NameBytes
// characters and the terminator. A missing profile gives an empty name, so the bar is still drawn.
// The width 135 is that of a value box, from x + 16 to x + 151.
void NameHeader(BaseScreenProcess& screen, const Save_Data* profile, float x, float y) {
    char16_t name[SaveOffset::NameBytes + 1];
    UniCode::Char2UniCode(name, profile ? profile->Name().c_str() : "");
    screen.PrintMiniHeader(name, nullptr, nullptr, x, y, 135, 0);
}

// One of the two layouts: its lines' labels and spacing, the bottom of its
// boxes, its value columns (one per player, 151 apart from `columnX`: the
// box from x + 16 to x + 151, the grey line from x + 24 to x + 143, the
// value at x + 24 and the last line's large letter at x + 26), the mission
// header's table and the profile byte naming the mission.
struct DebriefingLayout {
    // Also marks the grade: line number lines - 1 gets the large letter. The three arrays below
    // need this many entries.
    int lines;
    const std::uint32_t* labels;
    const float* items;
    const float* greys;
    float bottom;
    float columnX;
    int columns;
    const std::uint32_t* missionNames;
    // The number of entries in missionNames, used as the bound for the mission byte.
    int missions;
    int playedMission;
    std::string (*value)(const Save_Data&, int);
};

const DebriefingLayout kSingleLayout{9,   DebriefingTable, ItemSpacing, GreyLineSpacing,  400, 306, 1,
                                     MissionName, 22, kPlayedMission, DebriefingScreen::SingleValue};
// With columnX 290 the boxes run from 306 to 441 and from 457 to 592, leaving 16 between them and
// 16 after the label box, which ends at 290.
const DebriefingLayout kCoopLayout{7,   COOP_DebriefingTable, COOP_ItemSpacing, COOP_GreyLineSpacing, 350, 290, 2,
                                   CoopMissionName, 10, kPlayedCoopMission, DebriefingScreen::CoopValue};

} // namespace

// Needs the first player's profile, since the mission number is read from it in both layouts. The
// frames and headers are drawn first and the lines over them.
void DebriefingScreen::PrintLinks() {
    if (!pGameInfo || !SlotProfile(0)) return;
    const DebriefingLayout& l = pGameInfo->GameType == 0 ? kSingleLayout : kCoopLayout;
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    const std::uint32_t main = ApplyFadeToColour(0xFFB2F3FDu);
    const std::uint32_t grey = ApplyFadeToColour(0xFF808080u);
    DrawBox(48, 64, 290, l.bottom, 1, 1.0f);
    DrawHighlightLine(48, 64, 48, l.bottom, white, 1);
    DrawHighlightLine(48, l.bottom, 290, l.bottom, white, 1);
    for (int column = 0; column < l.columns; ++column) {
        const float c = l.columnX + 151.0f * static_cast<float>(column);
        DrawBox(c + 16, 64, c + 151, l.bottom, 3, 1.0f);
        NameHeader(*this, SlotProfile(column), c + 16, 64);
    }
    // A played mission outside its table names none.
    const std::uint8_t mission = SlotProfile(0)->U8(l.playedMission);
    if (mission < l.missions) PrintMiniHeader(l.missionNames[mission], 0xFFFFu, 0xFFFFu, 48, 64, 242, 0);
    PrintInstructions(1459288064u, 592, 422, fe::kPrintAlignRight);
    for (int i = 0; i < l.lines; ++i) {
        // Set again for each line, so labels and values alternate between the two colours,
        // starting with white.
        fe::SetColour(0, i % 2 == 0 ? white : main);
        const float line = 64 + l.greys[i];
        const float item = 64 + l.items[i];
        DrawHighlightLine(64, line, 290, line, grey, 0);
        fe::Print(l.labels[i], 64, item, 0, 0.0f);
        for (int column = 0; column < l.columns; ++column) {
            const Save_Data* p = SlotProfile(column);
            const float c = l.columnX + 151.0f * static_cast<float>(column);
            DrawHighlightLine(c + 24, line, c + 143, line, grey, 0);
            // Tested after the grey line is drawn, so a column without a profile keeps its rules
            // and only lacks the values.
            if (!p) continue;
            // The grade is printed at 1.5 scale and raised by 8 to sit on the same row as its
            // label.
            if (i == l.lines - 1)
                fe::PrintString(l.value(*p, i).c_str(), c + 26, item - 8, fe::kPrintScaled, 1.5f);
            else
                fe::PrintString(l.value(*p, i).c_str(), c + 24, item, i == 0 ? 128 : 0, 0.0f);
        }
    }
}
