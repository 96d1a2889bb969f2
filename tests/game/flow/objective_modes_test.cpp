// The objective modes in a world with their props: king of the hill (who is
// on the hill, hold times, messages, the hill's moves, team play, the win),
// secure the flag (early win, the draw at the limit), hold the baby (pick-up
// order, handicaps, the drop and the win), a level without the mode's prop,
// and the winner's stop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GameEntities/HEADERS/MultiplayerProps.h"
#include "GameEntities/HEADERS/PlayerPoints.h"
#include "game/flow/ObjectiveModes.h"
#include "game/player/Player.h"
#include "tests/GameEntities/MissionScene.h"
#include "tests/common/ScopedGameInfo.h"

using namespace missiontest;

namespace {

// Player entity with an empty Despatch, so calls to it change nothing; its position comes from the
// matrix that the fixture writes.
class ObjModeBody : public ENTITYVEXAPlayer {
public:
    void Despatch(int, bool) override {}
};

// One recorded message for one recipient. The lead and the text are kept as numeric ids, so tests
// compare them with constants such as HasAreaMessage and need no text lookup.
struct ObjLine {
    int slot, nameSlot;
    unsigned int lead, text;
};

// A mode whose slots are taken directly and whose lines are kept.
template <class G> class SeatedMode : public G {
public:
    std::vector<ObjLine> lines;
    // Takes a slot by hand, without PlayerReposition. The body needs its id already, since the
    // slot keeps the id and not the pointer. Seating the same slot twice would raise playerCount
    // twice.
    void Seat(int slot, ENTITYVEXAPlayer* p) {
        this->players[slot].id = p->id;
        this->players[slot].out = 0;
        this->players[slot].alive = 1;
        // Together with the slot's own alive field, this is what Register leaves out; a mode skips
        // a player whose alive flag is down.
        this->PlayerAlive[slot] = true;
        ++this->playerCount;
    }
    // Registered only, as the level's start registers a player: its place
    // (and with it its alive flag) comes from PlayerReposition.
    void Register(int slot, ENTITYVEXAPlayer* p) {
        this->players[slot].id = p->id;
        this->players[slot].out = 0;
        ++this->playerCount;
    }
    // Records the call instead of displaying it. An announcement to three players arrives as three
    // entries, so the tests expect multiples of the number of seated players.
    void MessageLineToPlayer(int slot, int nameSlot, unsigned int lead, unsigned int text) override {
        lines.push_back(ObjLine{slot, nameSlot, lead, text});
    }
    // Matches on the text id alone, whoever received the line and whatever its lead; each
    // comparison adds 0 or 1.
    int Count(unsigned int text) const {
        int n = 0;
        for (const ObjLine& l : lines) n += l.text == text;
        return n;
    }
    // Returns a reference, so a test that asks after a Run sees the state that Run left.
    GameStateData& Data() { return this->StateData(); }
};

// Fixture for the objective modes. A mode looks for its prop while it is constructed, so a test
// goes in this order: Add the props, LoadMap, Make them, write the rules into the profile, and
// construct the mode last.
struct ObjModes : MissionScene {
    std::vector<EntityFactory*> Factories() override {
        return {&STF_FlagFactoryBase, &KOTH_HillFactoryBase, &HTB_BabyFactoryBase};
    }
    void SetUp() override {
        MissionScene::SetUp();
        // Removes the game that may exist after the base set-up, as each test constructs its own;
        // deleting a null pointer does nothing.
        delete Game::Instance();
        Game::ClearPlayers();
        // Points the global at the fixture's own info, the object whose scores, hold times and
        // winners the tests read back.
        pGameInfo = info.get();
        info->NewGameSession();
        info->TeamPlay = 0;
        info->FirstEquipmentSelect = 0;
        // The numbers below are offsets into the profile. The times are in seconds, matching the
        // steps passed to Run.
        Save_Data* p = info->ActiveProfile[0];
        p->SetF32(240, 30.0f); // hill hold target
        p->SetF32(236, 0.0f);  // hill never moves
        p->SetF32(212, 30.0f); // bag hold target
        // Offsets 216 and 217 select the bag holder's handicaps; 0 in both leaves all four scales
        // at 1.
        p->SetU8(216, 0);
        p->SetU8(217, 0);
        p->SetF32(248, 120.0f); // flag time limit
    }
    // Writes the hill's properties in the order tag, start, float; changing the order changes what
    // the factory reads. The result is the index that Make takes, 0 for the first prop added in a
    // test.
    int AddHill(MathLib::Vec3f at, int start) {
        tools::Bytes b;
        tools::AppendWord(b, 0x4b48);
        tools::AppendWord(b, static_cast<std::uint32_t>(start));
        tools::AppendFloat(b, 100.0f);
        return Add("KOTH_Hill", "hill", b, at);
    }
    // Creates a body and hands it to the world before placing it. The tests keep a bare pointer
    // and do not delete it themselves.
    ObjModeBody* Body(MathLib::Vec3f at) {
        auto* p = new ObjModeBody;
        world->AddEntityToWorld(p, 0);
        MoveTo(p, at);
        return p;
    }
    // Replaces only the translation row, with w at 1, so the rotation stays as it was. The modes
    // notice the new place at their next Run.
    static void MoveTo(Entity* e, MathLib::Vec3f at) { e->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f}; }
    ScopedGameInfo info;
};

} // namespace

