// The multiplayer players and the least split-screen games: the friendly-fire
// rule, blasts and flash-bangs, the starting health, the body tables, the
// strats' Init, triggers and spawner blocks, player creation and placing,
// and one view per player.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "tests/GameEntities/BlastEvents.h"
#include "GameEntities/HEADERS/MultiMainPlayers.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "game/flow/MultiPlayerGame.h"
#include "game/flow/GameStates/DeathMatchStates.h"
#include "game/flow/State.h"
#include "game/player/PlayerSpawners.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"
#include "world/SceneView.h"

namespace {

using aitest::AIScene;

// A strat of the test's own that runs the strats' retry rule on an attempt
// that fails `failures` times, noting the frame of every attempt.
class RetryProbe : public ENTITYVEXAPlayer {
public:
    // The number of attempts that fail before one succeeds. The attempt notes itself before
    // comparing, so with 0 the first one succeeds (1 > 0) and with 3 the fourth does (4 > 3). The
    // members are static and outlive a probe, so a test resets them before it spawns the next one.
    static inline int failures = 0;
    static inline std::vector<int> attemptFrames;
    // What RetryUntil returned: -1 once an attempt succeeds, or the number of the state forced
    // during the wait. It starts at -2, which neither outcome gives in these tests, so a retry
    // that has not ended cannot pass for a success.
    static inline int result = -2;
    static inline int frame = 0;
    int Try() {
        result = MultiMainPlayerStrat::RetryUntil(*this, [] {
            attemptFrames.push_back(frame);
            return static_cast<int>(attemptFrames.size()) > failures;
        });
        // Goes on to state 2, Idle, so that a finished probe makes no further attempts and
        // attemptFrames keeps its contents.
        return 2;
    }
    int Idle() {
        // Sleeps until a state is forced on the probe, then enters Idle again. Try is not reached
        // from here.
        for (;;)
            if (SleepInState() >= 0) return 2;
    }
    void Despatch(int state, bool isTrigger) override {
        // The table starts at state -3, the last argument of DespatchStates, so Try is state 0,
        // the empty entry state 1 and Idle state 2. Moving an entry or changing the base shifts
        // the numbers that Try and Idle return and that the retry test forces.
        static int (RetryProbe::*const kStates[])() = {&RetryProbe::FlagScriptScheduleManager, &RetryProbe::RunScript,
                                                       &RetryProbe::FlagScriptExecutionManager, &RetryProbe::Try,
                                                       nullptr, &RetryProbe::Idle};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};

// The scene for the multiplayer tests: an AI scene whose entity table also holds the probe's class
// and the AI classes, with the player trace captured line by line. Tests spawn players by slot
// through Spawn, write their options through Profile, step the world with Frames and then look at
// the players, the trace or the world's entities.
struct MultiScene : AIScene {
    // Static so that the lambda in SetUp, which captures nothing, can hand out its address. The
    // first string is the name the retry test looks the class up by.
    static inline EntityFactoryOf<RetryProbe> probes{"TestRetryProbe", "ENTITYVEXAPlayer", 0, 0};
    ScopedGameInfo gameInfo;
    std::vector<std::string> playerTrace;
    void SetUp() override {
        AIScene::SetUp();
        theEntityList.AddFactoryList(GetNumAIFactories, GetAIFactory);
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &probes; });
        platform::GetSettings().trace = {"player"};
        // Keeps the player trace without its prefix and its line end: 8 characters come off the
        // front and one off the back. "player: 5 respawn" with its newline is 18 long, so 18 - 9 =
        // 9 characters are kept, "5 respawn".
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("player: ", 0) == 0) playerTrace.push_back(s.substr(8, s.size() - 9));
        });
        LoadMap();
    }
    void TearDown() override {
        AIScene::TearDown();
    }
    // Gives null both when the spawn fails (-1) and when the entity made is of another class, so
    // tests assert on the result before using it.
    template <class T> T* Spawn(const char* cls, int slot) {
        const int made = MultiPlayerGame::SpawnPlayer(world->ClassIDFromName(cls), slot);
        return dynamic_cast<T*>(made == -1 ? nullptr : world->GetEntityFromWorld(made));
    }
    DeathMatchMultiMainPlayer* DM(int slot) { return Spawn<DeathMatchMultiMainPlayer>("DeathMatchMultiMainPlayer", slot); }
    CoopMultiMainPlayer* Coop(int slot) { return Spawn<CoopMultiMainPlayer>("CoopMultiMainPlayer", slot); }
    Save_Data& Profile(int i) { return *pGameInfo->ActiveProfile[i]; }
    // Searches everything traced since SetUp, by substring. The trace is not cleared between the
    // steps of a test, so a needle has to name something that an earlier step did not trace, such
    // as a player's id with its event.
    bool Traced(const std::string& needle) const {
        for (const std::string& l : playerTrace)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    std::vector<Entity*> All() {
        std::vector<Entity*> all;
        world->GetActiveEntitiesFromWorld(all);
        return all;
    }
};

