// The competitive modes without a world: the deathmatch rules (streak and
// multi-kill messages, team scores, eliminations, the kill and time limits,
// assists and kill kinds, unknown players), the three machines, and the
// match and player states' menus, awards, row orders and score values.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FrontEnd/SaveData.h"
#include "game/flow/GameStates/DeathMatchStates.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/MultiPlayerGame.h"
#include "game/player/Player.h"
#include "tests/common/ScopedGameInfo.h"

namespace {

// A deathmatch game whose slots are taken directly and whose player lines
// are kept.
class SeatedDeathMatch : public DeathMatchGame {
public:
    struct Line {
        int slot;
        unsigned int text;
    };
    std::vector<Line> lines;
    // Fills the slot directly and counts the player, without looking whether the slot is taken, so
    // each slot may be seated only once per game.
    void Seat(int slot, int id) {
        players[slot].id = id;
        players[slot].out = 0;
        players[slot].alive = 1;
        ++playerCount;
    }
    void MessageToPlayer(int slot, unsigned int textId) override { lines.push_back(Line{slot, textId}); }
    // Counts over all slots: a message told to four players once gives 4, one told to the killer
    // alone gives 1.
    int Count(unsigned int text) const {
        int n = 0;
        for (const Line& l : lines) n += l.text == text;
        return n;
    }
};

// Buttons pressed once each, by player.
class DmListInput : public IGameInput {
public:
    std::vector<std::pair<int, int>> waiting;
    void Open(Game*) override {}
    void Close() override {}
    void Run() override {}
    bool IsPressed(int player, int button) override {
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (it->first == player && it->second == button) {
                waiting.erase(it);
                return true;
            }
        return false;
    }
};

// Has to be built before the game, which takes its options from the info and the shared profile. A
// test that wants other options changes them between the two.
struct DmSession {
    ScopedGameInfo info;
    Save_Data profile;
    DmListInput input;
    IGameInput* saved = IGameInput::ReplaceInstance(&input);
    bool cheats = g_EnableCheats;
    explicit DmSession(int type, int players = 2) {
        std::memset(profile.Bytes(), 0, sizeof profile);
        profile.SetU8(203, 5);         // kill limit
        profile.SetF32(204, 60.0f);    // time limit
        profile.SetU8(210, 1);         // lives
        profile.SetF32(192, 5.0f);     // respawn wait
        profile.SetF32(196, 5.0f);     // extra wait after a suicide
        for (auto*& p : info->ActiveProfile) p = nullptr;
        for (int i = 0; i < players; ++i) info->ActiveProfile[i] = &profile;
        info->GameType = type;
        info->TeamPlay = 0;
        info->FirstEquipmentSelect = 0;
        info->NewGameSession();
    }
    ~DmSession() {
        IGameInput::ReplaceInstance(saved);
        g_EnableCheats = cheats;
    }
};

// The packet is two ints, the victim first, and then a pointer to the damage; the receiver gets
// only its address, so the order of the members must stay. Packet and damage live just for this
// call.
void Kill(SeatedDeathMatch& game, int victimId, int killerId, int kind = 1) {
    DamageInfo d;
    d.Source = 23;
    d.Kind = kind;
    struct {
        int victim, killer;
        const DamageInfo* info;
    } packet{victimId, killerId, &d};
    game.NotifyGameEvent(GE_PLAYER_KILLED, &packet);
}

// The second half of a death. Kill alone books kills, deaths and suicides; the elimination and the
// choice of new equipment are checked after this event, so it follows Kill with the same id.
void DeathOver(SeatedDeathMatch& game, int id) {
    int packet[1] = {id};
    game.NotifyGameEvent(GE_PLAYER_DEAD, packet);
}

// Ids 100 + slot.
void SeatAll(SeatedDeathMatch& game, int players) {
    for (int s = 0; s < players; ++s) game.Seat(s, 100 + s);
}

IState::Context DmCtx(GameStateData& data, float dt = 1.0f / 60.0f, float t = 0.0f) {
    IState::Context c;
    c.frameTime = dt;
    c.timeInState = t;
    c.user = &data;
    return c;
}

const char* Now(IStateMachine* m) {
    return m ? m->GetCurrentState().name : nullptr;
}

} // namespace