TEST_F(ObjModes, HillOccupantsHoldTimesAndMessages) {
    const int h = AddHill({0, 0, 0}, 0);
    LoadMap();
    auto* hill = Make<KOTH_Hill>(h);
    ASSERT_NE(hill, nullptr);
    info->GameType = 6;
    auto game = std::make_unique<SeatedMode<KingOfTheHillGame>>();
    ASSERT_TRUE(game->HasObjective());
    EXPECT_FALSE(hill->flagsA & ENTITY_INVISIBLE);
    ObjModeBody* p[3];
    for (int s = 0; s < 3; ++s) {
        // Bodies start at x 500, 1000 and 1500, all off the hill, so each later entry is caused by
        // a MoveTo.
        p[s] = Body({500.0f * static_cast<float>(s + 1), 0, 0});
        game->Seat(s, p[s]);
    }
    // A player 100 above the hill is not on it.
    MoveTo(p[0], {0, 100, 0});
    // The height limit is exclusive: 100 is outside and 99, used next, is inside. A holder of -1
    // means that nobody holds the hill.
    game->Run(1.0f);
    EXPECT_FALSE(game->InHill[0]);
    EXPECT_EQ(-1, game->Data().hillHolder);
    // Alone on it: its clock runs and everyone hears its name with the message.
    MoveTo(p[0], {0, 99, 0});
    // Two steps of one second give a hold time of 2. The message goes out when the holder changes
    // and not on each step, hence three lines for three players and not six.
    game->Run(1.0f);
    game->Run(1.0f);
    EXPECT_TRUE(game->InHill[0]);
    EXPECT_FLOAT_EQ(2.0f, info->MatchHoldTime[0]);
    EXPECT_EQ(0, game->Data().hillHolder);
    // ASSERT and not EXPECT, because the next line reads lines[0] and would run past an empty
    // vector.
    ASSERT_EQ(3, game->Count(HasAreaMessage)) << "once, to every player";
    EXPECT_EQ(0, game->lines[0].nameSlot);
    // A second player stops both clocks; a third entering compromises it again.
    MoveTo(p[1], {50, 0, 50});
    game->Run(1.0f);
    EXPECT_FLOAT_EQ(2.0f, info->MatchHoldTime[0]);
    EXPECT_FLOAT_EQ(0.0f, info->MatchHoldTime[1]);
    EXPECT_EQ(-1, game->Data().hillHolder);
    // The message has two variants. Adding both counts keeps the test independent of which one is
    // picked; one announcement to three players makes 3.
    const int compromised = game->Count(AreaCompromisedMessages[0]) + game->Count(AreaCompromisedMessages[1]);
    EXPECT_EQ(3, compromised);
    MoveTo(p[2], {0, 0, -60});
    game->Run(1.0f);
    // The hill was already contested, yet the third entry is announced again, so the sum goes from
    // 3 to 6.
    EXPECT_EQ(6, game->Count(AreaCompromisedMessages[0]) + game->Count(AreaCompromisedMessages[1]));
    EXPECT_FALSE(game->Data().matchOver);
    // The interval of 0 never moved the hill.
    EXPECT_EQ(hill->id, game->HillId);
}

