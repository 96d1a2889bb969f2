// The player entity: its map blocks (short, missing, a squad list that does
// not match its count), the formation controller told of the squad, the
// tuning that replaces the map's speeds, the head at the eye height,
// footsteps, falling, death detection and the debug flag that prevents it.
#include <gtest/gtest.h>

#include <random>

#include "FrontEnd/GameInfo.h"
#include "game/player/Player.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"
#include "world/PersistData.h"

namespace {

using aitest::AIScene;

tools::Bytes PlayerBlock(int squad, int number, float forward, int type, int bytes = 32) {
    tools::Bytes b;
    tools::Bytes body;
    tools::AppendWord(body, static_cast<std::uint32_t>(squad));
    tools::AppendWord(body, static_cast<std::uint32_t>(number));
    tools::AppendFloat(body, 4.0f);
    tools::AppendFloat(body, forward);
    tools::AppendFloat(body, 170.0f);
    tools::AppendWord(body, static_cast<std::uint32_t>(type));
    tools::AppendWord(body, 0xFFFFFFFFu);
    tools::AppendWord(body, 0xFFFFFFFFu);
    body.resize(static_cast<size_t>(bytes));
    tools::AppendWord(b, static_cast<std::uint32_t>(bytes));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

void AppendIds(tools::Bytes& b, std::vector<int> ids) {
    tools::AppendWord(b, static_cast<std::uint32_t>(4 * ids.size()));
    for (int id : ids) tools::AppendWord(b, static_cast<std::uint32_t>(id));
}

TEST(PlayerMapBlock, ShortMissingAndMismatchedBlocks) {
    struct Case {
        const char* what;
        tools::Bytes data;
        int squad, number, type;
        float forward;
        std::vector<int> ids;
    };
    tools::Bytes two = PlayerBlock(2, 1, 9.0f, 0);
    AppendIds(two, {7, 8});
    tools::Bytes five = PlayerBlock(5, 0, 4.55f, 2);
    AppendIds(five, {7, 8});
    tools::Bytes negative = PlayerBlock(-3, 0, 4.55f, 2);
    AppendIds(negative, {7, 8});
    tools::Bytes noList = PlayerBlock(2, 0, 4.55f, 2);
    Case cases[] = {
        {"none", {}, 0, 0, 2, 0.0f, {}},
        {"two ids", two, 2, 1, 0, 9.0f, {7, 8}},
        {"count 5, 2 ids", five, 5, 0, 2, 4.55f, {7, 8}},
        {"negative count", negative, -3, 0, 2, 4.55f, {}},
        {"count without a list", noList, 2, 0, 2, 4.55f, {}},
        {"short: 14 bytes", PlayerBlock(1, 3, 9.0f, 1, 14), 1, 3, 2, 0.0f, {}},
        {"player 7", PlayerBlock(0, 7, 9.0f, 1), 0, 0, 1, 9.0f, {}},
        {"player -1", PlayerBlock(0, -1, 9.0f, 1), 0, 0, 1, 9.0f, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        PersistData record;
        record.instanceData = c.data.empty() ? nullptr : c.data.data();
        record.instanceDataLength = static_cast<int>(c.data.size());
        PlayerMapBlock block;
        std::vector<int> ids;
        ReadPlayerMapBlocks(&record, block, ids);
        EXPECT_EQ(c.squad, block.SquadCount);
        EXPECT_EQ(c.number, block.PlayerNumber);
        EXPECT_EQ(c.type, block.InitialPlayerType);
        EXPECT_EQ(c.forward, block.ForwardSpeed);
        EXPECT_EQ(c.ids, ids);
    }
    PlayerMapBlock none;
    std::vector<int> noIds{1};
    ReadPlayerMapBlocks(nullptr, none, noIds); // no record: the defaults
    EXPECT_EQ(2, none.InitialPlayerType);
    EXPECT_TRUE(noIds.empty());
}

TEST(PlayerMapBlock, FuzzedBlocksReadSafely) {
    std::mt19937 rng(62);
    for (int i = 0; i < 2000; ++i) {
        tools::Bytes data(rng() % 80);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        PersistData record;
        record.instanceData = data.empty() ? nullptr : data.data();
        record.instanceDataLength = static_cast<int>(data.size());
        PlayerMapBlock block;
        std::vector<int> ids;
        ReadPlayerMapBlocks(&record, block, ids);
        EXPECT_GE(block.PlayerNumber, 0);
        EXPECT_LE(block.PlayerNumber, 3);
        EXPECT_LE(static_cast<int>(ids.size()), std::max(0, block.SquadCount));
    }
}

// A formation controller of the test's own that keeps the setup messages.
class SetupReader : public Entity {
public:
    static inline std::vector<std::vector<int>> received;
    static inline int leader = -2;
    void Run() override {
        Entity::Run();
        ProcessMyMessages();
    }
    void ProcessMyMessages() override {
        if (!LookForMessage(0x40004)) return;
        ReadMessageID(leader);
        std::vector<int> ints;
        int v = 0;
        if (ReadMessageSupplement(nullptr))
            while (ReadSupplementINT(v)) ints.push_back(v);
        received.push_back(ints);
    }
};

struct PlayerScene : AIScene {
    static inline EntityFactoryOf<SetupReader> setup{"TestPlayerFormation", "Entity", 0, 0};
    const char* savedClass = nullptr;
    ScopedGameInfo gameInfo; // the game-info store of the scene, restored after it
    void SetUp() override {
        AIScene::SetUp();
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &setup; });
        savedClass = ENTITYVEXAPlayer::FormationControllerClass;
        ENTITYVEXAPlayer::FormationControllerClass = "TestPlayerFormation";
        SetupReader::received.clear();
        platform::GetSettings().trace = {"ai", "player"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("player: ", 0) == 0) playerTrace.push_back(s.substr(8, s.size() - 9));
        });
    }
    void TearDown() override {
        ENTITYVEXAPlayer::FormationControllerClass = savedClass;
        AIScene::TearDown();
    }
    std::vector<std::string> playerTrace;
    ENTITYVEXAPlayer* MakePlayer(tools::Bytes block, MathLib::Vec3f at = {0, 0, 0}) {
        const int i = AddPlayer(at);
        map.entities[static_cast<size_t>(i)].instanceData = std::move(block);
        LoadMap();
        return dynamic_cast<ENTITYVEXAPlayer*>(Make(i));
    }
};

