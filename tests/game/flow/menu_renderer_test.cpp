// The in-game menu renderer's pages over 1-03, pictured: a development boot
// runs to frame 120, where the world is paused (the view freezes) and a
// machine of the game draws one page a frame at fixed fades, each frame
// snapshot: the veil at three background fades (the frozen view's mean
// brightness falls), the menu page's title band, the yes/no box, an option
// page holding one line of each kind, the end screens at shown times 1.5
// and 3.0 (the letterbox rows black), a four-column results table, the
// objectives screen (6 + 4 slots, the ticks, crosses and gang-leader faces,
// the timer), the three tints over the player's view, the compliance meter
// at three values and the voice indicator. The pages use the demo disc's
// own text ids, and the texts they print ("text" trace) equal a golden.
// The snapshot is the 640 x 448 display: screen line y is its row y - 16.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/State.h"
#include "game/player/Player.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "tests/common/BootSnapshot.h"
#include "world/World.h"
#include "tests/common/DemoDisc.h"

namespace {

constexpr long long kStart = 120; // the world pauses; page 0 is drawn in the next frame
// A frame's drawing reaches the display two frames later: page p is in
// snapshot kStart + 1 + p + kLag.
constexpr long long kLag = 2;
enum Page : int {
    kNoPage = 0,
    kVeilHalf,
    kVeilFull,
    kMenu,
    kDialog,
    kOptions,
    kEndIn,
    kEndFull,
    kResults,
    kObjectives,
    kGasTint,
    kFlashTint,
    kTranqTint,
    kMeterQuarter,
    kMeterHalf,
    kMeterFull,
    kVoice,
    kPages
};

// Draws the page of the frame (its number after kStart) at fixed fades.
class PageState : public IState {
public:
    const char* Run(const Context&) override { return nullptr; }
    void Render(const Context& c) override {
        GameMenuRenderer* r = g_pGameMenuRenderer;
        auto* data = static_cast<GameStateData*>(c.user);
        if (!r || !data) return;
        const long long page = static_cast<long long>(platform::FrameCount()) - kStart - 1;
        // "Resume Game", "Continue From Restart Point", "Restart Mission",
        // "Save And Quit"; "No" and "Yes".
        static const std::uint32_t kEntries[4] = {0x417c6717u, 0x13f808b4u, 0x20262609u, 0x064f33d8u};
        static const std::uint32_t kNoYes[2] = {0x67136c07u, 0xc639579du};
        switch (page) {
        case kNoPage:
            r->SetFades(0.0f, 0.0f);
            break;
        case kVeilHalf:
            r->SetFades(0.0f, 0.5f);
            r->AddMenuScreen(&Empty(), 0.0f); // the veil and an empty page at fade 0
            break;
        case kVeilFull:
            r->SetFades(0.0f, 1.0f);
            r->AddMenuScreen(&Empty(), 0.0f);
            break;
        case kMenu: {
            r->SetFades(1.0f, 1.0f);
            GMScreen s;
            s.entries = kEntries;
            s.count = 4;
            s.selected = 1;
            s.title = 0xeb91c228u; // "Game Menu"
            r->AddMenuScreen(&s, 0.0f);
            break;
        }
        case kDialog: {
            r->SetFades(1.0f, 1.0f);
            GMScreen s;
            s.entries = kNoYes;
            s.count = 2;
            s.title = 0x62c2ed32u; // "Save your progress and quit?"
            r->AddDialog(&s, 0.0f);
            break;
        }
        case kOptions: {
            r->SetFades(1.0f, 1.0f);
            static std::uint8_t onOff = 1, listByte = 1, sliderByte = 6;
            static int listInt = 2, sliderInt = 3;
            static float sliderFloat = 7.0f;
            static GMOption lines[7] = {
                GMOption::OnOff(0xe853dc1eu, kNoYes, &onOff),                   // "Vibration"
                GMOption::ListByte(0x6392ef35u, kEntries, &listByte, 0, 3),     // "Subtitles"
                GMOption::ListInt(0xaf9e60d1u, kEntries, &listInt, 0, 3),       // "Blood"
                GMOption::SliderByte(0x78449c16u, &sliderByte, 0, 10, 1),       // "Music Volume"
                GMOption::SliderInt(0x66018f43u, &sliderInt, 0, 10, 1),         // "Speaker Volume"
                GMOption::SliderFloat(0xefbb1bc5u, &sliderFloat, 0.0f, 10.0f, 1.0f), // "Game Sound Volume"
                GMOption::Label(0x8d20e8d7u),                                   // "Continue?"
            };
            lines[2].reversed = 1;
            GMOptionsScreen s;
            s.lines = lines;
            s.count = 7;
            s.selected = 3;
            s.title = 0x73207f63u; // "Audio/Video"
            r->AddOptionsScreen(&s, 0.0f);
            break;
        }
        case kEndIn:
        case kEndFull: {
            r->SetFades(0.0f, 0.0f);
            GMEndScreen e;
            e.title = 0x396b2420u;   // "Mission Failed"
            e.message = 0x75b7964eu; // "A member of your team died"
            e.tint = 0x00ff0000u;
            const float want = page == kEndIn ? 1.5f : 3.0f;
            e.shown = want - 2.0f * 0.25f;
            r->AddEndScreen(&e, 0.25f);
            break;
        }
        case kResults: {
            r->SetFades(1.0f, 1.0f);
            // "Rank", "Player", "Kills", "Deaths".
            static const std::uint32_t headings[4] = {0xbdc41a9eu, 0xd8f63f4cu, 0x0b2b430bu, 0xe0e754fcu};
            static const float widths[4] = {0.0f, 120.0f, 80.0f, 80.0f};
            static float centres[4];
            GMResultScreen t;
            t.columns = 4;
            t.headings = headings;
            t.widths = widths;
            t.centres = centres;
            t.top = 100.0f;
            t.height = 200.0f;
            r->AddResultsScreen(&t, 0.0f);
            break;
        }
        case kObjectives: {
            r->SetFades(1.0f, 1.0f);
            static GenericObjective o[10];
            static GenericObjective* primary[6];
            static GenericObjective* secondary[4];
            for (int i = 0; i < 10; ++i) {
                o[i].TextIndex = 10 + i;
                o[i].Status = i % 4;
                (i < 6 ? primary[i] : secondary[i - 6]) = &o[i];
            }
            pGameInfo->MissionMode = 1;
            data->gangLeaderCount = 2;
            data->gangLeadersArrested = 1;
            data->countdown = 125.3f;
            GMObjectivesScreen s;
            s.primary = primary;
            s.secondary = secondary;
            s.data = data;
            r->SetFades(2.0f, 0.0f); // the objectives' fade runs to 2
            r->AddObjectivesScreen(&s, 0.25f);
            pGameInfo->MissionMode = 0;
            break;
        }
        case kGasTint:
        case kFlashTint:
        case kTranqTint: {
            auto* player = theWorld ? dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(
                                          data->game->GetPlayerID(0)))
                                    : nullptr;
            if (!player) break;
            const unsigned colour = page == kGasTint ? GasTint(4.0f) : page == kFlashTint ? FlashTint(1.0f, 1.0f)
                                                                                          : TranqTint(1.0f);
            r->AddFade(player, colour);
            break;
        }
        case kMeterQuarter:
        case kMeterHalf:
        case kMeterFull: {
            // The single player's place: centred, its top at the middle.
            const float value = page == kMeterQuarter ? 25.0f : page == kMeterHalf ? 50.0f : 100.0f;
            r->AddComplianceBar(0xffff8000u, value, 100.0f, 320.0f, 240.0f);
            break;
        }
        case kVoice:
            r->AddVoiceRecIndicator(0, 0xff00ff00u, 0xffffffffu);
            break;
        default:
            break;
        }
    }
    // A page without entries or a title (its header box's "no text" id).
    static GMScreen& Empty() {
        static GMScreen s = [] {
            GMScreen e;
            e.title = 0xFFFFu;
            return e;
        }();
        return s;
    }
};