// ---------------------------------------------------------------- damage

TEST_F(MultiScene, FriendlyFireRuleAsATable) {
    pGameInfo->GameType = 2;
    ENTITYVEXAPlayer* coop = Coop(0);
    ENTITYVEXAPlayer* dm = DM(1);
    ASSERT_NE(nullptr, coop);
    ASSERT_NE(nullptr, dm);
    // Makes team 1 the deathmatch player's own, so in the table's competitive rows a record of
    // team 1 is a team mate's shot and one of team 0 an opponent's.
    pGameInfo->PlayerTeam[1] = 1;
    struct Case {
        const char* what;
        bool competitive;
        int byte;
        bool teamPlay;
        int team; // -1: no damage record
        bool taken;
    } cases[] = {
        {"co-op, byte 1, a player's shot", false, 1, false, 4, true},
        {"co-op, byte 0, a player's shot", false, 0, true, 4, false},
        {"co-op, byte 0, a guard's shot", false, 0, false, 6, true},
        {"co-op, byte 2 counts as off", false, 2, false, 4, false},
        {"competitive, byte 1, own team in team play", true, 1, true, 1, true},
        {"competitive, byte 0, free-for-all, own team", true, 0, false, 1, true},
        {"competitive, byte 0, team play, own team", true, 0, true, 1, false},
        {"competitive, byte 0, team play, other team", true, 0, true, 0, true},
        {"co-op, no record", false, 0, false, -1, true},
        {"competitive, no record, team play", true, 0, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's byte goes into the option of its own mode and 0 into the other mode's. A rule
        // that read the wrong option would see 0 in the rows with byte 1 and ignore damage that
        // must be taken.
        Profile(0).SetU8(SaveOffset::CoopDamageOption, c.competitive ? 0 : static_cast<std::uint8_t>(c.byte));
        Profile(0).SetU8(SaveOffset::MpDamageOption, c.competitive ? static_cast<std::uint8_t>(c.byte) : 0);
        pGameInfo->TeamPlay = c.teamPlay;
        ENTITYVEXAPlayer* p = c.competitive ? dm : coop;
        // Every row starts again from 400, so a hit of 100 leaves 300 when it is taken and 400
        // when it is ignored, whatever the rows before it did.
        p->SetHealth(400.0f);
        DamageInfo d;
        d.Kind = 1;
        d.Team = c.team;
        p->DecrementHealth(100.0f, c.team == -1 ? nullptr : &d);
        EXPECT_FLOAT_EQ(c.taken ? 300.0f : 400.0f, p->MyHealth());
    }
    // Only player one's profile counts: player two's byte changes nothing.
    Profile(0).SetU8(SaveOffset::MpDamageOption, 0);
    // The player hit is in slot 1, so this is its own profile, and it allows friendly fire. The
    // health still stays at 400 because player one's 0 decides.
    Profile(1).SetU8(SaveOffset::MpDamageOption, 1);
    pGameInfo->TeamPlay = 1;
    dm->SetHealth(400.0f);
    DamageInfo own;
    own.Team = 1;
    dm->DecrementHealth(100.0f, &own);
    EXPECT_FLOAT_EQ(400.0f, dm->MyHealth());
    EXPECT_TRUE(Traced("friendly fire ignored (team 1, own 1)"));
}

TEST_F(MultiScene, FlashBangsReachCoopOnlyAndBlastsKillTeamMates) {
    pGameInfo->GameType = 2;
    pGameInfo->TeamPlay = 1;
    ENTITYVEXAPlayer* coop = Coop(0);
    ENTITYVEXAPlayer* dm = DM(1);
    ENTITYVEXAPlayer* mate = DM(2);
    ASSERT_TRUE(coop && dm && mate);
    // Puts the deathmatch player and its mate on one team while team play is on, so the blast
    // below comes from a team mate.
    pGameInfo->PlayerTeam[1] = pGameInfo->PlayerTeam[2] = 0;
    Frames(1);
    for (ENTITYVEXAPlayer* p : {coop, dm}) {
        // A flash-bang 300 ahead of the eye.
        world->WORLDRegisterWorldEvent(p->id, BulletGrenade::EVT_FLASHBANG,
                                       p->GetHeadPos() + MathLib::Vec3f{0.0f, 0.0f, 300.0f}, p->id, nullptr);
        p->PollWorldMessage();
    }
    EXPECT_GT(coop->FlashStrength, 0.0f);
    EXPECT_EQ(0.0f, dm->FlashStrength);
    // A team mate's grenade: the blast kills whatever the friendly-fire byte.
    mate->matrix.row[3] = MathLib::Vec4f{5000.0f, 0.0f, 0.0f, 1.0f};
    // The mate was moved 5000 away first, so the blast is at the victim and far from its owner.
    // The owner's id is what credits the kill.
    ASSERT_TRUE(blasttest::PostExplosion(dm->matrix.row[3].Xyz(), 400.0f, mate->id));
    dm->PollWorldMessage();
    EXPECT_EQ(10, dm->ControlState);
    EXPECT_EQ(0.0f, dm->MyHealth());
    // The killer's slot comes first and the victim's second: the mate sits in slot 2 and the
    // player killed in slot 1.
    EXPECT_EQ(1, pGameInfo->StatExplosionKills[2][1]);
    EXPECT_TRUE(Traced(std::to_string(dm->id) + " HE death (owner " + std::to_string(mate->id) + ")"));
}

TEST_F(MultiScene, StartingHealthFromPlayerOnesProfile) {
    pGameInfo->GameType = 2;
    pGameInfo->Difficulty = 0; // the campaign's health is 1000
    // A stored health that is positive and finite is used as it stands; zero, a negative value,
    // NaN and infinity give 500.
    struct Case {
        float stored;
        float expected;
    } cases[] = {{100.0f, 100.0f},
                 {1000.0f, 1000.0f},
                 {0.0f, 500.0f},
                 {-100.0f, 500.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 500.0f},
                 {std::numeric_limits<float>::infinity(), 500.0f}};
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Profile(0).SetF32(SaveOffset::MpAgentOption, c.stored);
        // Player two's profile holds 700 throughout. The second and the sixth case spawn into slot
        // 1, where a player reading its own profile would start at 700 instead of the expected
        // 1000 and 500.
        Profile(1).SetF32(SaveOffset::MpAgentOption, 700.0f); // not read
        Game::ClearPlayers();
        // The profile has to be written before this, since the player takes its starting health
        // when it is made. The slots run 0, 1, 2, 3, 0, 1 over the six cases, and clearing the
        // players first lets a slot be used again.
        ENTITYVEXAPlayer* p = DM(slot++ % 4);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.expected, p->MyHealth());
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(c.expected, p->GetAgentHealthMax(static_cast<AGENT>(a)));
            EXPECT_EQ(c.expected, p->GetAgentHealthCurrent(static_cast<AGENT>(a)));
        }
    }
    // Stores 100, which a deathmatch player would take, so the 1000 found below shows that the
    // co-op player does not read this option.
    Profile(0).SetF32(SaveOffset::MpAgentOption, 100.0f);
    Game::ClearPlayers();
    ENTITYVEXAPlayer* coop = Coop(0);
    ASSERT_NE(nullptr, coop);
    EXPECT_EQ(1000.0f, coop->MyHealth()); // co-op keeps the campaign's
}