TEST_F(PlayerScene, SquadListGoesToTheFormationController) {
    tools::Bytes block = PlayerBlock(2, 0, 9.0f, 2);
    AppendIds(block, {41, 42});
    ENTITYVEXAPlayer* p = MakePlayer(block);
    ASSERT_NE(nullptr, p);
    EXPECT_NE(-1, p->FormationControllerID);
    Frames(1);
    ASSERT_EQ(1u, SetupReader::received.size());
    EXPECT_EQ((std::vector<int>{2, 41, 42}), SetupReader::received[0]);
    EXPECT_EQ(p->id, SetupReader::leader);
    // The tuning replaces the map's speed.
    EXPECT_FLOAT_EQ(4.55f, p->ForwardSpeed);
    EXPECT_EQ(-1, p->TargetControllerID); // its class is not built yet
}

TEST_F(PlayerScene, NoSquadNoControllerAndTheHeadAtTheEye) {
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2), {100, 0, 50});
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(-1, p->FormationControllerID);
    Frames(1);
    EXPECT_TRUE(SetupReader::received.empty());
    const MathLib::Vec3f head = p->GetHeadPos();
    EXPECT_FLOAT_EQ(100.0f, head.x);
    EXPECT_FLOAT_EQ(170.0f, head.y);
    EXPECT_FLOAT_EQ(50.0f, head.z);
    EXPECT_FALSE(p->IsCrouching());
    p->SetCrouching(1);
    EXPECT_TRUE(p->IsCrouching());
    EXPECT_EQ(p->CrouchTensionUp, p->CrouchSpring.GetTension());
    Frames(40, 0.05f);
    EXPECT_NEAR(100.0f, p->GetHeadPos().y, 1.0f);
    // The game knows the player's number; the per-frame events are not kept.
    Game* game = Game::Instance();
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(0, game->FindPlayerNum(p->id));
    EXPECT_EQ(-1, game->FindPlayerNum(p->id + 1000));
    EXPECT_TRUE(game->IsPlayerInControl());
    const size_t kept = game->notifiedEvents.size();
    MathLib::Vec3f eye = p->GetHeadPos();
    int packet[2] = {p->id, 0};
    (void)eye;
    game->NotifyGameEvent(GAME_EVENT_PLAYER_EYE, packet);
    EXPECT_EQ(kept, game->notifiedEvents.size());
    game->NotifyGameEvent(GAME_EVENT_PLAYER_DEATH_OVER, packet);
    ASSERT_EQ(kept + 1, game->notifiedEvents.size());
    EXPECT_EQ(static_cast<std::uint32_t>(p->id), game->notifiedEvents.back().value);
    EXPECT_TRUE(IsGameTypeCompetitiveMultiplayer(2));
    EXPECT_FALSE(IsGameTypeCompetitiveMultiplayer(1));
    EXPECT_FALSE(IsGameTypeCompetitiveMultiplayer(8));
    ASSERT_FALSE(playerTrace.empty());
    EXPECT_EQ(0u, playerTrace[0].find(std::to_string(p->id) + " made: player 0, type 2, squad 0, weapons 23 and 21"))
        << playerTrace[0];
}