// ---------------------------------------------------------------- machines

TEST(DeathMatchMachines, NamesRegisteredAndPlayerMachinesShareNothing) {
    IStateMachine* flow = GetDeathMatchStateMachine();
    auto* m = dynamic_cast<StateMachine*>(flow);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNumStates(), 17);
    EXPECT_STREQ(Now(flow), "normalPlay");
    for (const char* n : {"missionFailed", "missionComplete", "normalPlay", "teamMemberDied", "continue", "pause",
                          "debug", "equipmentSelect", "doRestart", "doRestartLevel", "doQuit", "options",
                          "controllerOptions", "audioVideoOptions", "results", "sessionScores", "winner"}) {
        flow->SetState(n);
        EXPECT_STREQ(Now(flow), n);
    }
    flow->SetState("objectives");
    EXPECT_EQ(Now(flow), nullptr) << "no objectives state in the match flow";
    delete flow;
    IStateMachine* players[4];
    // Holds the states of all four machines, so 4 times 6 must be 24 different objects. The
    // machines stay alive until the loop is done, because a freed state's address could be handed
    // out again.
    std::set<IState*> seen;
    for (IStateMachine*& p : players) {
        p = GetDeathMatchPlayerStateMachine();
        EXPECT_STREQ(Now(p), "normalPlay");
        for (const char* n : {"normalPlay", "scores", "equipmentSelect", "pleaseWait", "waitRespawn", "blank"}) {
            p->SetState(n);
            ASSERT_STREQ(Now(p), n);
            EXPECT_TRUE(seen.insert(p->GetCurrentState().state).second);
        }
    }
    for (IStateMachine* p : players) delete p;
    IStateMachine* scores = GetScoresStateMachine();
    EXPECT_STREQ(Now(scores), "scores");
    scores->SetState("blank");
    EXPECT_STREQ(Now(scores), "blank");
    delete scores;
}

// The flag is set after the session, which clears it, and before the game, whose flow machine
// picks its first state from it while being built.
TEST(DeathMatchMachines, FirstEquipmentChoiceOpensOnTheWait) {
    DmSession s(2);
    s.info->FirstEquipmentSelect = 1;
    SeatedDeathMatch game;
    EXPECT_STREQ(Now(game.Machine(0)), "equipmentSelect");
    EXPECT_FALSE(game.IsPlayerInControl());
    for (int p = 0; p < 4; ++p) EXPECT_EQ(p, game.StateData().records[p + 1].playerIndex);
}

// ---------------------------------------------------------------- the rules

// Kills by player 0 of player 1 at the given gaps: the killer's message
// after each kill (0 none).
TEST(DeathMatchRules, StreakAndMultiKillMessages) {
    struct Case {
        const char* name;
        std::vector<float> gaps;
        std::vector<unsigned int> expected;
    } cases[] = {
        {"streaks 3 serial, 4 none, 5 threat", {4, 4, 4, 4, 4},
         {0, 0, SerialKillingMessage, 0, SeriousThreatMessage}},
        {"within 2 s: multi-kill, then the cool-down holds", {4, 1, 1, 4}, {0, MassSlayingMessage, 0, 0}},
        {"a streak message holds off the multi-kill for 3 s", {4, 4, 4, 1}, {0, 0, SerialKillingMessage, 0}},
    };
    // In the second case kill 3 comes 1 s after a multi-kill message: it is both a third kill in a
    // row and a quick one, yet the cool-down silences it. In the third case kill 4 follows the
    // streak message by 1 s and stays silent for the same reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DmSession s(2);
        SeatedDeathMatch game;
        SeatAll(game, 2);
        for (size_t i = 0; i < c.gaps.size(); ++i) {
            // Waits in steps of 0.25 s, a value floats hold exactly: a gap of 4 makes 16 steps, a
            // gap of 1 makes 4. The small margin keeps rounding from adding a step.
            for (float t = 0.0f; t < c.gaps[i] - 1e-4f; t += 0.25f) game.Run(0.25f);
            // Cleared after the wait, so what is left afterwards came from this kill; no message
            // reads as 0.
            game.lines.clear();
            Kill(game, 101, 100);
            EXPECT_EQ(game.lines.empty() ? 0u : game.lines.back().text, c.expected[i]) << "kill " << i + 1;
        }
    }
}