// ---------------------------------------------------------------- bodies

TEST_F(MultiScene, BodyTablesByTheProfileBytes) {
    // Bytes 4 and 13 have a body of their own in deathmatch but fall back to the body of byte 0 in
    // co-op. Bytes 16, 255 and -1 are outside both tables and fall back in both.
    struct Case {
        int byte;
        const char* deathmatch;
        const char* coop;
    } cases[] = {
        {0, "MP_Vexa\\MP_Vexa_F_2.amf", "MP_Vexa\\MP_Vexa_F_2.amf"},
        {3, "MP_Vexa\\MP_Vexa_M_5.amf", "MP_Vexa\\MP_Vexa_M_5.amf"},
        {4, "MP_DrugCartel\\Drugcartel1_MP.amf", "MP_Vexa\\MP_Vexa_F_2.amf"},
        {13, "MP_Kommandos\\Evil_Vexa_MP_2.amf", "MP_Vexa\\MP_Vexa_F_2.amf"},
        {16, "MP_Vexa\\MP_Vexa_F_2.amf", "MP_Vexa\\MP_Vexa_F_2.amf"},
        {255, "MP_Vexa\\MP_Vexa_F_2.amf", "MP_Vexa\\MP_Vexa_F_2.amf"},
        {-1, "MP_Vexa\\MP_Vexa_F_2.amf", "MP_Vexa\\MP_Vexa_F_2.amf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        // The needle is a part of the path, because the functions return it with the folders in
        // front, as the trace lines further down show.
        EXPECT_NE(nullptr, std::strstr(MultiPlayerRules::DeathMatchBodyModel(c.byte), c.deathmatch));
        EXPECT_NE(nullptr, std::strstr(MultiPlayerRules::CoopBodyModel(c.byte), c.coop));
    }
    // The players' own bytes: the deathmatch body by byte 201, the co-op one
    // by byte 183 of the same profile.
    Profile(1).SetU8(SaveOffset::Skin, 13);
    Profile(1).SetU8(SaveOffset::Equipment2, 2);
    DeathMatchMultiMainPlayer* dm = DM(1);
    ASSERT_NE(nullptr, dm);
    // The third-person body is made when the player's own state runs, not by the spawn, so a frame
    // has to pass before its id and its trace line are looked for.
    Frames(1);
    EXPECT_NE(-1, dm->ThirdPersonPlayerID);
    EXPECT_TRUE(Traced("(\"AnimSkins\\Multiplayer_characters\\MP_Kommandos\\Evil_Vexa_MP_2.amf\""));
    Game::ClearPlayers();
    CoopMultiMainPlayer* coop = Coop(1);
    ASSERT_NE(nullptr, coop);
    Frames(1);
    EXPECT_TRUE(Traced("(\"AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_M_4.amf\""));
}

TEST_F(MultiScene, RespawnMakesASecondBodyAndTheOldOneStays) {
    pGameInfo->GameType = 2;
    DeathMatchMultiMainPlayer* p = DM(0);
    ASSERT_NE(nullptr, p);
    Frames(1);
    const int first = p->ThirdPersonPlayerID;
    ASSERT_NE(-1, first);
    p->Respawn();
    EXPECT_NE(first, p->ThirdPersonPlayerID);
    // The first body is still found in the world under its old id. The respawn replaces the id the
    // player holds but does not remove that entity.
    EXPECT_NE(nullptr, world->GetEntityFromWorld(first));
    EXPECT_NE(nullptr, p->GetThirdPersonPlayer());
}

TEST_F(MultiScene, NoBodyWhenItCannotBeMade) {
    // A world whose table has no body class: the id is -1 and nothing else
    // happens (no weapon switch, no model).
    theEntityList.Clear();
    // The deathmatch class is put back alone, so the player can still be spawned while the lookup
    // of its body's class fails. The body is then asked for directly, without running a frame.
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &DeathMatchMultiMainPlayerFactoryBase; });
    DeathMatchMultiMainPlayer* p = DM(0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->MakeThirdPersonPlayer());
    EXPECT_EQ(-1, p->ThirdPersonPlayerID);
    EXPECT_FALSE(Traced(" body "));
}

