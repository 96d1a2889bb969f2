// The AI NPC entity: its map block, initialisation and removal, the model
// name's voice flags, statistics, the morgue and the vocal sound queue.
#include "game/ai/NPCSoundManager.h"
#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

// Builds a one-player scene and hands back its first NPC, so a test can drive that NPC, the
// controller's statistics and the morgue by frames. Records have to be added before LoadMap, and
// an entity exists only once Make or MakeNPC is called with its record's index. No frame has run
// when One returns, so a test that needs an initialised NPC runs Frames(1) first.
struct NPCs : AIScene {
    // A player and an NPC made; `more` further NPC records (indices 2 on)
    // are written with them, to be made by the test.
    TestNPC* One(tools::Bytes block = NPCBlock(), std::vector<tools::Bytes> more = {}) {
        // The order of adding fixes the indices used below: the player is record 0, the returned
        // NPC record 1, and the records in `more` follow from 2.
        AddPlayer({0, 0, 0});
        AddNPC({100, 0, 0}, {}, std::move(block));
        for (auto& b : more) AddNPC({200, 0, 0}, {}, std::move(b));
        LoadMap();
        Make(0);
        return MakeNPC(1);
    }
};

TEST_F(NPCs, MapBlockGivesEffectsAndOptionsAndAShortOneKeepsDefaults) {
    TestNPC* npc = One(NPCBlock(19, {1, 1, 0, 1, 0}), {NPCBlock(3)});
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->mapEffects[0].kind, 0);
    EXPECT_EQ(npc->mapEffects[0].script, 100);
    EXPECT_EQ(npc->mapEffects[12].script, 112);
    EXPECT_EQ(npc->grenadeEvasion, 1);
    EXPECT_EQ(npc->silent, 1);
    EXPECT_EQ(npc->injuredWalk, 1);
    EXPECT_EQ(npc->GetWalkAnim(), 17);
    // The complaint about a short block contains the word "holds", so a count of zero shows that
    // the full block of 19 raised none.
    EXPECT_EQ(Count("holds"), 0);

    TestNPC* shortOne = MakeNPC(2);
    ASSERT_NE(shortOne, nullptr);
    EXPECT_EQ(shortOne->mapEffects[1].script, 101);
    EXPECT_EQ(shortOne->mapEffects[5].script, -1); // the constructor's default
    // The defaults are not uniform: with three values written, index 4 reads 0 while index 5 reads
    // -1.
    EXPECT_EQ(shortOne->mapEffects[4].script, 0);
    EXPECT_EQ(shortOne->grenadeEvasion, 0);
    EXPECT_EQ(Count("map record 2 holds 3 of its 19 values"), 1);
}

TEST_F(NPCs, InitialiseOnceRemoveOnceAndCountTheStatistics) {
    TestNPC* npc = One(NPCBlock(), {NPCBlock()});
    // Read after the NPC is made but before its first frame, so the rise of one expected below
    // comes from the initialisation in that frame and not from the making.
    const int enemies = gNumberOfEnemies;
    Frames(1);
    EXPECT_EQ(npc->initialised, 1);
    EXPECT_EQ(gNumberOfEnemies, enemies + 1);
    EXPECT_EQ(npc->MyHealth(), 400.0f); // kind 2
    EXPECT_NE(npc->bodyImpactSound, nullptr);
    // A second call on an initialised NPC must leave the counters alone; otherwise the enemy count
    // would stand at enemies + 2.
    npc->MyInit();
    EXPECT_EQ(gNumberOfEnemies, enemies + 1);
    EXPECT_EQ(gNPCsEnteredTheGame, 1);
    ASSERT_NE(npc->MyStat(), nullptr);
    npc->MyStat()->state = 3;
    NPCGameStat stat;
    Controller()->GetStats(&stat, 12345); // neither player: the first's bases
    // The one enemy adds 1 to values[5], and its state of 3 adds 1 to values[8]; values[0] stays
    // untouched.
    EXPECT_EQ(stat.values[5], 1);
    EXPECT_EQ(stat.values[8], 1);
    EXPECT_EQ(stat.values[0], 0);
    NPCGameStat base;
    // Bases are added to what the live NPCs give: 10 + 1 makes 11 in values[5], while values[12]
    // gets nothing from them and stays at the base of 2.
    base.values[5] = 10;
    base.values[12] = 2;
    Controller()->SetStats(&base, -1);
    Controller()->GetStats(&stat, -1);
    EXPECT_EQ(stat.values[5], 11);
    EXPECT_EQ(stat.values[12], 2);

    npc->RemoveMeFromWorld(false);
    // The repeated removal must not lower the count again: it returns to the starting figure, not
    // to one below it.
    npc->RemoveMeFromWorld(false);
    EXPECT_EQ(gNumberOfEnemies, enemies);
    EXPECT_EQ(npc->brain, nullptr);
    EXPECT_TRUE(Controller()->EnemyBrains().empty());

    // Removed before its initialisation: nothing to undo.
    TestNPC::nextIsEnemy = false;
    // The kind is taken from nextIsEnemy, so that has to be set before this call. No frame runs
    // between making and removing, so this NPC was never counted and the friendly total must not
    // drop.
    TestNPC* early = MakeNPC(2);
    const int friendlies = gNumberOfFriendlies;
    early->RemoveMeFromWorld(false);
    EXPECT_EQ(gNumberOfFriendlies, friendlies);
}