// Fifteen kills in a row, apart: threats at 5, 10 and 15.
TEST(DeathMatchRules, ThreatsEveryFifthKill) {
    DmSession s(2);
    SeatedDeathMatch game;
    SeatAll(game, 2);
    for (int i = 0; i < 15; ++i) {
        // 4 s is longer than both the 2 s multi-kill window and the 3 s hold, so only the streak
        // speaks. The streak runs on to 15 although the profile's kill limit is 5.
        game.Run(4.0f);
        Kill(game, 101, 100);
    }
    EXPECT_EQ(game.Count(SeriousThreatMessage), 3);
    EXPECT_EQ(game.KillStreak[0], 15);
}

TEST(DeathMatchRules, TeamScoresByTypeAndSuicides) {
    struct Case {
        int type;
        bool teamKill; // else an enemy kill
        int killerTeam, victimTeam;
    } cases[] = {{2, true, -1, 0}, {3, true, -1, 0}, {4, true, 0, 0}, {2, false, 1, -1}, {4, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.teamKill);
        DmSession s(c.type, 4);
        s.info->TeamPlay = 1;
        int teams[4] = {0, 0, 1, 1};
        // Players 0 and 1 are team 0, so victim 101 is a team-mate of killer 100 and victim 102 an
        // enemy. The teams are in place before the game is built, which then counts 2 of them.
        std::copy(teams, teams + 4, s.info->PlayerTeam);
        SeatedDeathMatch game;
        SeatAll(game, 4);
        EXPECT_EQ(game.StateData().teamCount, 2);
        Kill(game, c.teamKill ? 101 : 102, 100);
        EXPECT_EQ(s.info->TeamScore[0], c.killerTeam);
        // Even a team kill adds to the killer's own kills; the penalty is the -1 on the team score
        // in types 2 and 3.
        EXPECT_EQ(s.info->MatchKills[0], 1);
    }
    // A suicide (or a killer in no slot) lowers the team score in 2 and 3.
    DmSession s(3, 2);
    SeatedDeathMatch game;
    SeatAll(game, 2);
    Kill(game, 101, 101);
    // 999 sits in no slot, so this death counts against the victim like the suicide before it.
    // Without team play the slot is the index of the team score, and two times -1 gives -2 at
    // index 1.
    Kill(game, 101, 999);
    EXPECT_EQ(s.info->MatchSuicides[1], 2);
    EXPECT_EQ(s.info->MatchDeaths[1], 2);
    EXPECT_EQ(s.info->TeamScore[1], -2);
    EXPECT_EQ(s.info->StatFirstKill, -1);
}

TEST(DeathMatchRules, AssistsAndSoloOrSharedKills) {
    DmSession s(2, 4);
    SeatedDeathMatch game;
    SeatAll(game, 4);
    s.info->StatDamagedBy[3][0] = 2; // player 3 hit by 0 and 2
    s.info->StatDamagedBy[3][2] = 1;
    // Players 0 and 2 had both hurt player 3, so the kill is a shared one for player 0 and an
    // assist for player 2.
    Kill(game, 103, 100);
    EXPECT_EQ(s.info->StatKillsShared[0][3], 1);
    EXPECT_EQ(s.info->StatAssists[2][3], 1);
    EXPECT_EQ(s.info->StatAssists[0][3], 0) << "the killer is no assistant";
    EXPECT_EQ(s.info->StatDamagedBy[3][0] + s.info->StatDamagedBy[3][2], 0) << "cleared with the death";
    EXPECT_EQ(s.info->StatFirstKill, 0);
    // Only the killer himself has hurt player 1, which makes this kill a solo one.
    s.info->StatDamagedBy[1][2] = 1;
    Kill(game, 101, 102);
    EXPECT_EQ(s.info->StatKillsSolo[2][1], 1);
    EXPECT_EQ(s.info->StatFirstKill, 0) << "first blood stays";
    // A victim in no slot changes nothing.
    Kill(game, 555, 100);
    DeathOver(game, 555);
    EXPECT_EQ(s.info->MatchKills[0], 1);
    int deaths = 0;
    for (int d : s.info->MatchDeaths) deaths += d;
    EXPECT_EQ(deaths, 2);
}