// ---------------------------------------------------------------- strats

TEST_F(MultiScene, InitMakesTheCompanionsAndTheViewRendersItsCamera) {
    CoopMultiMainPlayer* p = Coop(0);
    ASSERT_NE(nullptr, p);
    Frames(2);
    ASSERT_NE(-1, p->CameraID);
    auto* camera = dynamic_cast<WorldCamera*>(world->GetEntityFromWorld(p->CameraID));
    ASSERT_NE(nullptr, camera);
    EXPECT_FLOAT_EQ(53.0f, camera->fieldOfView);
    // The two members whose names differ only in case must hold the same id.
    EXPECT_EQ(p->cameraId, p->CameraID);
    EXPECT_NE(nullptr, p->GunFlare);
    EXPECT_NE(-1, p->ThirdPersonPlayerID);
    EXPECT_TRUE(Traced(std::to_string(p->id) + " strat ready"));
    // The view renders the player's camera.
    WorldSceneView* view = p->GetMyWorldSceneView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(camera, view->GetRenderCam());
    EXPECT_EQ(0, view->playerIndex);
}

TEST_F(MultiScene, RetryAtOnceThenOnceAFrameAndAForcedStateEndsIt) {
    for (int failures : {0, 1, 3}) {
        SCOPED_TRACE(failures);
        RetryProbe::failures = failures;
        RetryProbe::attemptFrames.clear();
        RetryProbe::result = -2;
        RetryProbe::frame = 0;
        Entity* probe = world->GetEntityFromWorld(
            world->WORLDSpawnEntity(world->ClassIDFromName("TestRetryProbe"), -1, nullptr));
        ASSERT_NE(nullptr, probe);
        // The static counter is the loop variable itself, so an attempt made during a step notes
        // the number of that step.
        for (RetryProbe::frame = 0; RetryProbe::frame < 6; ++RetryProbe::frame) Frames(1);
        std::vector<int> expected;
        // The second attempt falls in the same frame as the first, and the later ones follow one a
        // frame. Three failures give the frames 0, 0, 1, 2, one failure gives 0, 0 and none gives
        // 0.
        for (int i = 0; i <= failures; ++i) expected.push_back(i == 0 ? 0 : i - 1);
        EXPECT_EQ(expected, RetryProbe::attemptFrames);
        EXPECT_EQ(-1, RetryProbe::result);
        // Removes this round's probe before the shared counters are reset for the next one.
        probe->flagsA |= ENTITY_REMOVE_REQUEST;
        Frames(1);
    }
    // Always failing: a state forced during the wait ends the retries.
    RetryProbe::failures = 1000;
    // The list's size is what is compared with failures, so it is emptied here too. With 1000
    // failures asked for, no attempt can succeed within these few frames.
    RetryProbe::attemptFrames.clear();
    auto* probe = dynamic_cast<RetryProbe*>(world->GetEntityFromWorld(
        world->WORLDSpawnEntity(world->ClassIDFromName("TestRetryProbe"), -1, nullptr)));
    ASSERT_NE(nullptr, probe);
    Frames(3);
    probe->TriggerNewState(2);
    Frames(2);
    // The earlier rounds left -1 here, so 2 can only come from this probe: RetryUntil returned the
    // state that was forced.
    EXPECT_EQ(2, RetryProbe::result);
}

