// Every text a front-end screen prints is on the disc: each screen the
// factory makes is drawn with the front end's words as the disc holds them
// and walked through its states by the pad (the cursor over every row and
// value, each button pressed in turn), and the text trace must name no id
// the tables lack ("text 0x... at (x, y) is not on the disc").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/FrontEndInput.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/GameTypeScreenXp.h"
#include "FrontEnd/MemoryCard.h"
#include "FrontEnd/Quads.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "hud/UniCode.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/hud/HudTestSupport.h"
#include "tools/lib/FrontEndSetupTexts.h"
#include "tools/lib/TextWriter.h"

namespace {

// The ids the text trace said the tables lack, by screen.
std::map<std::string, std::set<std::string>>& Missing() {
    static std::map<std::string, std::set<std::string>> missing;
    return missing;
}
std::string& CurrentScreen() {
    static std::string screen;
    return screen;
}

// The front end's words as it finds them: the global table first, then the
// front end's file.
std::map<std::uint32_t, std::u16string> FrontEndWords() {
    std::map<std::uint32_t, std::u16string> words;
    for (const tools::TextEntry& e : tools::DemoLevelTexts("frontend")) words[e.id] = e.text;
    for (const tools::TextEntry& e : tools::DemoGlobalTexts()) words[e.id] = e.text;
    return words;
}

struct ScreenTexts : hudtest::TextFixture {
    ScopedGameInfo info;
    std::vector<std::string> trace = platform::GetSettings().trace;
    bool (*levelOnDisc)(const char*) = SelectMissionScreen::LevelOnDisc;
    float depth = Quad_Z;
    // The walk through the profile windows scans the cards, which opens the
    // card server once (InitDone) and fills the card table: both go back, or
    // a later boot forked from this process would skip the server's opening
    // and never finish its scan.
    std::uint8_t initDone = Memory_Card::InitDone;
    Memory_Card::Card cards[Memory_Card::kCards];

    void SetUp() override {
        std::copy(std::begin(Memory_Card::CardInfo), std::end(Memory_Card::CardInfo), cards);
        std::vector<tools::TextEntry> table;
        for (const auto& [id, text] : FrontEndWords()) table.push_back({id, text});
        files.archives["GlobalLanguage.LST"]["ENGLISH\\Global.txt"] = tools::WriteTextTable(table);
        Make();
        pUniCode = text.get();
        SelectMissionScreen::LevelOnDisc = [](const char*) { return true; };
        Missing().clear();
        platform::GetSettings().trace = {"text"};
        platform::SetConsoleHook([](int, const std::string& line) {
            const std::string tail = " is not on the disc\n";
            if (line.rfind("text 0x", 0) == 0 && line.size() > tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                Missing()[CurrentScreen()].insert(line.substr(5, 10));
        });
    }
    void TearDown() override {
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = trace;
        SelectMissionScreen::LevelOnDisc = levelOnDisc;
        BaseScreenProcess::ResetStatics();
        BaseScreenProcess::mCurrentScreen = nullptr;
        Quad_Z = depth;
        Memory_Card::InitDone = initDone;
        std::copy(std::begin(cards), std::end(cards), Memory_Card::CardInfo);
        hudtest::TextFixture::TearDown();
    }
};

// Draws a frame of the screen (its title, background and links), then its
// links for as long as a model grows in after a change (20 frames), so the
// next press is taken.
void Frames(BaseScreenProcess& s) {
    s.mFade = 0.0f;
    s.RunFrame(nullptr);
    for (int f = 0; f < 20; ++f) {
        s.mFade = 0.0f;
        s.PrintLinks();
    }
}

TEST_F(ScreenTexts, EveryScreenPrintsOnlyTextsOnTheDisc) {
    // A four-player match on the game type screen's side of the session,
    // every pad in place.
    info->NumPadsConnected = 4;
    for (int p = 0; p < 4; ++p) {
        info->PlayerPort[p] = static_cast<std::uint8_t>(p);
        info->PlayerPadConnected[p] = 1;
        info->ActiveProfile[p]->ResetProfile();
    }
    // The presses a screen is walked with: the cursor down and across every
    // row and value, then each button, drawing after each.
    enum Press { Down, Up, Left, Right, Select, Back, Square, Circle };
    std::vector<Press> walk;
    for (int i = 0; i < 12; ++i) walk.insert(walk.end(), {Down, Right, Right, Right, Right, Right});
    walk.insert(walk.end(), {Up, Left, Square, Circle, Select, Up, Select, Right, Select, Left, Left, Select, Back, Back});
    // The campaign, the co-op campaign and a four-player match; the match
    // set-up screens open only in a match's session (the four-player
    // profiles make it).
    const struct {
        int gameType, highestPlayer;
    } sessions[] = {{0, 0}, {1, 1}, {2, 3}};
    for (const auto& session : sessions) {
        for (int e = 0; e < kNumScreens; ++e) {
            const bool setUp = e == kGameTypeScreen || e == kPlayerOptionsScreen || e == kSelectMapScreen;
            if (setUp && session.gameType != 2) continue;
            CurrentScreen() = ScreenName(e);
            SCOPED_TRACE(CurrentScreen());
            info->GameType = session.gameType;
            info->HighestPlayerIndex = static_cast<std::uint8_t>(session.highestPlayer);
            std::unique_ptr<BaseScreenProcess> s(CreateScreen(e));
            if (!s) continue;
            BaseScreenProcess::mCurrentScreen = s.get();
            s->OnInit();
            Frames(*s);
            for (Press press : walk) {
                BaseScreenProcess::mJumping = false;
                for (unsigned char player = 0; player <= session.highestPlayer; ++player) {
                    switch (press) {
                    case Down: s->OnDown(player); break;
                    case Up: s->OnUp(player); break;
                    case Left: s->OnLeft(player); break;
                    case Right: s->OnRight(player); break;
                    case Select: s->OnSelect(player); break;
                    case Back: s->OnBack(player); break;
                    case Square: s->OnPad(FE_ACTION1, player); break;
                    case Circle: s->OnPad(FE_ACTION2, player); break;
                    }
                }
                Frames(*s);
            }
            BaseScreenProcess::mCurrentScreen = nullptr;
            s.reset();
            BaseScreenProcess::ResetStatics();
        }
    }
    for (const auto& [screen, ids] : Missing()) {
        std::string list;
        for (const std::string& id : ids) list += " " + id;
        ADD_FAILURE() << "the " << screen << " screen prints texts the disc lacks:" << list;
    }
}

// Each set-up screen's text is the one the front end finds under its id: no
// other text of the disc (the global table's, another screen's) has the id
// before it.
TEST(SetUpScreenTexts, AreTheOnesTheFrontEndFinds) {
    const std::map<std::uint32_t, std::u16string> words = FrontEndWords();
    for (const tools::TextEntry& e : tools::DemoSetupTexts()) {
        SCOPED_TRACE(testing::Message() << std::hex << e.id);
        const auto found = words.find(e.id);
        ASSERT_NE(words.end(), found);
        EXPECT_TRUE(found->second == e.text) << std::string(found->second.begin(), found->second.end());
    }
}

} // namespace