TEST_F(NPCs, LyingNPCsKeepTheirHeightAndActiveOnesFollowTheMove) {
    TestNPC* npc = One();
    Frames(1);
    struct Case {
        int state;
        float expectedY;
    };
    // Each case applies the velocity (10, -5, 0) once from x = 100, so x ends at 110 whatever the
    // state. Only state 15 also takes the -5 in height; states 10 and 0 stay at 0.
    for (Case c : {Case{10, 0.0f}, Case{0, 0.0f}, Case{15, -5.0f}}) {
        // The position is put back for each case, since the moves would otherwise add up and the
        // second case would end at x = 120.
        npc->matrix.row[3] = {100, 0, 0, 1};
        npc->bodyState = c.state;
        npc->SetGravity(false);
        npc->SetNoFRIAbsVelocity({10, -5, 0}); // down the slope
        npc->UpdatePosition();
        EXPECT_NEAR(npc->matrix.row[3].y, c.expectedY, 0.01f) << c.state;
        EXPECT_NEAR(npc->matrix.row[3].x, 110.0f, 0.01f) << c.state;
    }
}

TEST(NPCNames, FindStringAndVoiceFlags) {
    struct Case {
        const char* text;
        const char* part;
        int found;
    };
    // A part that ends exactly where the text ends counts as not found: "_F" gives 0 in "Civ_F"
    // but 1 in "Civ_Fx", where a character follows it.
    const Case cases[] = {{"F_Civilian", "F_", 1}, {"Civ_F", "_F", 0}, {"Civ_Fx", "_F", 1},
                          {"_F", "_F", 0},         {"", "_F", 0},      {"GasMaskMan", "GasMask", 1}};
    for (const Case& c : cases) EXPECT_EQ(ENTITYVEXAAINPC::FindString(c.text, c.part), c.found) << c.text;
}

TEST_F(NPCs, FemaleVoiceForCiviliansOnly) {
    TestNPC* enemy = One(NPCBlock(), {NPCBlock()});
    // The enemy gets the same "F_" prefix as the civilian below, so the flag's absence comes from
    // the NPC's kind and not from the name.
    enemy->ENTITYLoadModel("F_Thug.mdl", nullptr);
    EXPECT_FALSE(enemy->flags.IsFlagSet(NPCF_FEMALE));
    TestNPC::nextIsEnemy = false;
    TestNPC* civilian = MakeNPC(2);
    civilian->ENTITYLoadModel("F_Shopper.mdl", nullptr);
    EXPECT_TRUE(civilian->flags.IsFlagSet(NPCF_FEMALE));
    EXPECT_EQ(GetNPCSoundType(civilian), 1);
    EXPECT_EQ(GetNPCSoundType(enemy), 2);
}