TEST_F(MultiScene, TriggerOperationsInstallStatesOnAnimationTriggers) {
    DeathMatchMultiMainPlayer* p = DM(0);
    ASSERT_NE(nullptr, p);
    // Lists the live animation triggers as pairs of target state and threshold, in list order.
    // Triggers marked for deletion are skipped because they may still be in the list right after a
    // removal, and no frame is run between the steps here.
    auto installed = [p] {
        std::vector<std::pair<int, float>> out;
        for (const Trigger* t : p->GetTriggers())
            if (t->condition == TRIGGER_ANIMATION && !(t->flags & TRIGGER_DELETE)) out.push_back({t->targetState, t->threshold});
        return out;
    };
    EXPECT_EQ(1, p->AddWeaponFiringTriggers());
    EXPECT_EQ((std::vector<std::pair<int, float>>{{7, 3.0f}, {9, 6.0f}}), installed());
    EXPECT_EQ(1, p->AddReloadTrigger());
    EXPECT_EQ((std::vector<std::pair<int, float>>{{7, 3.0f}, {9, 6.0f}, {12, 4.0f}}), installed());
    // Takes away the reload trigger {12, 4} alone; the two firing triggers stay in their order.
    EXPECT_EQ(1, p->RemoveReloadTrigger());
    EXPECT_EQ((std::vector<std::pair<int, float>>{{7, 3.0f}, {9, 6.0f}}), installed());
    EXPECT_EQ(1, p->RemoveWeaponFiringTriggers());
    EXPECT_TRUE(installed().empty());
}