// At kStart: the view freezes and the page machine joins the game.
void InstallPages() {
    if (static_cast<long long>(platform::FrameCount()) != kStart || !theWorld) return;
    Game* game = Game::Instance();
    if (!game) return;
    theWorld->flags |= WORLD_FLAG_PAUSED;
    IStateMachineBuilder* b = IStateMachineBuilder::Create();
    b->Add(NamedState{gs_apszStateStrings[SS_SCORES], new PageState});
    game->SetMachine(GameStateData::kScores, b->Build(gs_apszStateStrings[SS_SCORES]));
    delete b;
}

struct Pictures {
    std::vector<BootPicture> pages;
    std::string text;
};

[[maybe_unused]] Pictures BootPages() {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/menu_renderer";
    std::filesystem::create_directories(dir);
    const std::string textFile = dir + "/text.txt";
    std::filesystem::remove(textFile);
    for (int p = 0; p < kPages; ++p) std::filesystem::remove(BootSnapshotPath(dir, kStart + 1 + kLag + p));
    const bool ok = RunBootChild([&] {
        UseHandDrivenClock(InstallPages);
        static std::ofstream* text = new std::ofstream(textFile);
        platform::SetConsoleHook([](int, const std::string& s) {
            if (s.rfind("text", 0) == 0 && static_cast<long long>(platform::FrameCount()) > kStart) *text << s << std::flush;
        });
        platform::Settings& settings = platform::GetSettings();
        UseFreshCards();
        settings.frameLimit = kStart + 1 + kLag + kPages;
        settings.pace = false;
        settings.trace = {"text"};
        settings.snapshotFrames = {{kStart + 1 + kLag, kStart + kLag + kPages}};
        settings.snapshotDir = dir;
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-03";
        char* argv[] = {prog, map, level, nullptr};
        BrondelsMain(3, argv);
        _exit(3);
    });
    Pictures out;
    if (!ok) return out;
    for (int p = 0; p < kPages; ++p) out.pages.push_back(ReadBootPicture(BootSnapshotPath(dir, kStart + 1 + kLag + p)));
    std::ifstream in(textFile);
    std::stringstream s;
    s << in.rdbuf();
    out.text = s.str();
    return out;
}