TEST_F(ObjModes, HillWinClampsAndTheHillMoves) {
    const int a = AddHill({0, 0, 0}, 0);
    const int b = AddHill({2000, 0, 0}, 0);
    LoadMap();
    auto* first = Make<KOTH_Hill>(a);
    auto* second = Make<KOTH_Hill>(b);
    info->GameType = 6;
    // Replaces the fixture's 0 with a ten second interval, before the mode is constructed.
    info->ActiveProfile[0]->SetF32(236, 10.0f);
    auto game = std::make_unique<SeatedMode<KingOfTheHillGame>>();
    // Construction alone picks the first hill and hides the other; no Run is needed.
    EXPECT_EQ(first->id, game->HillId);
    EXPECT_TRUE(second->flagsA & ENTITY_INVISIBLE);
    ObjModeBody* p0 = Body({0, 0, 0});
    game->Seat(0, p0);
    // Eleven seconds take the mode past its ten second interval, without fixing the exact step at
    // which the hill moves.
    for (int i = 0; i < 11; ++i) game->Run(1.0f);
    EXPECT_EQ(second->id, game->HillId);
    EXPECT_TRUE(first->flagsA & ENTITY_INVISIBLE);
    EXPECT_FALSE(second->flagsA & ENTITY_INVISIBLE);
    MoveTo(p0, {2000, 0, 0});
    // The cap of 40 steps ends the loop even if the match does not finish; the check after it then
    // fails instead of the test hanging.
    for (int i = 0; i < 40 && !game->Data().matchOver; ++i) game->Run(1.0f);
    EXPECT_TRUE(game->Data().matchOver);
    EXPECT_EQ(1, info->MatchWinner[0]);
    EXPECT_FLOAT_EQ(30.0f, info->MatchHoldTime[0]);
}

TEST_F(ObjModes, HillTeamPlayNeedsOneTeam) {
    AddHill({0, 0, 0}, 0);
    LoadMap();
    Make<KOTH_Hill>(0);
    info->GameType = 6;
    info->TeamPlay = 1;
    // Slots 0 and 1 share team 0 and slot 2 is alone in team 1, so the same hill can be tried with
    // mixed and with single-team occupants.
    info->PlayerTeam[0] = 0;
    info->PlayerTeam[1] = 0;
    info->PlayerTeam[2] = 1;
    auto game = std::make_unique<SeatedMode<KingOfTheHillGame>>();
    ObjModeBody* p[3];
    for (int s = 0; s < 3; ++s) {
        p[s] = Body({5000, 0, 0});
        game->Seat(s, p[s]);
    }
    game->Run(1.0f);
    EXPECT_FLOAT_EQ(0.0f, info->TeamHoldTime[0]) << "nobody on the hill";
    MoveTo(p[0], {0, 0, 0});
    MoveTo(p[2], {10, 0, 0});
    // One player of each team is on the hill: neither team's clock runs and there is no holder.
    game->Run(1.0f);
    EXPECT_FLOAT_EQ(0.0f, info->TeamHoldTime[0]);
    EXPECT_FLOAT_EQ(0.0f, info->TeamHoldTime[1]);
    EXPECT_EQ(-1, game->Data().hillHolder);
    MoveTo(p[2], {5000, 0, 0});
    MoveTo(p[1], {10, 0, 0});
    game->Run(1.0f);
    // Two teammates on the hill for one second earn the team 1 second, not one for each player.
    EXPECT_FLOAT_EQ(1.0f, info->TeamHoldTime[0]);
    EXPECT_EQ(0, game->Data().hillHolder);
    // The newcomer's slot names the team on the line.
    bool named = false;
    for (const ObjLine& l : game->lines) named = named || (l.lead == TeamNames[1] && l.text == HasAreaMessage);
    EXPECT_TRUE(named);
}

