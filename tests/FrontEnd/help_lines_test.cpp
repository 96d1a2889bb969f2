// The help lines at the foot of the screens name the buttons that act
// there: each screen is drawn with the disc's words, the buttons its help
// lines name are read from the text trace, and each named button is pressed
// on a fresh copy of the screen, which must do something with it. The card
// choice says why a card takes no save; the briefing's text stays clear of
// its help line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/DebriefingScreenXp.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/FrontEndInput.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/MemoryCard.h"
#include "FrontEnd/MissionBriefingScreenXp.h"
#include "FrontEnd/ProfileScreensXp.h"
#include "FrontEnd/Quads.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "FrontEnd/TitlePageScreenXp.h"
#include "hud/UniCode.h"
#include "platform/ee/mc.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "platform/iop/mcserv.h"
#include "tests/common/FreshCards.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/hud/HudTestSupport.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/TextWriter.h"

namespace {

enum class Button { Cross, Circle, Square, Triangle, Start };

const char* Name(Button b) {
    switch (b) {
    case Button::Cross: return "cross";
    case Button::Circle: return "circle";
    case Button::Square: return "square";
    case Button::Triangle: return "triangle";
    default: return "start";
    }
}

// The lines the text trace announced at the foot of the screen, and all
// the lines it announced.
std::vector<std::string>& FootLines() {
    static std::vector<std::string> lines;
    return lines;
}
std::vector<std::string>& ScreenLines() {
    static std::vector<std::string> lines;
    return lines;
}

// The buttons a help line names: its button glyph (the trace writes '?'
// for it; the lines' only glyph is cross) and the buttons written out.
std::set<Button> NamedButtons(const std::string& line) {
    std::set<Button> named;
    const std::string words = line.substr(line.find(": ") + 2);
    if (words.find('?') != std::string::npos) named.insert(Button::Cross);
    const std::pair<const char*, Button> written[] = {{"CIRCLE", Button::Circle},
                                                      {"SQUARE", Button::Square},
                                                      {"TRIANGLE", Button::Triangle},
                                                      {"START", Button::Start}};
    for (const auto& [word, button] : written)
        if (words.find(word) != std::string::npos) named.insert(button);
    return named;
}

// What a press leaves for the next screen made: the remembered lines and
// jumps, the strip's stage and the upgrade screen's weapon.
void ForgetPresses() {
    BaseScreenProcess::ResetStatics();
    StoredMissionMode = 0;
    WeaponToUpgrade = 0;
}

struct HelpLines : hudtest::TextFixture {
    ScopedGameInfo info;
    std::vector<std::string> trace = platform::GetSettings().trace;
    bool (*levelOnDisc)(const char*) = SelectMissionScreen::LevelOnDisc;
    float depth = Quad_Z;

