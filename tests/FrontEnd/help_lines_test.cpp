// The help lines at the foot of the screens name the buttons that act
// there: each screen is drawn with the disc's words, the buttons its help
// lines name are read from the text trace, and each named button is pressed
// on a fresh copy of the screen, which must do something with it.
#include <gtest/gtest.h>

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
#include "FrontEnd/MissionBriefingScreenXp.h"
#include "FrontEnd/Quads.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "FrontEnd/TitlePageScreenXp.h"
#include "hud/UniCode.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/hud/HudTestSupport.h"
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

// The lines the text trace announced at the foot of the screen.
std::vector<std::string>& FootLines() {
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
        // The words as the game finds them in the front end: the global
        // table first, then the generic dialogues, then the front end's file.
        std::map<std::uint32_t, std::u16string> words;
        for (const tools::TextEntry& e : tools::DemoLevelTexts("frontend")) words[e.id] = e.text;
        for (const tools::TextEntry& e : tools::DemoGenericDialogues()) words[e.id] = e.text;
        for (const tools::TextEntry& e : tools::DemoGlobalTexts()) words[e.id] = e.text;
        std::vector<tools::TextEntry> table;
        for (const auto& [id, text] : words) table.push_back({id, text});
        files.archives["GlobalLanguage.LST"]["ENGLISH\\Global.txt"] = tools::WriteTextTable(table);
        SelectMissionScreen::LevelOnDisc = [](const char*) { return true; };
        info->ActiveProfile[0]->ResetProfile(); // mission 2 open and current
        info->GameType = 0;
        info->MissionMode = 0;
        info->NumPadsConnected = 1;
        platform::GetSettings().trace = {"text"};
        platform::SetConsoleHook([](int, const std::string& text) {
            int x = 0, y = 0;
            const std::size_t at = text.find(" at (");
            if (text.rfind("text ", 0) == 0 && at != std::string::npos &&
                std::sscanf(text.c_str() + at, " at (%d, %d)", &x, &y) == 2 && y >= 415 && y <= 440)
                FootLines().push_back(text);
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
    // A fresh printer (its trace announces every line anew) over the words.
    void FreshPrinter() {
        Make();
        pUniCode = text.get();
        FootLines().clear();
    }
};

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
    auto stage = [](BaseScreenProcess& s) { return int(static_cast<SelectMissionScreen&>(s).Stage); };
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

} // namespace