TEST_F(ObjModes, FlagsEarlyWinAndDrawAtTheLimit) {
    tools::Bytes b;
    // One property block serves both flags; they differ in name and position only.
    for (std::uint32_t w : {0x4f50u, 1u, 1u, 0x4653u}) tools::AppendWord(b, w);
    tools::AppendFloat(b, 2.0f);
    tools::AppendWord(b, 2);
    tools::AppendWord(b, 44);
    const int f0 = Add("STF_Flag", "f0", b);
    const int f1 = Add("STF_Flag", "f1", b, {1000, 0, 0});
    LoadMap();
    auto* a = Make<STF_Flag>(f0);
    auto* c = Make<STF_Flag>(f1);
    info->GameType = 7;
    info->TeamPlay = 1;
    auto* spawn = new PlayerSpawnPoint;
    world->AddEntityToWorld(spawn, 0);
    // The mode's constructor clears FlagState on this point, so it has to be in the group, with
    // the state raised, before the mode is built.
    world->WORLDAddToWorldGroup(spawn->id, "SPAWN_POINT");
    spawn->FlagState = 1;
    {
        // The inner scope destroys this mode before the second one is constructed below.
        auto game = std::make_unique<SeatedMode<SecureTheFlagGame>>();
        EXPECT_EQ(2, game->Data().flagCount);
        EXPECT_EQ(0, spawn->FlagState);
        EXPECT_TRUE(a->IsOperable());
        // OwnerTeam holds a team index, and -1 stands for no owner.
        a->OwnerTeam = 1;
        c->OwnerTeam = 2; // no team of a two-team match: unowned
        game->Run(1.0f);
        EXPECT_FALSE(game->Data().matchOver) << "one flag unowned";
        c->OwnerTeam = -1;
        game->Run(1.0f);
        EXPECT_FALSE(game->Data().matchOver);
        // The score is the number of flags owned now, not a sum over time: after two steps with
        // one flag it is still 1, and with both flags it becomes 2.
        EXPECT_EQ(1, info->TeamScore[1]);
        // Team 1 now owns both flags, which ends the match after three seconds, far short of the
        // 120 second limit.
        c->OwnerTeam = 1;
        game->Run(1.0f);
        EXPECT_TRUE(game->Data().matchOver);
        EXPECT_EQ(1, info->MatchWinner[1]);
        EXPECT_EQ(0, info->MatchWinner[0]);
        EXPECT_EQ(2, info->TeamScore[1]);
    }
    info->NewGameSession();
    a->OwnerTeam = c->OwnerTeam = -1;
    auto game = std::make_unique<SeatedMode<SecureTheFlagGame>>();
    // A single long step to 119 leaves the match open; one more second reaches 120 exactly, and
    // that is enough to end it.
    game->Run(119.0f);
    EXPECT_FALSE(game->Data().matchOver);
    game->Run(1.0f);
    EXPECT_TRUE(game->Data().matchOver);
    // With no flag owned all scores are level, and the draw marks all four team entries as
    // winners, although two teams play.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(1, info->MatchWinner[t]) << "team " << t;
}

TEST_F(ObjModes, BagPickUpHandicapsDropAndWin) {
    tools::Bytes b;
    tools::AppendWord(b, 0x4842);
    tools::AppendFloat(b, 100.0f);
    Add("HTB_Baby", "bag", b);
    LoadMap();
    auto* bag = Make<HTB_Baby>(0);
    ASSERT_NE(bag, nullptr);
    info->GameType = 5;
    // One case: taken goes to offset 216 and move to 217, followed by the scales expected on the
    // holder.
    struct Handicap {
        int taken, move;
        float damage, melee, weapon, movement;
    } table[] = {{0, 0, 1, 1, 1, 1},     {1, 1, 0.5f, 1, 1, 1.5f}, {2, 2, 1, 2, 1, 0.5f},
                 {3, 0, 2, 1, 1, 1},     {4, 0, 1, 0.5f, 0.5f, 1}, {5, 3, 1, 1, 1, 1}};
    for (const Handicap& c : table) {
        info->NewGameSession();
        info->ActiveProfile[0]->SetU8(216, static_cast<std::uint8_t>(c.taken));
        info->ActiveProfile[0]->SetU8(217, static_cast<std::uint8_t>(c.move));
        // The bag is back at the origin before each mode is constructed, so every pass starts from
        // the same place.
        MoveTo(bag, {0, 0, 0});
        auto game = std::make_unique<SeatedMode<HoldTheBabyGame>>();
        ASSERT_TRUE(game->HasObjective());
        ObjModeBody* p0 = Body({0, 0, 0});
        ObjModeBody* p1 = Body({20, 0, 0});
        game->Seat(0, p0);
        game->Seat(1, p1);
        // Both bodies are in reach, at 0 and 20, but one player gets the bag. The two holding
        // messages are one announcement to two players.
        game->Run(0.5f);
        ASSERT_EQ(0, game->Data().objectiveHolder) << "the first slot in range";
        EXPECT_TRUE(bag->Carried);
        EXPECT_EQ(2, game->Count(HoldingBagMessage));
        EXPECT_FLOAT_EQ(c.damage, p0->DamageScale) << c.taken;
        EXPECT_FLOAT_EQ(c.melee, p0->MeleeDamageScale) << c.taken;
        EXPECT_FLOAT_EQ(c.weapon, p0->WeaponDamageScale) << c.taken;
        EXPECT_FLOAT_EQ(c.movement, p0->MovementScale) << c.move;
        // These bodies stay in the world after their mode is gone, so they are parked far from the
        // bag before the next pass.
        MoveTo(p0, {9000, 0, 0});
        MoveTo(p1, {9000, 0, 0});
    }
    // The holder rides the bag 200 up; killed, it drops 50 up and the killer
    // in range takes it the next frame.
    info->NewGameSession();
    MoveTo(bag, {0, 0, 0});
    auto game = std::make_unique<SeatedMode<HoldTheBabyGame>>();
    ObjModeBody* p0 = Body({0, 0, 0});
    // At 500 this player is out of reach, so slot 0 is sure to take the bag.
    ObjModeBody* p1 = Body({500, 0, 0});
    game->Seat(0, p0);
    game->Seat(1, p1);
    game->Run(0.5f);
    MoveTo(p0, {300, 0, 0});
    game->Run(1.0f);
    EXPECT_FLOAT_EQ(200.0f, bag->matrix.row[3].y);
    EXPECT_FLOAT_EQ(300.0f, bag->matrix.row[3].x);
    DamageInfo d;
    d.Source = 23;
    d.Kind = 1;
    // The event takes an untyped address, so the member order victim, killer, damage is part of
    // the contract. The damage record has to outlive the call.
    struct {
        int victim, killer;
        const DamageInfo* info;
    } packet{p0->id, p1->id, &d};
    game->NotifyGameEvent(GE_PLAYER_KILLED, &packet);
    EXPECT_EQ(-1, game->Data().objectiveHolder);
    // The drop height is measured from the victim at height 0, not from the carried bag at 200.
    EXPECT_FLOAT_EQ(50.0f, bag->matrix.row[3].y);
    EXPECT_FALSE(bag->Carried);
    EXPECT_EQ(2, game->Count(DroppedBagMessage));
    // Stands 30 along x from the victim, near enough for a step of 0.1 to hand over the bag.
    MoveTo(p1, {330, 0, 0});
    game->Run(0.1f);
    EXPECT_EQ(1, game->Data().objectiveHolder);
    for (int i = 0; i < 40 && !game->Data().matchOver; ++i) game->Run(1.0f);
    EXPECT_EQ(1, info->MatchWinner[1]);
    // The result is the target itself, whether or not the 0.1 second step of the pick-up counted.
    EXPECT_FLOAT_EQ(30.0f, info->MatchHoldTime[1]);
    // The winner shows: events go unanswered.
    game->Machine(0)->SetState("winner");
    int dead = p0->id;
    EXPECT_EQ(0, game->NotifyGameEvent(GE_PLAYER_DEAD, &dead));
}