TEST_F(MultiScene, SpawnerBlocks) {
    pGameInfo->GameType = 2;
    CoopMultiMainPlayer* coop = Coop(0);
    DeathMatchMultiMainPlayer* dm = DM(1);
    ASSERT_TRUE(coop && dm);
    Frames(1);
    pGameInfo->PlayerTeam[1] = 3;
    // Both players get the same scale of 0.5, so the table tells their rules apart: the co-op
    // bullet keeps team 4 and scale 1, while the deathmatch one carries the player's team, 3, and
    // its 0.5.
    dm->WeaponDamageScale = 0.5f;
    coop->WeaponDamageScale = 0.5f; // the co-op bullet ignores it
    auto bullets = [this](int firer) {
        std::vector<BULLET*> out;
        for (Entity* e : All())
            if (auto* b = dynamic_cast<BULLET*>(e); b && b->FirerId() == firer) out.push_back(b);
        return out;
    };
    struct Case {
        ENTITYVEXAPlayer* p;
        int team;
        float scale;
    } cases[] = {{coop, 4, 1.0f}, {dm, 3, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        // Gives the shot a point 1000 ahead of the eye to fly to before the bullet is made.
        c.p->SetAimPoint(c.p->GetHeadPos() + MathLib::Vec3f{0.0f, 0.0f, 1000.0f});
        EXPECT_EQ(1, c.p->MakeBullet());
        const std::vector<BULLET*> made = bullets(c.p->id);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(c.team, made.back()->firerKind);
        EXPECT_EQ(c.scale, made.back()->damageScale);
    }
    // Glow sticks leave at the current throw speed; the campaign strat's
    // rule sets 500 first.
    dm->GrenadeThrowSpeed = 720.0f;
    EXPECT_EQ(1, dm->SpawnGlowStick());
    EXPECT_EQ(720.0f, dm->GrenadeThrowSpeed);
    // The same spawner with the campaign's rule switched on: it overwrites the throw speed of 720
    // that the deathmatch call above left alone.
    PlayerSpawners::SpawnGlowStick(*dm, true);
    EXPECT_EQ(500.0f, dm->GrenadeThrowSpeed);
    // The harmless explosion at the player.
    EXPECT_EQ(1, dm->SpawnHarmlessExplosion());
    Explosion* blast = nullptr;
    // Finds the explosion by its parent, the player that made it, since the spawner returns 1 and
    // not an id.
    for (Entity* e : All())
        if (auto* x = dynamic_cast<Explosion*>(e); x && x->parentId == dm->id) blast = x;
    ASSERT_NE(nullptr, blast);
    EXPECT_EQ(0, blast->Type);
    EXPECT_EQ(0.5f, blast->Scale);
    EXPECT_EQ(1, blast->Harmless);
    EXPECT_EQ(500.0f, blast->Radius);
    EXPECT_EQ(-1, blast->InstigatorId);
    EXPECT_EQ(0u, blast->BlowsDoorsOpen);
    EXPECT_EQ(dm->matrix.row[3].Xyz().x, blast->matrix.row[3].x);
    EXPECT_EQ(1, coop->SpawnHarmlessExplosion()); // the co-op kind keeps the player's: nothing
}

// ---------------------------------------------------------------- the least games

TEST_F(MultiScene, SpawnBlockAndCreatePlayersCountsTheLevelsPlayers) {
    pGameInfo->GameType = 2;
    DeathMatchMultiMainPlayer* p = DM(2);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2, p->PlayerNumber);
    EXPECT_EQ(-1, p->SquadCount);
    EXPECT_EQ(AGENT_LEADER, p->InitialPlayerType);
    EXPECT_EQ(-1, p->MapValue6);
    EXPECT_EQ(-1, p->MapValue7);
    Game::ClearPlayers();
    // One player the level made already counts towards the two.
    delete Game::Instance();
    auto* dmGame = new DeathMatchGame;
    const int levels = p->id;
    // The count is the total wanted, not the number to add: with the level's player already there,
    // asking for 2 makes one more.
    dmGame->CreatePlayers(2, world->ClassIDFromName("DeathMatchMultiMainPlayer"));
    // Each player sits in the slot its number names: the level's player 2
    // in slot 2, the one made in the first free slot, 0.
    EXPECT_EQ(levels, dmGame->GetPlayerID(2));
    EXPECT_NE(-1, dmGame->GetPlayerID(0));
    EXPECT_EQ(-1, dmGame->GetPlayerID(1));
    EXPECT_EQ(2, dmGame->GetPlayerCount());
    // A class that cannot be made registers nothing and leaves the slot free.
    dmGame->CreatePlayers(4, world->ClassIDFromName("NoSuchPlayerClass"));
    EXPECT_EQ(-1, dmGame->GetPlayerID(1));
    EXPECT_EQ(1, dmGame->FindFreePlayerSlot());
}