TEST(DeathMatchRules, LivesEliminationsAndTheLastStanding) {
    DmSession s(4, 4);
    SeatedDeathMatch game;
    SeatAll(game, 4);
    // One life each: every death over is an elimination.
    for (int victim : {1, 3}) {
        Kill(game, 100 + victim, 100);
        DeathOver(game, 100 + victim);
    }
    // Each elimination is told to all four players, also to those already out, so one message
    // makes 4 entries.
    EXPECT_EQ(game.Count(OnePlayerDownMessage), 4);
    EXPECT_EQ(game.Count(TwoPlayerDownMessage), 4);
    // The place is the number of players still in when the victim goes: 3 after the first, 2 after
    // the second, 1 after the third.
    EXPECT_EQ(game.StateData().eliminationPlace[1], 3);
    EXPECT_EQ(game.StateData().eliminationPlace[3], 2);
    EXPECT_FALSE(game.StateData().matchOver);
    // Players 1 and 3 are out, so this leaves player 2 alone: the match ends and player 2 wins,
    // although player 0 has more kills, 2 against 1.
    Kill(game, 100, 102);
    DeathOver(game, 100);
    EXPECT_TRUE(game.StateData().matchOver);
    EXPECT_EQ(game.StateData().eliminationPlace[0], 1);
    EXPECT_EQ(s.info->MatchWinner[2], 1);
    EXPECT_EQ(s.info->TeamScore[0] + s.info->TeamScore[2], 0) << "no team score in the lives variant";
}

TEST(DeathMatchRules, KillLimitFirstTeamOrPlayerAndRespawns) {
    for (int team : {0, 1}) {
        SCOPED_TRACE(team);
        DmSession s(2, 4);
        s.info->TeamPlay = static_cast<std::uint8_t>(team);
        const int teams[4] = {0, 1, 0, 1};
        if (team) std::copy(teams, teams + 4, s.info->PlayerTeam);
        SeatedDeathMatch game;
        SeatAll(game, 4);
        // Players 0 and 2 kill 1 and 3: the limit of 5 is reached by
        // team 0 (team play) or by player 0 alone.
        for (int i = 0; i < 5; ++i) {
            // In team play the killers alternate, 100, 102, 100, 102, 100: three kills and two
            // kills make 5 for team 0. Otherwise player 0 makes all five.
            Kill(game, 101, team ? 100 + 2 * (i % 2) : 100);
            DeathOver(game, 101);
            EXPECT_STREQ(Now(game.Machine(2)), "equipmentSelect");
        }
        EXPECT_TRUE(game.StateData().matchOver);
        // MatchWinner is indexed by team in team play and by player otherwise, so entry 0 fits
        // both rounds and team-mate 2 gets no entry of its own.
        EXPECT_EQ(s.info->MatchWinner[0], 1);
        EXPECT_EQ(s.info->MatchWinner[1] + s.info->MatchWinner[2] + s.info->MatchWinner[3], 0);
    }
}

TEST(DeathMatchRules, TimedWarningsAndTies) {
    struct Case {
        std::vector<float> steps;
        std::vector<unsigned int> warnings;
    } cases[] = {
        {{29.0f, 2.0f, 10.0f, 10.0f}, {ThirtySecondsMessage, TwentySecondsMessage, TenSecondsMessage}},
        {{25.0f, 20.0f}, {ThirtySecondsMessage, TwentySecondsMessage}}, // one step crossing two
    };
    // The limit is 60 s. In the first case the clock reads 29, 31, 41 and 51, so 31, 29, 19 and 9
    // s are left and the last three steps each cross a mark. In the second, 35 s fall to 15 in one
    // step, and both marks are reported, the higher first.
    for (const Case& c : cases) {
        DmSession s(3, 2);
        SeatedDeathMatch game;
        SeatAll(game, 2);
        for (float step : c.steps) game.Run(step);
        std::vector<unsigned int> got;
        for (const auto& l : game.lines)
            if (l.slot == 0) got.push_back(l.text);
        EXPECT_EQ(got, c.warnings);
        EXPECT_EQ(game.Count(ThirtySecondsMessage), 2) << "every player";
        EXPECT_FALSE(game.StateData().matchOver);
    }
    {
        // A tie at the limit: both win.
        DmSession s(3, 2);
        SeatedDeathMatch game;
        SeatAll(game, 2);
        Kill(game, 101, 100);
        Kill(game, 100, 101);
        game.Run(60.0f);
        EXPECT_TRUE(game.StateData().matchOver);
        EXPECT_EQ(s.info->MatchWinner[0], 1);
        EXPECT_EQ(s.info->MatchWinner[1], 1);
    }
    // A limit of 0 ends at once.
    DmSession zero(3, 2);
    // Changed before the game is built. 0 does not mean unlimited: the first frame already reaches
    // it.
    zero.profile.SetF32(204, 0.0f);
    SeatedDeathMatch quick;
    SeatAll(quick, 2);
    quick.Run(1.0f / 60.0f);
    EXPECT_TRUE(quick.StateData().matchOver);
}