// Mean brightness (the three channels) of a screen rectangle (480-line
// coordinates).
[[maybe_unused]] double Mean(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            sum += (c[0] + c[1] + c[2]) / 3.0;
            ++n;
        }
    return n ? sum / n : 0.0;
}

// The mean of one channel (0 red, 1 green, 2 blue) over a rectangle.
[[maybe_unused]] double Channel(const BootPicture& shot, int channel, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            sum += shot.At(x, y)[channel];
            ++n;
        }
    return n ? sum / n : 0.0;
}

#ifndef BRONDELS_SANITIZE
TEST(MenuRendererPictures, EveryPageOverLevel103) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const Pictures shots = BootPages();
    ASSERT_EQ(static_cast<std::size_t>(kPages), shots.pages.size());
    for (int p = 0; p < kPages; ++p) ASSERT_EQ(640, shots.pages[p].width) << p;
    const auto& page = shots.pages;
    // The veil: the frozen view darkens with the background fade.
    const double clear = Mean(page[kNoPage], 100, 100, 540, 380);
    const double half = Mean(page[kVeilHalf], 100, 100, 540, 380);
    const double full = Mean(page[kVeilFull], 100, 100, 540, 380);
    EXPECT_GT(clear, 40.0);
    EXPECT_LT(half, clear * 0.6);
    EXPECT_LT(full, half * 0.7);
    // Each page changes the veiled picture where it draws: the menu page's
    // title band (y 32-53) and grid; the dialog's box, which ends above the
    // bottom border (that band keeps the view's brightness); the option
    // page's title band; the results table's title band; the objectives
    // screen's faces and timer row.
    const double veilTop = Mean(page[kVeilFull], 48, 30, 592, 56);
    EXPECT_GT(Mean(page[kMenu], 48, 30, 592, 56), veilTop + 4.0);
    EXPECT_GT(Mean(page[kDialog], 0, 420, 640, 464), Mean(page[kVeilFull], 0, 420, 640, 464) + 15.0);
    EXPECT_GT(Mean(page[kOptions], 48, 30, 592, 56), veilTop + 4.0);
    EXPECT_GT(Mean(page[kResults], 48, 30, 592, 56), veilTop + 4.0);
    EXPECT_GT(Mean(page[kObjectives], 0, 360, 640, 464), Mean(page[kVeilFull], 0, 360, 640, 464));
    // The end screens: red tinted, the letterbox rows (130 lines at the top
    // and the bottom) darker than the band between them.
    for (Page p : {kEndIn, kEndFull}) {
        SCOPED_TRACE(p);
        const double middle = Mean(page[p], 0, 180, 640, 300);
        EXPECT_LT(Mean(page[p], 0, 16, 640, 125), middle * 0.75);
        EXPECT_LT(Mean(page[p], 0, 360, 640, 464), middle * 0.75);
        EXPECT_GT(Channel(page[p], 0, 100, 200, 540, 300), 2.0 * Channel(page[p], 1, 100, 200, 540, 300));
    }
    // The tints over the player's view: green for gas, light grey for the
    // flash, black for the tranquilliser.
    EXPECT_GT(Channel(page[kGasTint], 1, 100, 100, 540, 380), Channel(page[kGasTint], 0, 100, 100, 540, 380) + 15.0);
    EXPECT_GT(Mean(page[kFlashTint], 100, 100, 540, 380), clear + 15.0);
    EXPECT_LT(Mean(page[kTranqTint], 100, 100, 540, 380), clear * 0.75);
    // The objectives page's signs (a green tick for each completed
    // objective, a red cross for each failed one, in the column left of the
    // lines) and the two gang leaders' faces below the box, the arrested
    // one's under a tick.
    const auto count = [](const BootPicture& shot, int x0, int y0, int x1, int y1, auto&& test) {
        int n = 0;
        for (int y = y0 - 16; y < y1 - 16; ++y)
            for (int x = x0; x < x1; ++x)
                if (x >= 0 && y >= 0 && x < shot.width && y < shot.height && test(shot.At(x, y))) ++n;
        return n;
    };
    const auto green = [](const std::uint8_t* c) { return c[1] > 150 && c[0] < 120 && c[2] < 120; };
    const auto red = [](const std::uint8_t* c) { return c[0] > 150 && c[1] < 90 && c[2] < 90; };
    const auto skin = [](const std::uint8_t* c) { return c[0] > 150 && c[1] > 110 && c[2] > 80 && c[0] > c[2] + 40; };
    // The primaries' header prints its words (it was printed in the
    // measuring pass's invisible colours): the band left of its bar.
    EXPECT_GT(Mean(page[kObjectives], 115, 56, 235, 68), Mean(page[kVeilFull], 115, 56, 235, 68) + 20.0);
    // Ten objectives with statuses 0-3: two ticks and two crosses.
    EXPECT_GT(count(page[kObjectives], 107, 60, 137, 330, green), 2 * 40);
    EXPECT_GT(count(page[kObjectives], 107, 60, 137, 330, red), 2 * 40);
    EXPECT_EQ(0, count(page[kVeilFull], 107, 60, 137, 330, green));
    EXPECT_GT(count(page[kObjectives], 96, 340, 162, 464, skin), 300);
    EXPECT_GT(count(page[kObjectives], 172, 340, 238, 464, skin), 300);
    EXPECT_GT(count(page[kObjectives], 96, 340, 162, 464, green), 100);
    EXPECT_EQ(0, count(page[kObjectives], 172, 340, 238, 464, green));
    EXPECT_EQ(0, count(page[kObjectives], 248, 340, 314, 464, skin)); // no third leader
    // The compliance meter under the pivot (320, 240): its orange fill grows
    // with the value, sweeping from the left edge down and round; the
    // quarter fills the left part only, the full meter both halves.
    const auto orange = [](const std::uint8_t* c) { return c[0] > 200 && c[1] > 100 && c[1] < 160 && c[2] < 40; };
    const int quarter = count(page[kMeterQuarter], 263, 240, 377, 297, orange);
    const int halfMeter = count(page[kMeterHalf], 263, 240, 377, 297, orange);
    const int fullMeter = count(page[kMeterFull], 263, 240, 377, 297, orange);
    EXPECT_GT(quarter, 100);
    EXPECT_GT(halfMeter, quarter + 100);
    EXPECT_GT(fullMeter, halfMeter + 100);
    EXPECT_EQ(0, count(page[kMeterQuarter], 321, 240, 377, 297, orange));
    EXPECT_GT(count(page[kMeterFull], 321, 240, 377, 297, orange), 100);
    EXPECT_EQ(0, count(page[kNoPage], 263, 240, 377, 297, orange));
    // The voice indicator at the top right: a green microphone and white waves.
    EXPECT_GT(count(page[kVoice], 547, 36, 592, 81, green), 100);
    EXPECT_EQ(0, count(page[kNoPage], 547, 36, 592, 81, green));
    // The printed texts. The results page is titled with the match's
    // results heading, not the single-player objectives page's.
    EXPECT_NE(std::string::npos, shots.text.find("text at (320, 33): Results\n"));
    const std::string golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/flow/golden/menu_renderer_text.txt";
    std::ifstream in(golden);
    std::stringstream want;
    want << in.rdbuf();
    if (shots.text != want.str()) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/menu_renderer_text.txt") << shots.text;
    EXPECT_EQ(want.str(), shots.text) << "the new lines are in " << BRONDELS_TEST_TMP << "/menu_renderer_text.txt";
}
#endif

} // namespace