TEST_F(PlayerScene, CharacterTypeLoadoutRules) {
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2));
    ASSERT_NE(nullptr, p);
    const int savedType = pGameInfo->GameType;
    for (int type : {0, 1, 2, 3})
        for (int slot0 : {32, 23})
            for (int grenade : {5, 4})
                for (int game : {0, 2}) {
                    SCOPED_TRACE(testing::Message() << type << " " << slot0 << " " << grenade << " " << game);
                    pGameInfo->GameType = game;
                    p->Inventory.SetWeapons(slot0, 21);
                    p->Inventory.GetGrenades().SetType(grenade);
                    p->SetPlayerType(static_cast<AGENT>(type));
                    int w0 = slot0, w1 = 21, g = grenade;
                    if (type == 0) {
                        w0 = w1 = 32;
                        if (g == 5) g = 4;
                    } else if (type == 1) {
                        if (slot0 == 32) w0 = 24;
                        g = 5;
                    } else if (type == 2 && game == 0) {
                        if (slot0 == 32) w0 = 23;
                        if (g == 5) g = 4;
                    }
                    EXPECT_EQ(type, static_cast<int>(p->GetPlayerType()));
                    EXPECT_EQ(w0, p->Inventory.GetWeapon(0).GetType());
                    EXPECT_EQ(w1, p->Inventory.GetWeapon(1).GetType());
                    EXPECT_EQ(g, p->Inventory.GetGrenades().GetType());
                    const char* const* names = type == 0   ? g_WeaponModelNamesSniper
                                               : type == 1 ? g_WeaponModelNamesTechnician
                                                           : g_WeaponModelNamesLeader;
                    if (type != 3) {
                        EXPECT_EQ(names, p->WeaponModelNames);
                    }
                }
    pGameInfo->GameType = savedType;
    EXPECT_EQ(1, Count("ERROR: ENTITYVEXAPlayer::SetPlayerType: Unknown player type.\n") > 0 ? 1 : 0);
}

TEST_F(PlayerScene, FootstepsEvery150UnitsOnTheFloorAlternating) {
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2));
    ASSERT_NE(nullptr, p);
    Frames(1);
    p->collisionStatus |= COLLSTAT_ON_FLOOR;
    auto step = [&](float dx) {
        p->previousPosition = p->matrix.row[3].Xyz();
        p->matrix.row[3].x += dx;
        p->DoFootstepUpdate();
    };
    step(149.0f);
    EXPECT_EQ(0, p->FootstepCount);
    EXPECT_FLOAT_EQ(149.0f, p->FootstepDistance);
    p->FootstepDistance = 0.0f;
    step(151.0f);
    EXPECT_EQ(1, p->FootstepCount);
    EXPECT_EQ(0.0f, p->FootstepDistance); // the excess is dropped
    step(100.0f);
    step(100.0f);
    EXPECT_EQ(2, p->FootstepCount);
    // Airborne: nothing adds up.
    p->collisionStatus &= ~COLLSTAT_ON_FLOOR;
    step(400.0f);
    EXPECT_EQ(2, p->FootstepCount);
    EXPECT_EQ(0.0f, p->FootstepDistance);
    std::vector<std::string> steps;
    for (const auto& l : playerTrace)
        if (l.find("footstep") != std::string::npos) steps.push_back(l.substr(l.find("footstep")));
    EXPECT_EQ((std::vector<std::string>{"footstep 0 (foot 0)", "footstep 1 (foot 1)"}), steps);
}

TEST_F(PlayerScene, FallingOnTheTwentyFirstFastFrame) {
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2), {0, 5000, 0});
    ASSERT_NE(nullptr, p);
    world->frameStep = 0.05f;
    p->LastPosition = p->matrix.row[3].Xyz();
    for (int frame = 1; frame <= 21; ++frame) {
        p->matrix.row[3].y -= 41.0f; // 820 units a second
        p->CheckFalling();
        EXPECT_EQ(frame == 21, p->Falling) << frame;
    }
    // A frame without time changes nothing; a slow frame ends the fall.
    world->frameStep = 0.0f;
    p->CheckFalling();
    EXPECT_TRUE(p->Falling);
    world->frameStep = 0.05f;
    p->matrix.row[3].y -= 10.0f;
    p->CheckFalling();
    EXPECT_FALSE(p->Falling);
    EXPECT_EQ(0, p->FallFrames);
    std::vector<std::string> falls;
    for (const auto& l : playerTrace)
        if (l.find("falling") != std::string::npos) falls.push_back(l.substr(l.find("falling")));
    EXPECT_EQ((std::vector<std::string>{"falling on", "falling off"}), falls);
}

TEST_F(PlayerScene, DeathAtNoHealthUnlessInvulnerableByFlag) {
    pGameInfo->Difficulty = 2;
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2));
    ASSERT_NE(nullptr, p);
    EXPECT_FLOAT_EQ(300.0f, p->MyHealth());
    world->flags |= WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE;
    p->SetHealth(0.0f);
    Frames(2);
    EXPECT_EQ(0, p->ControlState);
    world->flags &= ~WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE;
    Frames(1);
    EXPECT_EQ(10, p->ControlState);
    // Damage through the listener.
    struct Listener : ENTITYVEXAPlayer::IDamageListener {
        int kind = -1;
        void Damage(DamageInfo const& d) override { kind = d.Kind; }
    } listener;
    p->SetDamageListener(&listener);
    DamageInfo d;
    d.Kind = 11;
    p->DecrementHealth(5.0f, &d);
    EXPECT_EQ(11, listener.kind);
    p->SetDamageListener(nullptr);
}

} // namespace
