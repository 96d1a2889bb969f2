// The front end's side of the movie player: the first screen chosen from the
// argument string, and the two hand-offs with their strings and their order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "tests/common/ScopedGameInfo.h"
#include "FrontEnd/Screens.h"
#include "FrontEnd/GameOptionsScreenXp.h"
#include "FrontEnd/GameSelectScreenXp.h"
#include "FrontEnd/TitlePageScreenXp.h"
#include "FrontEnd/ExtrasScreenXp.h"
#include "core/Main.h"
#include "platform/ee/kernel.h"
#include "platform/host/CallLog.h"
#include "platform/host/Console.h"
#include "tests/common/DemoDisc.h"

namespace {

struct Launched {
    std::string path, argument;
};

std::vector<std::string>* g_events = nullptr;

[[noreturn]] void RecordLaunch(const char* path, const char* argument) { throw Launched{path, argument}; }

TEST(FrontEndFirstScreen, ArgumentTable) {
    ScopedGameInfo info;
    struct Case {
        const char* argument;
        int returnState;
        unsigned char unlockedBefore;
        kEnumScreen screen;
        unsigned char unlockedAfter;
    };
    const Case cases[] = {
        {"5       attract", 0, 0, kTitlePageScreen, 5},
        {"0       pelkina", 0, 0, kExtrasScreen, 0},
        {"8       attract", 0, 0, kTitlePageScreen, 0},
        {"", 0, 0, kGameOptionsScreen, 0},
        {nullptr, 0, 0, kGameOptionsScreen, 0},
        {"3       tolvard", 0, 4, kExtrasScreen, 7},
        {"2       ryk", 0, 0, kExtrasScreen, 2},
        {"0       copyrigh", 0, 0, kGameOptionsScreen, 0},
        {"0       attractx", 0, 0, kGameOptionsScreen, 0},
        {"6  ", 0, 0, kGameOptionsScreen, 6},          // ends before the name
        {"/       attract", 0, 0, kTitlePageScreen, 0}, // '/' - '0' wraps above 7
        {"0       ryk", 3, 0, kProfileSelect_1PScreen, 0}, // Save And Quit: the save, then the title page
        {"1       attract", 6, 0, kTitlePageScreen, 1}, // 5 and above: as 0
        {nullptr, 1, 0, kProfileSelect_1PScreen, 0}, // the save, then the medals or the debriefing
        {nullptr, 2, 0, kSelectMissionScreen, 0},
        {"0       attract", 4, 0, kSelectMissionScreen, 0},
    };
    const std::uint8_t storedMode = StoredMissionMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument ? c.argument : "(null)");
        pGameInfo->ReturnState = c.returnState;
        pGameInfo->UnlockedBioMovies = c.unlockedBefore;
        // The strip's stage as a mission started from the difficulty
        // question leaves it: a quit back to the strip (return states 2 and
        // 4) opens on the mission choice, the other ways keep it.
        StoredMissionMode = 1;
        BaseScreenProcess* s = CreateFirstScreen(c.argument);
        EXPECT_EQ(s->GetCurrentEnum(), c.screen);
        EXPECT_EQ(pGameInfo->UnlockedBioMovies, c.unlockedAfter);
        EXPECT_EQ(c.returnState == 2 || c.returnState == 4 ? 0 : 1, StoredMissionMode) << "return state " << c.returnState;
        delete s;
    }
    StoredMissionMode = storedMode;
}

// Back from a campaign mission (return state 1) or a Save And Quit (3) the
// front end opens the profile screen of the session's windows, whose save
// comes before the medal, debriefing or title screens, and the profiles in
// play get their update first (one more save counted); a match goes back
// as it came.
TEST(FrontEndFirstScreen, BackFromAMissionTheProfileScreenSavesFirst) {
    ScopedGameInfo info;
    const struct {
        int returnState, gameType;
        kEnumScreen screen;
        unsigned saves;
    } cases[] = {
        {1, 0, kProfileSelect_1PScreen, 1}, {3, 0, kProfileSelect_1PScreen, 1}, {1, 1, kProfileSelect_2PScreen, 1},
        {3, 1, kProfileSelect_2PScreen, 1}, {3, 2, kTitlePageScreen, 0},        {1, 2, kDebriefingScreen, 0},
        {4, 0, kSelectMissionScreen, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "return state " << c.returnState << ", game type " << c.gameType);
        pGameInfo->ReturnState = c.returnState;
        pGameInfo->GameType = c.gameType;
        Save_Data second;
        second.ResetProfile();
        pGameInfo->ActiveProfile[0]->ResetProfile();
        pGameInfo->ActiveProfile[1] = &second;
        BaseScreenProcess* s = CreateFirstScreen(nullptr);
        EXPECT_EQ(c.screen, s->GetCurrentEnum());
        EXPECT_EQ(c.saves, pGameInfo->ActiveProfile[0]->U32(SaveOffset::UpdateCount));
        EXPECT_EQ(c.gameType == 1 ? c.saves : 0u, second.U32(SaveOffset::UpdateCount));
        delete s;
        pGameInfo->ActiveProfile[1] = &pGameInfo->Profile[1];
    }
}

class MovieHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        // The hand-offs check that the other program is on the disc.
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        g_events = &events;
        platform::SetLauncher(&RecordLaunch);
        platform::SetCallLog(&events);
        platform::SetConsoleHook([](int, const std::string& text) {
            if (g_events) g_events->push_back("tty:" + text);
        });
    }
    void TearDown() override {
        platform::SetConsoleHook(nullptr);
        platform::SetCallLog(nullptr);
        platform::SetLauncher(nullptr);
        g_events = nullptr;
        runningFromCD = true;
        BaseScreenProcess::ResetStatics();
    }
    ScopedGameInfo info;
    template <class F> Launched Catch(F f) {
        try {
            f();
        } catch (const Launched& l) {
            return l;
        }
        ADD_FAILURE() << "no hand-off";
        return {};
    }
    // The calls of interest, in order.
    std::vector<std::string> Order() const {
        std::vector<std::string> o;
        for (const std::string& e : events)
            if (e == "scePadEnd" || e == "sceSifExitCmd" || e.rfind("LoadExecPS2", 0) == 0 ||
                e.find("finalisation") != std::string::npos)
                o.push_back(e);
        return o;
    }
    std::vector<std::string> events;
};

TEST_F(MovieHandOff, TitlePageTimesOutAndHandsOverWithAttract) {
    pGameInfo->UnlockedBioMovies = 3;
    TitlePageScreen title;
    title.OnInit();
    for (int frame = 0; frame < 1801; ++frame) title.PrintLinks();
    EXPECT_EQ(title.Mode, 0) << "1800 idle frames are not yet past the limit";
    title.OnUnInit(); // not timed out: nothing happens
    EXPECT_TRUE(Order().empty());
    title.PrintLinks();
    EXPECT_EQ(title.Mode, 1);
    EXPECT_EQ(title.OnSelect(0), 0) << "Start is refused once the time-out began";
    int fade = 0;
    for (; !title.mFinished && fade < 100; ++fade) title.Misc();
    EXPECT_EQ(fade, 20);
    Launched l = Catch([&] { title.OnUnInit(); });
    EXPECT_EQ(l.path, "cdrom:\\REELBOOT");
    EXPECT_EQ(l.argument, "3       attract");
    const std::vector<std::string> expected{"tty:Vorn begins finalisation", "tty:Vorn completes finalisation",
                                            "scePadEnd", "sceSifExitCmd", "LoadExecPS2(cdrom:\\REELBOOT)"};
    EXPECT_EQ(Order(), expected);
}

TEST_F(MovieHandOff, StartLeavesTheTitlePageWithoutHandOff) {
    TitlePageScreen title;
    title.OnInit();
    title.mFade = 0.0f;
    EXPECT_EQ(title.OnSelect(0), 0) << "the logo has not arrived yet";
    for (int frame = 0; frame < 61; ++frame) BaseScreenProcess::DrawLogo();
    EXPECT_EQ(title.OnSelect(1), 0) << "only player slot 0";
    EXPECT_EQ(title.OnSelect(0), 1);
    title.ExitThisScreen();
    for (int frame = 0; !title.mFinished && frame < 100; ++frame) title.Misc();
    EXPECT_TRUE(title.mFinished);
    title.OnUnInit();
    EXPECT_TRUE(Order().empty());
}

TEST_F(MovieHandOff, BiographyMoviesFromTheDevelopmentHost) {
    runningFromCD = false;
    pGameInfo->UnlockedBioMovies = 7;
    ExtrasScreen extras;
    struct Case {
        unsigned char movie;
        const char* argument;
    };
    for (const Case& c : {Case{0, "7       tolvard"}, Case{1, "7       ryk"}, Case{2, "7       pelkina"}}) {
        events.clear();
        Launched l = Catch([&] { extras.PlayBioMovie(c.movie); });
        EXPECT_EQ(l.path, "host:REELBOOT");
        EXPECT_EQ(l.argument, c.argument);
        const std::vector<std::string> expected{"tty:Vorn begins finalisation", "tty:Vorn completes finalisation",
                                                "scePadEnd", "sceSifExitCmd", "LoadExecPS2(host:REELBOOT)"};
        EXPECT_EQ(Order(), expected);
        if (c.movie == 1) {
            EXPECT_EQ(BioMovieArgs[11], '\0') << "ryk ends at character 11";
        }
    }
}

} // namespace