TEST_F(MultiScene, PlacementAsATable) {
    pGameInfo->GameType = 2;
    delete Game::Instance();
    auto* game = new DeathMatchGame; // replaces the scene's game
    ENTITYVEXAPlayer* other = DM(0);
    ASSERT_NE(nullptr, other);
    ENTITYVEXAPlayer* placed = DM(1);
    ASSERT_NE(nullptr, placed);
    other->matrix.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
    auto point = [this](float x, float z) {
        // What makes an entity a spawn point is its membership of the SPAWN_POINT group, so one of
        // another class serves once it is moved and added.
        const int id = world->WORLDSpawnEntity(world->ClassIDFromName("GunFlare"), -1, nullptr);
        Entity* e = world->GetEntityFromWorld(id);
        e->matrix.row[3] = MathLib::Vec4f{x, 0.0f, z, 1.0f};
        world->WORLDAddToWorldGroup(id, "SPAWN_POINT");
        return id;
    };
    // Replaces the map's nodes. The first one is of another trigger type and lies farthest out, so
    // it would win on distance if the type were not checked. It also shifts the indices: the first
    // position passed in becomes node 1.
    auto setNodes = [this](std::vector<MathLib::Vec3f> at) {
        std::vector<WorldMapInfoNode> nodes;
        WorldMapInfoNode other;
        other.triggerType = 2;
        other.position = {9000, 0, 9000};
        nodes.push_back(other); // not a placing node
        for (const MathLib::Vec3f& p : at) {
            WorldMapInfoNode n;
            n.triggerType = 8;
            n.position = p;
            nodes.push_back(n);
        }
        world->GetWorldMap().SetInfoNodes(nodes);
    };
    // Info nodes first (no spawn point yet).
    game->PlayerAlive[0] = true;
    setNodes({{100, 0, 0}, {0, 0, 700}, {-300, 0, 0}});
    MultiPlayerGame::Placement where = game->ChoosePlacement(1);
    // The player alive stands at the origin, so the nodes lie 100, 700 and 300 away, and the
    // second position passed in is node 2.
    EXPECT_EQ(2, where.node) << "the largest distance";
    game->PlayerAlive[0] = false;
    where = game->ChoosePlacement(1);
    EXPECT_EQ(-1, where.node) << "nobody alive: the search stops";
    // Without a node the slot decides the place: x is ten times the slot, 10 for slot 1 and 30 for
    // slot 3 below, at a height of 100 so far as slot 1 is checked.
    EXPECT_EQ(10.0f, where.matrix.row[3].x);
    EXPECT_EQ(100.0f, where.matrix.row[3].y);
    game->PlayerAlive[0] = true;
    setNodes({});
    where = game->ChoosePlacement(3);
    EXPECT_EQ(-1, where.node);
    EXPECT_EQ(30.0f, where.matrix.row[3].x);
    // Spawn points take over.
    const int near = point(30, 0);    // within 50 of the alive player: rejected
    const int far = point(0, 800);    // the largest average
    const int middle = point(400, 0);
    (void)middle;
    where = game->ChoosePlacement(1);
    // The alive player at the origin is 800 from this point and 400 from the middle one. The point
    // at 30 is out because 30 is less than 50.
    EXPECT_EQ(far, where.spawnPoint);
    EXPECT_TRUE(where.wholeMatrix);
    game->PlayerAlive[0] = false;
    where = game->ChoosePlacement(1);
    // This differs from the info nodes, where a search with nobody alive finds nothing: here the
    // point added last is taken.
    EXPECT_EQ(middle, where.spawnPoint) << "nobody alive: the last";
    // Everyone rejected: the first.
    game->PlayerAlive[0] = true;
    // Leaves just the point 30 from the alive player. It is rejected for being too near and yet
    // returned, so a placement is found even when no point passes.
    for (int id : {far, middle}) world->WORLDRemoveFromWorldGroup(id, "SPAWN_POINT");
    where = game->ChoosePlacement(1);
    EXPECT_EQ(near, where.spawnPoint);
    // The slot's own player does not count itself.
    game->PlayerReposition(1);
    // The player stands on the one point left, at x 30, and its slot counts as alive afterwards.
    EXPECT_EQ(30.0f, placed->matrix.row[3].x);
    EXPECT_TRUE(game->PlayerAlive[1]);
}