TEST_F(NPCs, MorgueCountsEachBodyOnceAndFlagsTheOldestOfSix) {
    AddPlayer({0, 0, 0});
    AddPlayer({0, 0, 50});
    // The two players take records 0 and 1, so these NPCs are records 2 to 7, hence the i + 2 when
    // they are made.
    for (int i = 0; i < 6; ++i) AddNPC({100.0f * static_cast<float>(i + 1), 0, 0});
    LoadMap();
    Make(0);
    Make(1);
    std::vector<TestNPC*> npcs;
    for (int i = 0; i < 6; ++i) npcs.push_back(MakeNPC(i + 2));
    Frames(1);
    Morgue* morgue = Controller()->GetMorgue();
    for (int i = 0; i < 5; ++i) morgue->AddBody(npcs[static_cast<size_t>(i)]->id);
    // With five bodies listed, a duplicate or an unknown id that took a place would make six and
    // flag npcs[0] already. The check after the next frame shows that neither did.
    morgue->AddBody(npcs[0]->id); // listed already
    morgue->AddBody(424242);      // no such entity
    Frames(1);
    EXPECT_FALSE(npcs[0]->flags.IsFlagSet(NPCF_MORGUE_REMOVE));
    // The sixth distinct body takes the list past five, and the next frame flags the one added
    // first.
    morgue->AddBody(npcs[5]->id);
    Frames(1);
    EXPECT_TRUE(npcs[0]->flags.IsFlagSet(NPCF_MORGUE_REMOVE));
    npcs[0]->RemoveMeFromWorld(false);
    // Cleared by hand so that the last check sees only what the next frame does: with npcs[0] gone
    // five bodies remain, and the new oldest must not be flagged.
    npcs[1]->flags.ClearFlag(NPCF_MORGUE_REMOVE);
    Frames(1);
    EXPECT_EQ(morgue->Bodies().size(), 5u);
    EXPECT_FALSE(npcs[1]->flags.IsFlagSet(NPCF_MORGUE_REMOVE));
}

TEST_F(NPCs, SelectionRepliesSayTargetableAndRestrainable) {
    TestNPC* npc = One();
    Entity* player = world->GetEntityFromWorld(world->GetWorldMap().VerifyEntityInstantiated(0));
    ASSERT_NE(player, nullptr);
    struct Case {
        int bodyState;
        bool dead;
        int targetable, restrainable;
    };
    for (Case c : {Case{15, false, 1, 0}, Case{4, false, 1, 1}, Case{10, true, 0, 1}}) {
        npc->bodyState = c.bodyState;
        // The bit is set or cleared explicitly in each case, so no case depends on what the one
        // before it left.
        npc->flagsA = c.dead ? (npc->flagsA | ENTITY_NOT_ALIVE) : (npc->flagsA & ~ENTITY_NOT_ALIVE);
        npc->SemaphoreSelectionData(player->id);
        ASSERT_TRUE(player->LookForMessage(MSG_SELECT_REPLY_NPC)) << c.bodyState;
        // Neither answer can be -1, so a value that was never filled in cannot pass. The reply
        // carries the two numbers unnamed, and the order of reading, targetable first, gives them
        // their meaning.
        int targetable = -1, restrainable = -1;
        ASSERT_TRUE(player->ReadMessageSupplement(nullptr));
        player->ReadSupplementINT(targetable);
        player->ReadSupplementINT(restrainable);
        EXPECT_EQ(targetable, c.targetable) << c.bodyState;
        EXPECT_EQ(restrainable, c.restrainable) << c.bodyState;
        player->ClearMyMessagesOfType(0);
    }
}

TEST_F(NPCs, UnauthorisedForceCountsByKindAndPlayersSeeNPCsInFrontOrClose) {
    TestNPC* enemy = One(NPCBlock(), {NPCBlock()});
    TestNPC::nextIsEnemy = false;
    TestNPC* civilian = MakeNPC(2);
    Frames(1); // the player is known
    // One call for the enemy and two for the civilian: the uneven numbers would show the two
    // counters being swapped.
    Controller()->UnauthorizedForceUsed(enemy);
    Controller()->UnauthorizedForceUsed(civilian);
    Controller()->UnauthorizedForceUsed(civilian);
    NPCGameStat stat;
    Controller()->GetStats(&stat, -1);
    EXPECT_EQ(stat.values[9], 1);
    EXPECT_EQ(stat.values[4], 2);
    // The player stands at the origin facing +z.
    struct Case {
        MathLib::Vec3f at;
        bool offCamera;
    };
    // Distance excuses direction: 300 behind the player still counts as seen, 2000 behind does
    // not. The last case is ahead by only 100 against 2000 sideways, about 87 degrees off the
    // facing, and is out of view.
    for (Case c : {Case{{0, 0, 300}, false}, Case{{0, 0, -300}, false}, Case{{0, 0, 2000}, false},
                   Case{{0, 0, -2000}, true}, Case{{2000, 0, 100}, true}}) {
        enemy->matrix.row[3] = {c.at.x, c.at.y, c.at.z, 1.0f};
        EXPECT_EQ(enemy->IsOffCamera(), c.offCamera) << c.at.x << "," << c.at.z;
    }
}