    void SetUp() override {
        Words(0);
        SelectMissionScreen::LevelOnDisc = [](const char*) { return true; };
        info->ActiveProfile[0]->ResetProfile(); // mission 2 open and current
        info->GameType = 0;
        info->MissionMode = 0;
        info->NumPadsConnected = 1;
        platform::GetSettings().trace = {"text"};
        platform::SetConsoleHook([](int, const std::string& text) {
            int x = 0, y = 0;
            const std::size_t at = text.find(" at (");
            if (text.rfind("text ", 0) != 0 || at == std::string::npos ||
                std::sscanf(text.c_str() + at, " at (%d, %d)", &x, &y) != 2)
                return;
            ScreenLines().push_back(text);
            if (y >= 415 && y <= 440) FootLines().push_back(text);
        });
    }
    void TearDown() override {
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = trace;
        SelectMissionScreen::LevelOnDisc = levelOnDisc;
        ForgetPresses();
        Quad_Z = depth;
        hudtest::TextFixture::TearDown();
    }
    // The words of a language (its folder's tag before each) as the game
    // finds them in the front end: the global table first, then the generic
    // dialogues, then the front end's file.
    void Words(int language) {
        std::map<std::uint32_t, std::u16string> words;
        for (const tools::TextEntry& e : tools::DemoLevelTexts("frontend")) words[e.id] = e.text;
        for (const tools::TextEntry& e : tools::DemoGenericDialogues()) words[e.id] = e.text;
        for (const tools::TextEntry& e : tools::DemoGlobalTexts()) words[e.id] = e.text;
        std::vector<tools::TextEntry> table;
        for (const auto& [id, text] : words) table.push_back({id, text});
        files.archives["GlobalLanguage.LST"]["ENGLISH\\Global.txt"] = tools::WriteTextTable(tools::Tagged(table, language));
    }
    // A fresh printer (its trace announces every line anew) over the words.
    void FreshPrinter() {
        Make();
        pUniCode = text.get();
        FootLines().clear();
        ScreenLines().clear();
    }
    // The height of the line announced with these words (they end it), -1
    // when none was.
    static int LineAt(const std::string& words) {
        for (std::string line : ScreenLines()) {
            while (!line.empty() && line.back() == '\n') line.pop_back();
            int x = 0, y = 0;
            const std::size_t at = line.find(" at (");
            if (line.size() >= words.size() && line.compare(line.size() - words.size(), words.size(), words) == 0 &&
                std::sscanf(line.c_str() + at, " at (%d, %d)", &x, &y) == 2)
                return y;
        }
        return -1;
    }
};

// Folder cards for the profile windows: card 1A formatted, holding one
// profile, and the card in port 2 unformatted.
struct CardChoiceCards {
    std::string cardsDir = platform::GetSettings().cardsDir;
    explicit CardChoiceCards(GameInfo& info) {
        UseFreshCards();
        Restart();
        info.PlayerPort[0] = 0;
        info.PlayerPadConnected[0] = 1;
        Memory_Card& mc = info.MemoryCard;
        mc.CheckMemoryCards();
        Save_Data& owner = info.Profile[0];
        owner.ResetProfile();
        owner.SetU8(SaveOffset::InUse, 1);
        owner.SetName("OWNER");
        owner.InitProfileForSaving();
        info.ActiveProfileSlot[0] = 0;
        mc.selectedCard[0] = 0;
        EXPECT_TRUE(mc.SaveProfile(0));
        owner.ResetProfile();
        // The next scan finds the cards anew and reads the profile back.
        Restart();
        platform::pads::LoadScriptText("plug 0 dualshock2\ncard 2A unformatted\n");
    }
    static void Restart() {
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
        platform::iop::StartMcServ();
        Memory_Card::InitDone = 0;
        for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
    }
    ~CardChoiceCards() {
        platform::pads::LoadScriptText("plug 0 dualshock2\n");
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
        Memory_Card::InitDone = 0;
        for (Memory_Card::Card& c : Memory_Card::CardInfo) c = Memory_Card::Card{};
        platform::GetSettings().cardsDir = cardsDir;
    }
};

// The one-window profile screen on its card choice, the cursor on the
// usable card `row` (0: card 1A, 1: the unformatted card in port 2).
std::unique_ptr<BaseScreenProcess> CardChoice(int row) {
    auto s = std::make_unique<ProfileSelect_1PScreen>();
    BaseScreenProcess::mCurrentScreen = s.get();
    s->OnInit();
    s->mFade = 0.0f;
    for (int f = 0; f < 30; ++f) {
        s->PrintLinks();
        platform::VBlank();
    }
    Memory_Card& mc = pGameInfo->MemoryCard;
    mc.TriggerSelectMemoryCard(0);
    mc.cardCursor[0] = static_cast<std::uint8_t>(row);
    s->PrintLinks();
    return s;
}

// Presses a button on a screen; true when the screen did something with it:
// it leaves, jumps, or changes what `state` reads.
bool Acts(BaseScreenProcess& s, Button b, const std::function<int()>& state) {
    BaseScreenProcess::mJumping = false;
    const int before = state ? state() : 0;
    int left = 0;
    switch (b) {
    case Button::Cross:
    case Button::Start: left = s.OnSelect(0); break;
    case Button::Circle: left = s.OnPad(FE_ACTION2, 0); break;
    case Button::Square: left = s.OnPad(FE_ACTION1, 0); break;
    case Button::Triangle: left = s.OnBack(0); break;
    }
    return left != 0 || BaseScreenProcess::mJumping || (state && state() != before);
}

// Runs an equipment screen's frames until no model slides.
void Settle(EquipmentSelectScreen& s) {
    for (int f = 0; f < 60; ++f) s.PrintLinks();
    s.mFade = 0.0f;
}

TEST_F(HelpLines, NameTheButtonsThatActOnEachScreen) {
    CardChoiceCards cards(*info);
    struct Case {
        const char* what;
        std::function<void(GameInfo&)> profile;               // the profile before the screen opens
        std::function<std::unique_ptr<BaseScreenProcess>()> make; // a screen ready for input
        int frames;                                            // frames drawn to read its help lines
        std::set<Button> named;
        std::function<int(BaseScreenProcess&)> state; // what a press may change besides leaving
    };
    auto equipment = [](int line) {
        return [line]() -> std::unique_ptr<BaseScreenProcess> {
            auto s = std::make_unique<EquipmentSelectScreen>();
            s->OnInit();
            Settle(*s);
            for (int i = 0; i < line; ++i) {
                s->OnDown(0);
                Settle(*s);
            }
            return s;
        };
    };
    auto strip = []() -> std::unique_ptr<BaseScreenProcess> {
        auto s = std::make_unique<SelectMissionScreen>();
        s->OnInit();
        s->mFade = 0.0f;
        return s;
    };
    auto title = [](float logo) {
        return [logo]() -> std::unique_ptr<BaseScreenProcess> {
            auto s = std::make_unique<TitlePageScreen>();
            s->OnInit();
            s->mFade = 0.0f;
            BaseScreenProcess::Logocounter = logo;
            return s;
        };
    };
    auto missing = []() -> std::unique_ptr<BaseScreenProcess> {
        auto s = std::make_unique<SelectMissionScreen>();
        s->OnInit();
        s->mFade = 0.0f;
        s->NotOnDisc = 1; // the panel over the strip: the mission's level is not on this disc
        return s;
    };
    auto stage = [](BaseScreenProcess& s) {
        const auto& strip = static_cast<SelectMissionScreen&>(s);
        return int(strip.Stage) + 2 * int(strip.NotOnDisc);
    };
    auto window = [](BaseScreenProcess&) { return int(pGameInfo->MemoryCard.state[0]); };
    auto unspent = [](GameInfo& g) { g.ActiveProfile[0]->SetU16(SaveOffset::UpgradePoints, 2); };
    auto locked = [](GameInfo& g) { g.ActiveProfile[0]->SetU8(SaveOffset::CurrentMission, 3); };
    const std::set<Button> selectBack = {Button::Cross, Button::Triangle};
    const Case cases[] = {
        {"equipment, primary weapon", nullptr, equipment(0), 1, {Button::Circle, Button::Cross, Button::Triangle}, nullptr},
        {"equipment, secondary weapon", nullptr, equipment(1), 1, {Button::Square, Button::Cross, Button::Triangle}, nullptr},
        {"equipment, grenade", nullptr, equipment(2), 1, {Button::Square, Button::Cross, Button::Triangle}, nullptr},
        // Unspent upgrade points: the primary weapon's line alternates.
        {"equipment, primary weapon, points unspent", unspent, equipment(0), 40,
         {Button::Circle, Button::Square, Button::Cross, Button::Triangle}, nullptr},
        {"mission strip, open mission", nullptr, strip, 1, {Button::Square, Button::Cross, Button::Triangle}, stage},
        {"mission strip, locked mission", locked, strip, 1, {Button::Square, Button::Triangle}, stage},
        // The panel saying the mission's level is not on this disc takes
        // select and back alone: the profile page's square goes with it.
        {"mission strip, level not on this disc", nullptr, missing, 1, selectBack, stage},
        // The card choice: select saves on a card that takes it, else asks
        // to go on without saving; square formats an unformatted card.
        {"card choice, a formatted card", nullptr, [] { return CardChoice(0); }, 1, selectBack, window},
        {"card choice, an unformatted card", nullptr, [] { return CardChoice(1); }, 1,
         {Button::Cross, Button::Square, Button::Triangle}, window},
        {"briefing",
         nullptr,
         []() -> std::unique_ptr<BaseScreenProcess> {
             auto s = std::make_unique<MissionBriefingScreen>();
             s->OnInit();
             s->mFade = 0.0f;
             return s;
         },
         1, selectBack, nullptr},
        {"debriefing",
         nullptr,
         []() -> std::unique_ptr<BaseScreenProcess> {
             auto s = std::make_unique<DebriefingScreen>();
             s->OnInit();
             s->mFade = 0.0f;
             return s;
         },
         1, {Button::Cross}, nullptr},
        // Start is taken once the logo has arrived, not before.
        {"title page, logo flying in", nullptr, title(0.5f), 1, {}, nullptr},
        {"title page, logo arrived", nullptr, title(1.0f), 1, {Button::Start}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        info->ActiveProfile[0]->ResetProfile();
        if (c.profile) c.profile(*info);
        std::set<Button> named;
        {
            std::unique_ptr<BaseScreenProcess> s = c.make();
            FreshPrinter();
            for (int f = 0; f < c.frames; ++f) s->PrintLinks();
            for (const std::string& line : FootLines())
                for (Button b : NamedButtons(line)) named.insert(b);
        }
        std::string lines;
        for (const std::string& line : FootLines()) lines += line + "\n";
        EXPECT_EQ(c.named, named) << lines;
        for (Button b : named) {
            ForgetPresses();
            std::unique_ptr<BaseScreenProcess> s = c.make();
            std::function<int()> state;
            if (c.state) state = [&] { return c.state(*s); };
            EXPECT_TRUE(Acts(*s, b, state)) << Name(b) << " is named but does nothing\n" << lines;
        }
        ForgetPresses();
    }
}

// The card choice shows each card's profiles and state; Select on a card
// that takes no save asks whether to go on without saving under the card's
// own message, which names its slot.
TEST_F(HelpLines, TheCardChoiceSaysWhyProgressWouldNotBeSaved) {
    CardChoiceCards cards(*info);
    std::unique_ptr<BaseScreenProcess> s = CardChoice(1);
    FreshPrinter();
    s->PrintLinks();
    std::string lines;
    for (const std::string& line : ScreenLines()) lines += line;
    EXPECT_GE(LineAt(": Profiles: 1"), 0) << lines;
    EXPECT_GE(LineAt(": Unformatted"), 0) << lines;
    EXPECT_EQ(0, s->OnSelect(0));
    ASSERT_EQ(Memory_Card::kContinueWithoutSaving, info->MemoryCard.state[0]);
    FreshPrinter();
    s->PrintLinks();
    lines.clear();
    for (const std::string& line : ScreenLines()) lines += line;
    const int why = LineAt(": The memory card (PS2) in slot 2 is unformatted.");
    const int unsaved = LineAt(": Your progress will not be saved.");
    const int question = LineAt(": Continue without saving?");
    EXPECT_GE(why, 0) << lines;
    EXPECT_GE(unsaved, why + 25) << lines;
    EXPECT_EQ(unsaved + 25, question) << lines;
    // Back: the card choice again, where square formats the card.
    EXPECT_EQ(0, s->OnBack(0));
    EXPECT_EQ(Memory_Card::kSelectMemoryCard, info->MemoryCard.state[0]);
}

// The briefing's paragraphs fade out above the help line in its box's foot:
// drawn with the disc's fonts, at every pixel of the scroll of every
// briefing the disc holds (22 campaign, 10 co-op), in each language (the
// folders' tags lengthen every line), no paragraph glyph reaches down to
// the line's button mark, and the line (its mark the tallest) stands inside
// the box, down to its lower border (444, drawn from 442).
TEST_F(HelpLines, TheBriefingsTextStaysAboveItsHelpLine) {
    tools::DialogueFonts fonts;
    std::string error;
    if (!tools::RenderDialogueFonts(tools::kDejaVuSansBold, fonts, error)) GTEST_SKIP() << error;
    for (const tools::DialogueFont& f : fonts.fonts)
        files.archives["DialogueFonts.LST"]["FRONTENDGUI\\" + f.name + ".BIN"] = tools::WriteDialogueFontBin(f.glyphs);
    platform::GetSettings().trace = {};
    info->NumPadsConnected = 0; // the text moves by the scroll set here alone
    for (int language = 0; language < 5; ++language) {
        Words(language);
        FreshPrinter();
        auto glyph = [&](const hudtest::RecordingTriangles::Quad& q) {
            const std::string name = triangles.MaterialName(q.material);
            if (name == "buttons_all.shader") return true;
            for (const char* font : UniCode::FontNames)
                if (name == std::string(font) + ".shader") return true;
            return false;
        };
        for (int b = 0; b < 32; ++b) {
            const bool coop = b >= 22;
            const int mission = coop ? b - 22 : b;
            SCOPED_TRACE(testing::Message() << "language " << language << (coop ? ", co-op" : ", campaign")
                                            << " mission " << mission);
            info->GameType = coop ? 1 : 0;
            info->ActiveProfile[0]->SetU8(coop ? SaveOffset::CoopCurrentMission : SaveOffset::CurrentMission,
                                          static_cast<std::uint8_t>(mission));
            MissionBriefingScreen s;
            s.OnInit();
            s.mFade = 0.0f;
            float textBottom = 0.0f, helpTop = 1e9f, helpBottom = 0.0f;
            int worstScroll = -1;
            for (int scroll = 0; scroll < 3000 && !s.TextFinished; ++scroll) {
                s.TextScroll = static_cast<float>(scroll);
                triangles.quads.clear();
                s.PrintLinks();
                for (const auto& q : triangles.quads) {
                    if (!glyph(q) || (q.Colour() >> 24) == 0) continue;
                    float top = q.v[0].position.y, bottom = top;
                    for (const auto& v : q.v) {
                        top = std::min(top, v.position.y);
                        bottom = std::max(bottom, v.position.y);
                    }
                    const unsigned rgb = q.Colour() & 0xFFFFFFu;
                    if (rgb == 0xB2F3FDu && top >= 300.0f && bottom > textBottom) {
                        textBottom = bottom;
                        worstScroll = scroll;
                    }
                    if (rgb == 0xFFFFFFu) {
                        helpTop = std::min(helpTop, top);
                        helpBottom = std::max(helpBottom, bottom);
                    }
                }
            }
            EXPECT_TRUE(s.TextFinished);
            EXPECT_GT(textBottom, 324.0f) << "no paragraph shown";
            EXPECT_LT(textBottom, helpTop) << "at scroll " << worstScroll;
            EXPECT_LE(helpBottom, 442.0f);
        }
    }
}

} // namespace