TEST_F(ObjModes, MissingPropScoresAsDeathmatch) {
    LoadMap();
    // The types select hold the baby, king of the hill and secure the flag, in that order.
    for (int type : {5, 6, 7}) {
        info->NewGameSession();
        info->GameType = type;
        std::unique_ptr<ObjectiveModeGame> game;
        if (type == 5) game = std::make_unique<SeatedMode<HoldTheBabyGame>>();
        else if (type == 6) game = std::make_unique<SeatedMode<KingOfTheHillGame>>();
        else game = std::make_unique<SeatedMode<SecureTheFlagGame>>();
        // The three steps add up to 600 seconds, beyond the 30 second hold targets and the 120
        // second flag limit, so a mode that still ran its own rules would have had time to finish.
        for (int i = 0; i < 3; ++i) game->Run(200.0f);
        EXPECT_FALSE(game->HasObjective()) << type;
        EXPECT_FALSE(game->StateData().matchOver) << type;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(0, info->MatchWinner[s]) << type;
    }
}

// A player placed by the match (not seated by hand) is alive for the hill:
// the placing raises the slot's alive flag that the modes test.
TEST_F(ObjModes, APlacedPlayerCountsOnTheHill) {
    const int h = AddHill({0, 0, 0}, 0);
    LoadMap();
    ASSERT_NE(Make<KOTH_Hill>(h), nullptr);
    info->GameType = 6;
    auto game = std::make_unique<SeatedMode<KingOfTheHillGame>>();
    ObjModeBody* p = Body({500, 0, 0});
    game->Register(0, p);
    game->Run(1.0f);
    EXPECT_FALSE(game->InHill[0]);
    game->PlayerReposition(0);
    // The move follows the placing, so the body stands on the hill wherever the placing put it.
    MoveTo(p, {0, 0, 0});
    game->Run(1.0f);
    EXPECT_TRUE(game->InHill[0]) << "placed, the player is alive";
    // One second, from the second Run; during the first the body was 500 away.
    EXPECT_FLOAT_EQ(1.0f, info->MatchHoldTime[0]);
}