TEST_F(NPCs, ARestoredRecordCountsTheNPCsMadeAgainOnceAndKeepsTheCarriedForce) {
    // The first NPC is made before the record is restored, as the reset
    // level makes its NPCs again; the second only after it.
    TestNPC* again = One(NPCBlock(), {NPCBlock()});
    NPCGameStat before; // the run before the continue: three rounds of force
    before.values[NPCGameStat::kUnauthorisedFriendly] = 2;
    before.values[NPCGameStat::kUnauthorisedEnemy] = 1;
    Controller()->CarryActs(before);
    NPCGameStat record; // two enemies, one of them arrested; a medal counter
    record.values[5] = 2;
    record.values[6] = 1;
    record.values[10] = 1;
    // The record sets no force counts of its own, so the 2 and 1 expected below must come from the
    // CarryActs call before it; restoring may not wipe them.
    Controller()->RestoreFromRecord(record);
    Frames(1); // the NPC made again registers its statistics
    ASSERT_NE(again->MyStat(), nullptr);
    NPCGameStat stat;
    Controller()->GetStats(&stat, -1);
    EXPECT_EQ(stat.values[5], 2); // not one more for the NPC made again
    EXPECT_EQ(stat.values[6], 1);
    EXPECT_EQ(stat.values[10], 1);
    EXPECT_EQ(stat.values[NPCGameStat::kUnauthorisedFriendly], 2);
    EXPECT_EQ(stat.values[NPCGameStat::kUnauthorisedEnemy], 1);
    // What becomes of it counts.
    again->MyStat()->state = 3;
    Controller()->GetStats(&stat, -1);
    EXPECT_EQ(stat.values[5], 2);
    EXPECT_EQ(stat.values[8], 1);
    // An NPC the level makes later is one more.
    ASSERT_NE(MakeNPC(2), nullptr);
    Frames(1);
    Controller()->GetStats(&stat, -1);
    EXPECT_EQ(stat.values[5], 3);
}

TEST_F(NPCs, PlayAnimEndsWhenAnotherAnimationTakesOverOrRepeatsRunOut) {
    TestNPC* npc = One();
    Frames(1);
    Brain* b = npc->brain;
    struct Case {
        const char* what;
        int repeat;
        int movement, animation, status; // what the body shows after the start
        int expected;                    // the status after one more step
    };
    const Case cases[] = {
        {"another animation plays", 1, 11, 9, 2, BIS_DONE}, {"finished, once", 1, 11, 50, 3, BIS_DONE},
        {"finished, twice: again", 2, 11, 50, 3, BIS_NEW},  {"finished, for ever: again", 0, 11, 50, 3, BIS_NEW},
        {"still playing", 1, 11, 50, 2, BIS_RUNNING},       {"body left it", 1, 2, 9, 2, BIS_DONE},
    };
    for (const Case& c : cases) {
        // A new instruction for each case, so no repeat count carries over. The body is set to
        // show animation 50 already, and that run counts as the first: once it finishes, a repeat
        // of 1 is done while a repeat of 2 asks for another start.
        BrainInstructionPlayAnim anim(50, c.repeat);
        npc->currentMovement = 11;
        npc->animation = 50;
        b->PlayAnim(&anim);
        ASSERT_EQ(anim.status, BIS_RUNNING) << c.what; // already playing: counted from there
        EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_ANIM_HELD));
        // Stands in for what the body would do between two steps; no frame runs here, so the
        // second PlayAnim sees exactly these values.
        npc->currentMovement = c.movement;
        npc->animation = c.animation;
        npc->animationStatus = c.status;
        EXPECT_EQ(b->PlayAnim(&anim), c.expected) << c.what;
    }
}

// Adds two initialised NPCs and the controller's sound manager to the scene. Two() has to run
// first, as `sounds` is null and `npcs` empty until then.
struct Vocal : NPCs {
    std::vector<TestNPC*> npcs;
    NPCSoundManager* sounds = nullptr;
    void Two() {
        AddPlayer({0, 0, 0});
        AddNPC({100, 0, 0});
        AddNPC({200, 0, 0});
        LoadMap();
        Make(0);
        npcs = {MakeNPC(1), MakeNPC(2)};
        Frames(1);
        sounds = Controller()->GetNPCSoundManager();
    }
    std::vector<std::string> Vocals() const {
        std::vector<std::string> v;
        // Searching backwards from position 0 can match only at the start, so this keeps the lines
        // that begin with "vocal ", in the order traced. The result grows over a test unless the
        // trace is cleared.
        for (const auto& t : trace)
            if (t.rfind("vocal ", 0) == 0) v.push_back(t);
        return v;
    }
};