// A death over sends the player's machine to its equipment page with the
// respawn wait to follow; the respawn event brings the player back, placed,
// without grenades.
TEST_F(MultiScene, DeathOverGoesThroughTheEquipmentPageAndRespawnPlaces) {
    pGameInfo->GameType = 2;
    delete Game::Instance();
    auto* game = new DeathMatchGame;
    game->Init(2);
    ENTITYVEXAPlayer* p = game->SlotPlayer(1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->Inventory.GetGrenades().GetCount());
    EXPECT_EQ(1, pGameInfo->PlayerTeam[1]);
    // State records and machines are numbered one above the slots: the player in slot 1 has record
    // 2 and machine 2.
    EXPECT_EQ(p->id, game->StateData().records[2].playerId);
    p->StartDeath(-1, nullptr);
    // Given after the death, so that the count of 0 at the end can only come from the respawn.
    p->Inventory.GetGrenades().SetCount(3);
    int packet[1] = {p->id};
    EXPECT_TRUE(game->NotifyGameEvent(GE_PLAYER_DEAD, packet));
    EXPECT_STREQ("equipmentSelect", game->Machine(2)->GetCurrentState().name);
    EXPECT_STREQ("waitRespawn", game->StateData().records[2].returnState);
    EXPECT_EQ(10, p->ControlState) << "still dead until the respawn";
    // Killed by nobody: a suicide's wait, the respawn wait and the extra
    // wait; the countdown stands still while the world is paused.
    Profile(0).SetF32(192, 5.0f);
    Profile(0).SetF32(196, 5.0f);
    bool suicide = false;
    EXPECT_EQ(10.0f, DMPState_WaitRespawn::Wait(p->id, &suicide));
    EXPECT_TRUE(suicide);
    // A state of the test's own, run by hand beside the game's machine. It finds its player
    // through the context's user data and currentMachine, so both are set before the first Run.
    DMPState_WaitRespawn wait;
    wait.Enter();
    IState::Context c;
    c.frameTime = 1.0f;
    c.user = &game->StateData();
    game->StateData().currentMachine = 2;
    world->flags |= WORLD_FLAG_PAUSED;
    EXPECT_EQ(nullptr, wait.Run(c));
    EXPECT_EQ(0.0f, wait.elapsed);
    world->flags &= ~WORLD_FLAG_PAUSED;
    // Unpaused, one run adds the frame time of 1. It returns null because the wait of 10 is not
    // over, which keeps the state.
    EXPECT_EQ(nullptr, wait.Run(c));
    EXPECT_EQ(1.0f, wait.elapsed);
    EXPECT_TRUE(wait.countdownShown);
    // The event is sent here directly, with the wait still at 1 of 10, so it is the event and not
    // the countdown that revives the player.
    EXPECT_TRUE(game->NotifyGameEvent(GE_PLAYER_RESPAWN, packet));
    EXPECT_EQ(0, p->ControlState);
    EXPECT_EQ(0, p->Inventory.GetGrenades().GetCount());
    EXPECT_TRUE(Traced(std::to_string(p->id) + " respawn"));
    EXPECT_TRUE(Traced(std::to_string(p->id) + " slot 1 placed"));
}

TEST_F(MultiScene, OneViewPerPlayerEachWithItsCamera) {
    for (int players : {2, 3, 4}) {
        SCOPED_TRACE(players);
        pGameInfo->GameType = 2;
        delete Game::Instance();
        Game::ClearPlayers();
        // Each round has to start without views, or those of the round before would be counted
        // with the new ones.
        ASSERT_EQ(0, world->GetNumSceneViews());
        auto* game = new DeathMatchGame;
        game->Init(players);
        Frames(2);
        EXPECT_EQ(players, world->GetNumSceneViews());
        for (int slot = 0; slot < players; ++slot) {
            ENTITYVEXAPlayer* p = game->SlotPlayer(slot);
            ASSERT_NE(nullptr, p);
            WorldSceneView* view = p->GetMyWorldSceneView();
            ASSERT_NE(nullptr, view);
            EXPECT_EQ(slot, view->playerIndex);
            // A view without a camera compares as -1 instead of being dereferenced.
            EXPECT_EQ(p->CameraID, view->GetRenderCam() ? view->GetRenderCam()->id : -1);
            // The expected port is worked out from the slot and the number of players, so each
            // view must have the place on the screen that belongs to its slot.
            const RenderViewPort port = WorldSceneView::GetNextRenderViewPort(slot, players);
            EXPECT_EQ(port.top, view->GetMyRenderViewPort().top);
            EXPECT_EQ(port.left, view->GetMyRenderViewPort().left);
        }
        for (int slot = 0; slot < players; ++slot)
            if (ENTITYVEXAPlayer* p = game->SlotPlayer(slot)) p->flagsA |= ENTITY_REMOVE_REQUEST;
        // The removals requested above are carried out as the world steps, so these frames have to
        // run before the next round checks for 0 views.
        Frames(2);
    }
}

} // namespace