// ---------------------------------------------------------------- match states

TEST(DeathMatchStates, PauseCursorWrapsAndKeepsItsPlace) {
    for (bool cheats : {false, true}) {
        SCOPED_TRACE(cheats);
        DmSession s(2);
        g_EnableCheats = cheats;
        SeatedDeathMatch game;
        SeatAll(game, 2);
        GameStateData& data = game.StateData();
        DMState_Pause pause(0, 4);
        pause.Enter();
        EXPECT_EQ(pause.count, cheats ? 5 : 4);
        s.input.waiting = {{1, 4}};
        pause.Run(DmCtx(data));
        EXPECT_EQ(pause.cursor, pause.count - 1) << "up from resume wraps";
        s.input.waiting = {{0, 5}};
        pause.Run(DmCtx(data));
        EXPECT_EQ(pause.cursor, 0) << "down from the last wraps";
        // Restart asked, "no": the cursor stays on restart.
        s.input.waiting = {{0, 5}, {0, 0}};
        pause.Run(DmCtx(data));
        EXPECT_EQ(pause.phase, 1);
        EXPECT_STREQ(Now(data.machines[5]), "yesNoDialog");
        EXPECT_EQ(data.records[5].textId, static_cast<int>(AreYouSureText));
        data.machines[5]->SetState("YNDNo");
        pause.Run(DmCtx(data));
        EXPECT_EQ(pause.phase, 0);
        EXPECT_EQ(pause.cursor, 1);
        // Options: left and entered again, the cursor is kept.
        s.input.waiting = {{0, 5}, {0, 0}};
        pause.Run(DmCtx(data));
        EXPECT_STREQ(pause.pending, "options");
        // Exit looks at where the menu is going: on the way to options the cursor stays at 2, on
        // the way back to normalPlay it returns to 0.
        pause.Exit();
        pause.Enter();
        EXPECT_EQ(pause.cursor, 2);
        // Back to play: the cursor returns to resume.
        s.input.waiting = {{0, 1}};
        pause.Run(DmCtx(data));
        EXPECT_STREQ(pause.pending, "normalPlay");
        pause.Exit();
        EXPECT_EQ(pause.cursor, 0);
        // Restart confirmed: every player's equipment, then the restart.
        pause.Enter();
        s.input.waiting = {{0, 5}, {0, 0}};
        pause.Run(DmCtx(data));
        data.machines[5]->SetState("YNDYes");
        pause.Run(DmCtx(data));
        EXPECT_STREQ(pause.pending, "equipmentSelect");
        EXPECT_STREQ(data.records[0].returnState, "doRestartLevel");
    }
}

TEST(DeathMatchStates, WinnerPlacesByPlayerCount) {
    struct Case {
        int index, players;
        float x, y, scale;
    } cases[] = {{0, 2, 320, 120, 1.5f}, {1, 2, 320, 360, 1.5f}, {0, 4, 160, 120, 1.0f},
                 {1, 3, 480, 120, 1.0f}, {2, 4, 160, 360, 1.0f}, {3, 4, 480, 360, 1.0f}};
    // Two players stand one above the other at x 320, y 120 and 360, at the larger scale. With
    // three or four the places fill a grid row by row: index 2 is the left column of the second
    // row, 160 and 360.
    for (const Case& c : cases) {
        float x, y, scale;
        DMState_Winner::WinnerPlace(c.index, c.players, x, y, scale);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(scale, c.scale);
    }
    // The player's name heads its line; team play names no player.
    DmSession s(2);
    s.profile.SetName("ANNA");
    char16_t line[128];
    DMState_Winner::WinnerLine(0, 1, line, 128);
    // rfind with position 0 can only match at the start, so this asks whether the line begins with
    // the name.
    EXPECT_EQ(std::u16string(line).rfind(u"ANNA", 0), 0u);
    s.info->TeamPlay = 1;
    DMState_Winner::WinnerLine(0, 1, line, 128);
    EXPECT_EQ(std::u16string(line).find(u"ANNA"), std::u16string::npos);
}