TEST_F(Vocal, FourTypesInOneFramePlayByUrgency) {
    Two();
    const int a = npcs[0]->id, b = npcs[1]->id;
    // The requests come in the reverse of the order in which the sounds are due, so the order
    // heard cannot simply be that of asking.
    sounds->RequestSound(NPCSOUND_WOUNDED, b);
    sounds->RequestSound(NPCSOUND_NO_COMPLY, b);
    sounds->RequestSound(NPCSOUND_DIE, b);
    sounds->RequestSound(NPCSOUND_INJURY, a);
    sounds->RequestSound(-1, a); // ignored
    sounds->RequestSound(4, a);  // ignored
    trace.clear();
    Frames(1, 0.1f);
    Frames(1, 0.1f);
    ASSERT_EQ(Vocals().size(), 2u);
    EXPECT_EQ(Vocals()[0].find("vocal injury"), 0u);
    EXPECT_EQ(Vocals()[1].find("vocal die"), 0u);
    Frames(1, 0.1f); // the refusal waits 0.5 s from its request
    EXPECT_EQ(Vocals().size(), 2u);
    // Three frames of 0.1 s have passed, short of the 0.5 s wait; four more bring it to 0.7 s, so
    // the refusal plays within them.
    Frames(4, 0.1f);
    ASSERT_EQ(Vocals().size(), 3u);
    EXPECT_EQ(Vocals()[2].find("vocal no-comply"), 0u);
    // The wounded timer started long expired: the moan plays only if the
    // NPC's own voice has stopped (b screamed, a higher type, 2 s ago not yet).
    Frames(1, 0.1f);
    EXPECT_EQ(sounds->Waiting(NPCSOUND_WOUNDED), 0);
    EXPECT_EQ(Vocals().size(), 3u);                   // dropped: b still screams
    EXPECT_TRUE(sounds->woundedTimer.TimerExpired()); // not restarted
}

TEST_F(Vocal, ADieCryInterruptsAnInjuryAndIndicesComeFromTheManager) {
    Two();
    const int a = npcs[0]->id, b = npcs[1]->id;
    sounds->RequestSound(NPCSOUND_INJURY, a);
    Frames(1);
    // The same NPC is still voicing its injury, yet the second vocal appears a frame later. The
    // reverse does not hold, as the injury requested next shows.
    sounds->RequestSound(NPCSOUND_DIE, a);
    Frames(1);
    ASSERT_EQ(Vocals().size(), 2u);
    sounds->RequestSound(NPCSOUND_INJURY, a); // during the scream: dropped
    Frames(1);
    EXPECT_EQ(Vocals().size(), 2u);
    std::vector<int> woundedIndices;
    for (int i = 0; i < 4; ++i) {
        Frames(1, 30.0f); // voices and the wounded timer run out
        sounds->RequestSound(NPCSOUND_WOUNDED, i % 2 ? a : b);
        sounds->RequestSound(NPCSOUND_WOUNDED, i % 2 ? a : b); // one waits per NPC and type
        EXPECT_EQ(sounds->Waiting(NPCSOUND_WOUNDED), 1);
        Frames(1);
        woundedIndices.push_back(sounds->lastWounded);
    }
    // The speakers alternate b, a, b, a, yet the index runs on through 1, 2 and back to 0, so it
    // is shared. Counting for each NPC apart would give 1, 1, 2, 2.
    EXPECT_EQ(woundedIndices, (std::vector<int>{1, 2, 0, 1}));
    // Starts from the injury a voiced at the top, so the first cry by b is already held to
    // differing from another NPC's. Only an immediate repeat is ruled out; no fixed order is
    // expected.
    int last = sounds->lastInjury;
    for (int i = 0; i < 5; ++i) {
        Frames(1, 30.0f);
        sounds->RequestSound(NPCSOUND_INJURY, b);
        Frames(1);
        EXPECT_NE(sounds->lastInjury, last);
        last = sounds->lastInjury;
    }
}

} // namespace