// Statistics per player → the award each row shows.
TEST(DeathMatchStates, AwardsFromTheStatistics) {
    struct Case {
        const char* name;
        void (*fill)(GameInfo&);
        std::uint32_t expected[4];
    } cases[] = {
        {"nothing happened: fewest shots to 0, the rest average",
         [](GameInfo&) {},
         {LessThanLethalText, AverageJoeText, AverageJoeText, AverageJoeText}},
        {"shared kill, officer, first blood, body bag",
         [](GameInfo& g) {
             // Each player earns one award here: player 1 by the shared kill, player 2 by the most
             // kills, player 3 by first blood and player 0 by three deaths. Hits equal shots for
             // all four, so accuracy is the same for everyone.
             g.StatKillsShared[1][0] = 1;
             g.MatchKills[1] = 1;
             g.MatchKills[2] = 2;
             g.StatShots[0] = 9;
             g.StatShots[1] = 9;
             g.StatShots[2] = 2;
             g.StatShots[3] = 5;
             g.StatHits[0] = 9;
             g.StatHits[1] = 9;
             g.StatHits[2] = 2;
             g.StatHits[3] = 5;
             g.StatFirstKill = 3;
             g.MatchDeaths[0] = 3;
         },
         {BodyBagText, GungHoTrooperText, OfficerInChargeText, FirstBloodText}},
        {"a player with no kill holds no shots-per-kill award; suicides",
         [](GameInfo& g) {
             g.StatShots[0] = 1;
             g.StatShots[1] = 1;
             g.StatShots[2] = 1;
             g.StatShots[3] = 1;
             g.StatHits[0] = 1;
             g.StatHits[1] = 1;
             g.StatHits[2] = 1;
             g.StatHits[3] = 1;
             // With one shot and one hit each and no kills, only the two suicides and the four
             // crouches set players apart. The tie on fewest shots goes to the lowest slot, player
             // 0.
             g.MatchSuicides[3] = 2;
             g.StatCrouches[2] = 4;
         },
         {LessThanLethalText, AverageJoeText, DefeatistMindsetText, SelfInflictorText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DmSession s(2, 4);
        c.fill(*s.info);
        DMState_Results results;
        results.ComputeAwards();
        for (int p = 0; p < 4; ++p) EXPECT_EQ(results.AwardFor(p), c.expected[p]) << p;
    }
    // Three players who all fired: the fewest-shots holder is the empty slot 3.
    DmSession s(2, 3);
    for (int p = 0; p < 3; ++p) s.info->StatShots[p] = s.info->StatHits[p] = 4;
    DMState_Results results;
    // Empty slots are not skipped: players 0 to 2 have 4 shots each, slot 3 has 0 and takes the
    // award.
    results.ComputeAwards();
    EXPECT_EQ(results.awards[4].player, 3);
    EXPECT_EQ(results.awards[5].value, -1) << "nobody killed: no shots-per-kill holder";
}

TEST(DeathMatchStates, RowOrder) {
    struct Case {
        const char* name;
        int type;
        bool team;
        int kills[4];
        int winners[4]; // MatchWinner by team (team play) or player
        int places[4];
        bool present[4];
        // Read by row: {1, 3, 0, 2} means that player 1 is in the first row and player 3 in the
        // second.
        int expected[4];
        float held[4] = {}; // seconds held (hold the baby, king of the hill)
    } cases[] = {
        {"equal scores keep slot order", 2, false, {1, 3, 1, 3}, {}, {-1, -1, -1, -1}, {1, 1, 1, 1}, {1, 3, 0, 2}},
        // The hold time decides over the kills, to the tenth of a second.
        {"the longer hold first", 5, false, {3, 0, 0, 0}, {}, {-1, -1, -1, -1}, {1, 1, 1, 1}, {1, 0, 2, 3},
         {10.2f, 10.7f, 0.0f, 0.0f}},
        {"equal holds keep the score order", 6, false, {0, 2, 1, 0}, {}, {-1, -1, -1, -1}, {1, 1, 1, 1}, {1, 2, 0, 3},
         {4.5f, 4.5f, 4.5f, 1.0f}},
        {"team winners first", 2, true, {0, 5, 1, 0}, {1, 0}, {-1, -1, -1, -1}, {1, 1, 1, 1}, {2, 0, 1, 3}},
        {"elimination places", 4, false, {2, 0, 0, 1}, {}, {-1, 3, 2, 1}, {1, 1, 1, 1}, {0, 3, 2, 1}},
        {"empty slots last", 2, false, {0, 2, 0, 0}, {}, {-1, -1, -1, -1}, {1, 0, 1, 1}, {0, 2, 3, 1}},
    };
    // With teams 0, 1, 0, 1 and team 0 the winner, players 2 and 0 come before player 1 and his
    // five kills. In elimination -1 is a player not put out and comes first, then places 1, 2, 3.
    // An empty slot goes last even with 2 kills.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DmSession s(c.type, 4);
        s.info->TeamPlay = c.team;
        const int teams[4] = {0, 1, 0, 1};
        for (int p = 0; p < 4; ++p) {
            s.info->MatchKills[p] = c.kills[p];
            s.info->MatchWinner[p] = static_cast<std::uint8_t>(c.winners[p]);
            s.info->MatchHoldTime[p] = c.held[p];
            if (c.team) s.info->PlayerTeam[p] = teams[p];
        }
        DMState_Results results;
        results.SortRows(c.present, c.places);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(results.order[r], c.expected[r]) << r;
    }
}

TEST(DeathMatchStates, ResultsSessionScoresAndPlayAgain) {
    DmSession s(2);
    SeatedDeathMatch game;
    SeatAll(game, 2);
    GameStateData& data = game.StateData();
    s.info->StatShots[0] = 7;
    s.info->MatchKills[0] = 5;
    // Match over: players blank, tallies for all four slots, winner.
    s.info->MatchWinner[0] = 1;
    data.matchOver = 1;
    DMState_NormalPlay play;
    EXPECT_STREQ(play.Run(DmCtx(data)), "winner");
    EXPECT_STREQ(Now(data.machines[1]), "blank");
    EXPECT_EQ(s.info->SessionWins[0], 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.info->SessionMatches[i], 1);
    // Results → session scores → results keep the statistics.
    DMState_Results results;
    results.Enter();
    s.input.waiting = {{1, 2}};
    results.Run(DmCtx(data));
    EXPECT_STREQ(results.pending, "sessionScores");
    // Whether Exit clears the statistics depends on pending: sessionScores keeps the 7 shots,
    // since the results are shown again, while continue sets them to 0.
    results.Exit();
    EXPECT_EQ(s.info->StatShots[0], 7);
    DMState_SessionScores session;
    session.Enter();
    s.input.waiting = {{0, 1}};
    session.Run(DmCtx(data));
    EXPECT_STREQ(session.pending, "results");
    // Select → continue clears them.
    results.Enter();
    s.input.waiting = {{0, 0}};
    results.Run(DmCtx(data));
    EXPECT_STREQ(results.pending, "continue");
    results.Exit();
    EXPECT_EQ(s.info->StatShots[0], 0);
    // Play again: equipment, then the level restarts; quit: return state 3.
    DMState_Continue again;
    again.Enter();
    s.input.waiting = {{1, 0}};
    again.Run(DmCtx(data));
    EXPECT_STREQ(again.pending, "equipmentSelect");
    EXPECT_STREQ(data.records[0].returnState, "doRestartLevel");
    EXPECT_EQ(data.records[0].playerIndex, 1);
    again.Enter();
    // Up from the first item lands on quit, so this cursor wraps, unlike the one of the co-op
    // continue menu, and the select in the same Run takes quit.
    s.input.waiting = {{0, 4}, {0, 0}};
    again.Run(DmCtx(data));
    EXPECT_STREQ(again.pending, "doQuit");
    EXPECT_EQ(s.info->ReturnState, 3);
}

TEST(DeathMatchStates, ResultsOfAnUnknownTypeDrawNoTable) {
    DmSession s(9);
    DMState_Results results;
    results.Enter();
    EXPECT_EQ(results.screen.headings, nullptr);
    EXPECT_EQ(results.screen.columns, 0);
}

// ---------------------------------------------------------------- player states

TEST(DeathMatchPlayerStates, WeaponListSearch) {
    // The search covers entries 0 to last and returns 0 when nothing matches, the same as a match
    // in the first entry. Value 2 sits at index 2: with last 3 it is found, with last 1 it is out
    // of reach and gives 0. A last of -1 searches nothing.
    struct Case {
        int last, value, expected;
    } cases[] = {{3, 1, 0}, {3, 2, 2}, {3, 3, 3}, {3, 9, 0}, {-1, 4, 0}, {1, 2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DMPState_EquipmentSelect::FindCurrentWeaponInList(MultiplayerWeaponList, c.last, c.value), c.expected);
}

// A player's message lines are drawn only under the player states that
// raise its show-messages flag each frame: play, the scores table, the
// respawn wait and the please-wait text, not its equipment page or the
// blank state of the match's end.
TEST(DeathMatchPlayerStates, MessageLinesShowUnderTheirStatesOnly) {
    const struct {
        const char* state;
        int shown;
    } cases[] = {{"normalPlay", 1}, {"scores", 1},       {"waitRespawn", 1},
                 {"pleaseWait", 1}, {"equipmentSelect", 0}, {"blank", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        DmSession s(2);
        SeatedDeathMatch game;
        SeatAll(game, 2);
        // Machine 2 and record 2 belong to player 1; player 0 stays in play, so one player's state
        // must not change the other's flag.
        game.Machine(2)->SetState(c.state);
        game.Run(1.0f / 60.0f);
        EXPECT_EQ(1, game.StateData().records[1].showMessages) << "player 0 plays on";
        EXPECT_EQ(c.shown, game.StateData().records[2].showMessages);
    }
}

// The running values and the clock by game type.
TEST(DeathMatchPlayerStates, ScoreValuesAndClock) {
    DmSession s(2, 2);
    s.profile.SetU8(210, 3);
    s.profile.SetF32(212, 100.0f);
    s.info->MatchKills[0] = 4;
    s.info->MatchSuicides[0] = 1;
    s.info->MatchDeaths[0] = 2;
    s.info->TeamScore[1] = 6;
    s.info->PlayerTeam[0] = 1;
    struct Case {
        int type;
        bool team;
        bool shown;
        int value;
    } cases[] = {{2, false, true, 3}, {3, true, true, 6}, {4, false, true, 1},
                 {5, false, false, 0}, {7, false, true, 6}, {9, false, true, 3}};
    // Type 2 shows 4 kills - 1 suicide = 3, type 3 in team play the 6 of the player's team, type 4
    // the 3 lives - 2 deaths = 1. Type 9 is unknown and counts like type 2.
    for (const Case& c : cases) {
        s.info->TeamPlay = c.team;
        // -99 would show up if the call left the value alone; type 5 shows nothing but still
        // writes 0.
        int value = -99;
        EXPECT_EQ(ScoresState_DeathMatch::SlotValue(c.type, 0, value), c.shown) << c.type;
        EXPECT_EQ(value, c.value) << c.type;
    }
    GameStateData data;
    data.clock = 15.0f;
    float t;
    EXPECT_TRUE(ScoresState_DeathMatch::ClockSeconds(3, data, t));
    // The limit of 60 s less the 15 on the clock.
    EXPECT_EQ(t, 45.0f);
    EXPECT_TRUE(ScoresState_DeathMatch::ClockSeconds(5, data, t));
    EXPECT_EQ(t, 0.0f) << "nobody holds the baby";
    data.objectiveHolder = 0;
    s.info->MatchHoldTime[0] = 30.0f;
    EXPECT_TRUE(ScoresState_DeathMatch::ClockSeconds(5, data, t));
    // The time to hold is 100 s, from the profile, less the 30 the holder has.
    EXPECT_EQ(t, 70.0f);
    EXPECT_FALSE(ScoresState_DeathMatch::ClockSeconds(2, data, t));
}
