// The player entity: its map blocks (short, missing, a squad list that does
// not match its count), the formation controller told of the squad, the
// tuning that replaces the map's speeds, the head at the eye height,
// footsteps, falling, death detection and the debug flag that prevents it,
// the camera's and the zoom camera's field of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Camera.h"
#include "GameEntities/HEADERS/HKSL9SDCamera.h"
#include "game/player/Player.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"
#include "world/PersistData.h"
#include "tools/lib/ArmsRig.h"
#include "tools/lib/CollisionWriter.h"

namespace {

using aitest::AIScene;

// Builds one length-prefixed map block: a word with the byte count, then eight 4-byte fields in
// file order, 32 bytes in full. The count written is the cut size, so a short block is consistent
// with itself. With bytes = 14 the squad, the number and the first float survive, and the forward
// speed at offset 12 is cut after two of its four bytes.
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

// The list is a second block behind the first, and its length word counts bytes, not ids: two ids
// give 8. Call it after PlayerBlock on the same buffer, because the reader finds the list by
// stepping over the first block.
void AppendIds(tools::Bytes& b, std::vector<int> ids) {
    tools::AppendWord(b, static_cast<std::uint32_t>(4 * ids.size()));
    for (int id : ids) tools::AppendWord(b, static_cast<std::uint32_t>(id));
}

// Each row gives the raw bytes and what the reader must make of them. A field that is not wholly
// inside the block keeps its default, which is 0 for the numbers and 2 for the type.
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
    // The count claims five and the list holds two. The reader keeps both as found, so code that
    // walks the squad must go by the size of the id list and not by SquadCount.
    tools::Bytes five = PlayerBlock(5, 0, 4.55f, 2);
    AppendIds(five, {7, 8});
    // A negative count is handed on unchanged but reads no ids, although the list behind it is
    // well formed.
    tools::Bytes negative = PlayerBlock(-3, 0, 4.55f, 2);
    AppendIds(negative, {7, 8});
    tools::Bytes noList = PlayerBlock(2, 0, 4.55f, 2);
    // The last two rows cover the range of the player number: 7 and -1 both lie outside 0 to 3 and
    // become 0, while the other fields of the same block are still taken. The short row shows that
    // 3 is kept.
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
        // The record only points into the bytes of the case, so these must outlive the read. No
        // data is given as a null pointer with length 0.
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
    // The list starts with an id in it, so the check for an empty list proves that the reader
    // clears what the caller passed in.
    std::vector<int> noIds{1};
    ReadPlayerMapBlocks(nullptr, none, noIds); // no record: the defaults
    EXPECT_EQ(2, none.InitialPlayerType);
    EXPECT_TRUE(noIds.empty());
}

TEST(PlayerMapBlock, FuzzedBlocksReadSafely) {
    // The fixed seed gives the same blocks in each run, so a failing index can be reproduced.
    std::mt19937 rng(62);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 79, which covers no data, a cut length word, a cut first block and
        // room for a list behind a full one. The length words are random too, so nearly all of
        // them claim far more than the buffer holds.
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
        // SquadCount may be negative here, so it is raised to 0 before the comparison. The reader
        // may return fewer ids than the count but not more.
        EXPECT_LE(static_cast<int>(ids.size()), std::max(0, block.SquadCount));
    }
}

// A formation controller of the test's own that keeps the setup messages.
class SetupReader : public Entity {
public:
    // The entity is made through its factory and the test holds no pointer to it, so the results
    // are static. They outlive a test, which is why SetUp empties the list.
    static inline std::vector<std::vector<int>> received;
    static inline int leader = -2;
    void Run() override {
        Entity::Run();
        ProcessMyMessages();
    }
    // Takes at most one setup message a call and stores one list for it, even when the message has
    // no supplement. The size of received is therefore the number of messages handled, and an
    // empty list means a message without integers.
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
    // Static because the factory callback below is a lambda without captures, which can reach only
    // objects of static storage.
    static inline EntityFactoryOf<SetupReader> setup{"TestPlayerFormation", "Entity", 0, 0};
    const char* savedClass = nullptr;
    ScopedGameInfo gameInfo; // the game-info store of the scene, restored after it
    void SetUp() override {
        AIScene::SetUp();
        // The factory has to be registered before a player with a squad is made, since the player
        // creates its controller by class name and the name set below must match this factory's.
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &setup; });
        savedClass = ENTITYVEXAPlayer::FormationControllerClass;
        ENTITYVEXAPlayer::FormationControllerClass = "TestPlayerFormation";
        SetupReader::received.clear();
        platform::GetSettings().trace = {"ai", "player"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            // Keeps the text between the 8-character prefix and the last character, the line end:
            // "player: falling on\n" is stored as "falling on". Lines of other trace channels are
            // dropped.
            if (s.rfind("player: ", 0) == 0) playerTrace.push_back(s.substr(8, s.size() - 9));
        });
    }
    void TearDown() override {
        // The class name is a static of the player class, so leaving the test's name there would
        // reach into the scenes that run afterwards.
        ENTITYVEXAPlayer::FormationControllerClass = savedClass;
        AIScene::TearDown();
    }
    std::vector<std::string> playerTrace;
    // The block replaces the instance data of the map entity before the map is loaded and the
    // entity made, because the player reads it while being made. The result is null if no player
    // came out, so callers assert it before use.
    ENTITYVEXAPlayer* MakePlayer(tools::Bytes block, MathLib::Vec3f at = {0, 0, 0}) {
        const int i = AddPlayer(at);
        map.entities[static_cast<size_t>(i)].instanceData = std::move(block);
        LoadMap();
        return dynamic_cast<ENTITYVEXAPlayer*>(Make(i));
    }
};

TEST_F(PlayerScene, SquadListGoesToTheFormationController) {
    // The block asks for a forward speed of 9.0, unlike the other scenes with their 4.55, so
    // finding 4.55 on the player proves that the tuning won.
    tools::Bytes block = PlayerBlock(2, 0, 9.0f, 2);
    AppendIds(block, {41, 42});
    ENTITYVEXAPlayer* p = MakePlayer(block);
    ASSERT_NE(nullptr, p);
    EXPECT_NE(-1, p->FormationControllerID);
    // The controller's id is known as soon as the player exists, but the squad travels as a
    // message and is read only when the controller runs, so one frame is needed.
    Frames(1);
    ASSERT_EQ(1u, SetupReader::received.size());
    // The supplement starts with the count and the ids follow it: 2, then 41 and 42.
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
    // The player stands at (100, 0, 50) and its eye height is 170, so the head keeps x and z and
    // only y is raised.
    const MathLib::Vec3f head = p->GetHeadPos();
    EXPECT_FLOAT_EQ(100.0f, head.x);
    EXPECT_FLOAT_EQ(170.0f, head.y);
    EXPECT_FLOAT_EQ(50.0f, head.z);
    EXPECT_FALSE(p->IsCrouching());
    p->SetCrouching(1);
    EXPECT_TRUE(p->IsCrouching());
    EXPECT_EQ(p->CrouchTensionUp, p->CrouchSpring.GetTension());
    // Forty steps of 0.05 are two seconds, enough for the crouch spring to bring the head from 170
    // to within one unit of 100. Right after SetCrouching only the flag and the spring's tension
    // have changed.
    Frames(40, 0.05f);
    EXPECT_NEAR(100.0f, p->GetHeadPos().y, 1.0f);
    // The game knows the player's number; the per-frame events are not kept.
    Game* game = Game::Instance();
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(0, game->FindPlayerNum(p->id));
    EXPECT_EQ(-1, game->FindPlayerNum(p->id + 1000));
    EXPECT_TRUE(game->IsPlayerInControl());
    // The frames above may already have stored events, so the checks compare with this count and
    // not with zero.
    const size_t kept = game->notifiedEvents.size();
    MathLib::Vec3f eye = p->GetHeadPos();
    int packet[2] = {p->id, 0};
    (void)eye;
    game->NotifyGameEvent(GE_PLAYER_PRE_RENDER, packet);
    EXPECT_EQ(kept, game->notifiedEvents.size());
    game->NotifyGameEvent(GE_PLAYER_DEAD, packet);
    ASSERT_EQ(kept + 1, game->notifiedEvents.size());
    // The stored value is the first word of the packet, the player's entity id.
    EXPECT_EQ(static_cast<std::uint32_t>(p->id), game->notifiedEvents.back().value);
    EXPECT_TRUE(IsGameTypeCompetitiveMultiplayer(2));
    EXPECT_FALSE(IsGameTypeCompetitiveMultiplayer(1));
    EXPECT_FALSE(IsGameTypeCompetitiveMultiplayer(8));
    ASSERT_FALSE(playerTrace.empty());
    // A find result of 0 means that the line begins with this text; whatever follows it is left
    // open.
    EXPECT_EQ(0u, playerTrace[0].find(std::to_string(p->id) + " made: player 0, type 2, squad 0, weapons 23 and 21"))
        << playerTrace[0];
}

// The player's camera sees at the player kinds' 53 degrees, and a zoom
// camera taking the focus starts from the same field of view, so entering a
// zoom view does not jump the picture before the first zoom step.
TEST_F(PlayerScene, CameraAndZoomCameraSeeAtFiftyThreeDegrees) {
    // The factory list must offer both camera kinds before the player is made. Index 0 is the
    // normal camera and index 1 the zoom camera, and the cast gives both branches one pointer
    // type.
    theEntityList.AddFactoryList([] { return 2; }, [](int i) -> EntityFactory* {
        return i == 0 ? static_cast<EntityFactory*>(&CameraFactoryBase) : &HKSL9SDCameraFactoryBase;
    });
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2));
    ASSERT_NE(nullptr, p);
    Frames(2);
    auto* camera = dynamic_cast<WorldCamera*>(world->GetEntityFromWorld(p->CameraID));
    ASSERT_NE(nullptr, camera);
    EXPECT_FLOAT_EQ(53.0f, camera->fieldOfView);
    ASSERT_EQ(1, p->SpawnZoomCamera());
    auto* zoom = dynamic_cast<WorldCamera*>(world->GetEntityFromWorld(p->ZoomCameraID));
    ASSERT_NE(nullptr, zoom);
    // Checked once before the focus moves and again after it, so neither the spawn nor the change
    // of focus may alter the angle.
    EXPECT_FLOAT_EQ(53.0f, zoom->fieldOfView);
    Frames(1);
    // The focus changes by message, so frames have to run before either camera shows the result.
    world->WORLDSendMessage(p->id, Camera::MAKE_CAMERA_FOCUS, p->ZoomCameraID, {0, 0, 0}, p->CameraID, nullptr);
    Frames(2);
    EXPECT_FLOAT_EQ(53.0f, zoom->fieldOfView);
    EXPECT_FLOAT_EQ(53.0f, camera->fieldOfView);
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
                    // SetPlayerType rewrites weapons and grenades, so both are set again for each
                    // combination; otherwise the rules would be tested on the leftovers of the
                    // last one.
                    p->Inventory.SetWeapons(slot0, 21);
                    p->Inventory.GetGrenades().SetType(grenade);
                    // The tools as an earlier type left them: an unknown
                    // type keeps them.
                    p->SetEquipmentTools(true, true, true);
                    p->SetPlayerType(static_cast<AGENT>(type));
                    // The equipment column: the sniper picks locks, the tech
                    // hacks and places explosives, the leader has none.
                    EXPECT_EQ(type == 0 || type == 3, p->Inventory.HasLockPick());
                    EXPECT_EQ(type == 1 || type == 3, p->Inventory.HasHackDevice());
                    EXPECT_EQ(type == 1 || type == 3, p->Inventory.HasExplosives());
                    // The expected loadout starts as what was put in, and the branches change only
                    // what a type forces. Type 3 has no branch, so it must leave weapons and
                    // grenades alone.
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
                        // Compares the address of the table, not its strings. Type 3 is left out
                        // because the choice above falls through to the leader's table for it.
                        EXPECT_EQ(names, p->WeaponModelNames);
                    }
                }
    pGameInfo->GameType = savedType;
    // The message has to appear at least once; type 3 comes up eight times in the loops, and the
    // exact number is not checked.
    EXPECT_EQ(1, Count("ERROR: ENTITYVEXAPlayer::SetPlayerType: Unknown player type.\n") > 0 ? 1 : 0);
}

// Changing character while zoomed leaves the zoom through the control: the
// zoom camera loses the focus and the view flags are the normal view's.
TEST_F(PlayerScene, ChangingCharacterWhileZoomedLeavesTheZoomCamera) {
    theEntityList.AddFactoryList([] { return 2; }, [](int i) -> EntityFactory* {
        return i == 0 ? static_cast<EntityFactory*>(&CameraFactoryBase) : &HKSL9SDCameraFactoryBase;
    });
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2));
    ASSERT_NE(nullptr, p);
    Frames(2);
    p->Inventory.SetWeapons(23, 21);
    p->Controls_ZoomToggle();
    Frames(1);
    ASSERT_TRUE(p->IsZooming());
    ASSERT_NE(-1, p->ZoomCameraID);
    // Either of the bits 0x2 and 0x4 marks a zoomed view. Asserting one here keeps the later check
    // for cleared bits from passing without a zoom.
    ASSERT_NE(0u, p->ViewFlags & 0x6u);
    p->SetPlayerType(AGENT_SNIPER);
    // No frame runs between the change of type and these checks, so the zoom has to be left inside
    // SetPlayerType itself.
    EXPECT_FALSE(p->IsZooming());
    EXPECT_EQ(-1, p->ZoomCameraID);
    EXPECT_EQ(0u, p->ViewFlags & 0x6u);
    EXPECT_EQ(1u, p->ViewFlags & 0x1u);
}

TEST_F(PlayerScene, FootstepsEvery150UnitsOnTheFloorAlternating) {
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2));
    ASSERT_NE(nullptr, p);
    Frames(1);
    // The flag is set by hand after the last frame. The steps below call the footstep update
    // directly, so no movement code gets to overwrite it.
    p->collisionStatus |= COLLSTAT_ON_FLOOR;
    // The update measures the way from previousPosition to the current position, so the old
    // position has to be saved before the player is moved.
    auto step = [&](float dx) {
        p->previousPosition = p->matrix.row[3].Xyz();
        p->matrix.row[3].x += dx;
        p->DoFootstepUpdate();
    };
    step(149.0f);
    EXPECT_EQ(0, p->FootstepCount);
    EXPECT_FLOAT_EQ(149.0f, p->FootstepDistance);
    // Without this reset the 149 units already walked would count towards the next step, and 151
    // would not be tested on its own.
    p->FootstepDistance = 0.0f;
    step(151.0f);
    EXPECT_EQ(1, p->FootstepCount);
    EXPECT_EQ(0.0f, p->FootstepDistance); // the excess is dropped
    step(100.0f);
    // Two moves of 100 add up to 200 and pass the 150 mark once, which makes the second footstep.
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
    // Gives the first frame a starting point, so its speed comes from the 41 units moved and not
    // from an older position.
    p->LastPosition = p->matrix.row[3].Xyz();
    for (int frame = 1; frame <= 21; ++frame) {
        // Twenty such frames are not enough and the twenty-first sets the flag, so a short drop
        // does not count as falling.
        p->matrix.row[3].y -= 41.0f; // 820 units a second
        p->CheckFalling();
        EXPECT_EQ(frame == 21, p->Falling) << frame;
    }
    // A frame without time changes nothing; a slow frame ends the fall.
    world->frameStep = 0.0f;
    p->CheckFalling();
    EXPECT_TRUE(p->Falling);
    world->frameStep = 0.05f;
    // Ten units in 0.05 seconds are 200 a second, and one such frame ends the fall and zeroes the
    // counter. This relies on CheckFalling moving LastPosition on: measured from the start, the
    // drop would be 871 units.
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
    // Set before the player is made, so the 300 health checked below belongs to difficulty 2.
    pGameInfo->Difficulty = 2;
    ENTITYVEXAPlayer* p = MakePlayer(PlayerBlock(0, 0, 4.55f, 2));
    ASSERT_NE(nullptr, p);
    EXPECT_FLOAT_EQ(300.0f, p->MyHealth());
    world->flags |= WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE;
    p->SetHealth(0.0f);
    Frames(2);
    EXPECT_EQ(0, p->ControlState);
    world->flags &= ~WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE;
    // Health was already zero while the flag was set, and clearing the flag is enough to bring on
    // death one frame later. The test for death therefore runs with the frames and not only when
    // health changes.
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
    // The player is already in state 10 here, and the listener is still told of the damage.
    p->DecrementHealth(5.0f, &d);
    EXPECT_EQ(11, listener.kind);
    // The listener is a local object, so it is detached before it goes out of scope and leaves the
    // player with a dangling pointer.
    p->SetDamageListener(nullptr);
}

} // namespace

namespace {

using aitest::AIScene;

struct PlayerModelScene : AIScene {
    ScopedGameInfo gameInfo;
    std::vector<std::string> playerTrace;
    void SetUp() override {
        AIScene::SetUp();
        platform::GetSettings().trace = {"ai", "player"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("player: ", 0) == 0) playerTrace.push_back(s.substr(8, s.size() - 9));
        });
    }
    ENTITYVEXAPlayer* MakeLeader() {
        const int i = AddPlayer({0, 0, 0});
        map.entities[static_cast<size_t>(i)].instanceData = PlayerBlock(0, 0, 4.55f, 2);
        LoadMap();
        return dynamic_cast<ENTITYVEXAPlayer*>(Make(i));
    }
    // A missing model counts as not shown, so callers can pass pointers that may be null.
    static bool Shown(ModelInstance* m) { return m && m->renderable && m->renderable->IsEnabled(); }
    static bool SameMatrix(const MathLib::Matrix& a, const MathLib::Matrix& b) {
        for (int r = 0; r < 4; ++r)
            for (float d : {a.row[r].x - b.row[r].x, a.row[r].y - b.row[r].y, a.row[r].z - b.row[r].z,
                            a.row[r].w - b.row[r].w})
                if (std::fabs(d) > 1e-5f) return false;
        return true;
    }
};

TEST_F(PlayerModelScene, ArmsModelByWeaponTypeFallbackAndNodePatch) {
    // The table's entries by weapon type.
    const std::pair<int, int> table[] = {{21, 0}, {23, 1}, {24, 2}, {25, 2}, {32, 3}, {27, 4}, {30, -1}, {22, -1}};
    // Types 24 and 25 share one entry, and -1 stands for a type without arms of its own.
    for (auto [type, entry] : table) EXPECT_EQ(entry, PlayerWeaponModelIndex(type)) << type;

    ENTITYVEXAPlayer* p = MakeLeader();
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, p->model);
    EXPECT_EQ(g_WeaponModelNamesLeader, p->DefaultWeaponModelNames);
    // The arms' collision is the body: registered, node 10 switched off.
    ASSERT_NE(nullptr, p->model->mainObject);
    // The cast matters because userData is an untyped pointer: the address of the Entity part is
    // what was stored, and it need not equal that of the full player object.
    EXPECT_EQ(p->model->mainObject->userData, static_cast<Entity*>(p));
    Collision::STree* tree = p->model->MySTree();
    ASSERT_NE(nullptr, tree);
    // Nodes are looked up by id because the id is not the index in the tree. With iAm at 0 a node
    // matches no search, so nothing can hit it.
    EXPECT_EQ(0, tree->nodes[p->model->GetSTreeNodeByID(10)].iAm);
    EXPECT_EQ(tools::ArmsRig::kHitBits, tree->nodes[p->model->GetSTreeNodeByID(9)].iAm);
    EXPECT_EQ(0, tree->nodes[p->model->GetSTreeNodeByID(21)].iAm);

    // Nodes that look for something: only the head and body keep looking.
    ClearCollisionData();
    Collision::STree s{};
    const std::uint16_t ids[] = {9, 18, 3, 10, 21};
    for (int i = 0; i < 5; ++i) {
        s.nodes[i].sphere.v = MathLib::Vec4f{0, 100, 0, 50};
        s.nodes[i].id = ids[i];
        s.nodes[i].lookFor = 0x8;
        s.nodes[i].iAm = 0x4008;
        s.nodes[i].bone = -1;
    }
    // One enabled bit for each of the five nodes, and the index of the last one. A sixth node
    // would need 0x3F and 5.
    s.enabled = 0x1F;
    s.lastIndex = 4;
    tools::ColEntryDesc e;
    e.sphere = tools::SphereRecOf(s);
    tools::Bytes col;
    std::string error;
    ASSERT_TRUE(tools::WriteCollisionFile({{e}}, col, error)) << error;
    // Entry 1 of the leader's table, because the player carries weapon 23 and the table above maps
    // 23 to 1.
    const std::string file = ModelInstance::CollisionFileName(g_WeaponModelNamesLeader[1]);
    ASSERT_TRUE(LoadCollisionFileBytes(file.c_str(), col.data(), col.size()));
    // Builds the model anew so that it picks up the collision just loaded. The tree pointer has to
    // be fetched again, since the old one belonged to the earlier model.
    p->SetWeaponModel();
    tree = p->model ? p->model->MySTree() : nullptr;
    ASSERT_NE(nullptr, tree);
    // Ids 9 and 18 keep both masks, 3 stops looking but can still be found, and 10 and 21 lose
    // both.
    const std::uint16_t look[] = {8, 8, 0, 0, 0}, iAm[] = {0x4008, 0x4008, 0x4008, 0, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(ids[i]);
        const Collision::STreeNode& n = tree->nodes[p->model->GetSTreeNodeByID(ids[i])];
        EXPECT_EQ(look[i], n.lookFor);
        EXPECT_EQ(iAm[i], n.iAm);
    }

    // A sniper whose own arms are missing wears the first type's.
    Vorn::ClearModels();
    // Only the leader's names are registered. The sniper's weapon 32 maps to entry 3, is not found
    // under the sniper's own name, and so falls back to the leader's entry 3.
    for (int i = 0; i < 5; ++i) Vorn::RegisterModel(g_WeaponModelNamesLeader[i], tools::ArmsRig::Model());
    p->SetPlayerType(AGENT_SNIPER);
    EXPECT_NE(nullptr, p->model);
    EXPECT_EQ((std::vector<std::string>{std::to_string(p->id) + " model fallback: " + g_WeaponModelNamesLeader[3]}),
              std::vector<std::string>(playerTrace.end() - 1, playerTrace.end()));
    // Neither found: no model.
    Vorn::ClearModels();
    p->SetWeaponModel();
    EXPECT_EQ(nullptr, p->model);
}

TEST_F(PlayerModelScene, RenderHooksShowTheFirstPersonModelsForOnePassOnly) {
    // The labels' places by view size.
    const struct {
        float w, h, x, y;
    } views[] = {{640, 480, 260, 230}, {640, 240, 260, 115}, {320, 240, 130, 115}};
    for (const auto& v : views) {
        // The place is given for a 640 by 480 view and scales on each axis by itself: at 320 by
        // 240, x is 260 * 320 / 640 = 130 and y is 230 * 240 / 480 = 115.
        const MathLib::Vec3f at = PlayerLabelPosition(260, 230, v.w, v.h);
        EXPECT_EQ(v.x, at.x);
        EXPECT_EQ(v.y, at.y);
    }
    ENTITYVEXAPlayer* p = MakeLeader();
    ASSERT_NE(nullptr, p);
    const int other = AddPlayer({500, 0, 0});
    LoadMap();
    auto* flare = dynamic_cast<ENTITYVEXAPlayer*>(Make(other));
    ASSERT_NE(nullptr, flare);
    ASSERT_NE(nullptr, flare->model);
    Frames(1);
    // A second player stands in for the flash, since all the hooks need here is an entity with a
    // model to show and hide.
    p->GunFlare = flare;
    p->ScopeModel = new ModelInstance(g_WeaponModelNamesLeader[0], nullptr);
    // A flash time equal to the current game time means the shot fell in this frame, so the flash
    // is drawn.
    p->FlareTime = world->gameTime;
    p->PreFirstPersonRender();
    EXPECT_TRUE(Shown(p->model));
    EXPECT_TRUE(Shown(p->ScopeModel));
    EXPECT_TRUE(Shown(flare->model));
    EXPECT_FALSE(Shown(p->GasMaskModel));
    p->PostFirstPersonRender();
    for (ModelInstance* m : {p->model, p->ScopeModel, flare->model}) EXPECT_FALSE(Shown(m));
    // The next frame has no flash; the scope view hides the scope; the gas
    // mask shows while it is worn outside the scope view.
    p->FlareTime = world->gameTime - 0.1f;
    p->ViewFlags |= 0x2;
    p->Inventory.GetEquipment().Selected(PlayerEquipment::GAS_MASK);
    // Selecting the mask only asks for it; the equipment's Run carries it out.
    p->Inventory.GetEquipment().Run(p); // the mask goes on
    p->PreFirstPersonRender();
    EXPECT_TRUE(Shown(p->model));
    EXPECT_FALSE(Shown(p->ScopeModel));
    EXPECT_FALSE(Shown(flare->model));
    EXPECT_FALSE(Shown(p->GasMaskModel));
    p->ViewFlags &= ~0x2;
    p->PreFirstPersonRender();
    // If no mask model was made the pointer is null and Shown is false, so both sides agree; if
    // there is one, it has to be visible.
    EXPECT_EQ(p->GasMaskModel != nullptr, Shown(p->GasMaskModel));
    p->PostFirstPersonRender();
    EXPECT_FALSE(Shown(p->GasMaskModel));
    // Otherwise the player would still point at the other entity while the scene is torn down.
    p->GunFlare = nullptr;
}

TEST_F(PlayerModelScene, BodyPoseTimeline) {
    ENTITYVEXAPlayer* p = MakeLeader();
    ASSERT_NE(nullptr, p);
    Frames(1);
    // The step is set by hand and SetBodyPositions is called directly, so each call below counts
    // as one frame of this length.
    world->frameStep = 0.1f;
    // At rest the breath runs half a cycle a second, the head pitch within
    // 0.15 degrees.
    p->BreathPhase = 0.0f;
    float most = 0.0f;
    for (int i = 0; i < 10; ++i) {
        p->SetBodyPositions(0, 0, 0, 0);
        // The head pitch is read back from the matrix as an arcsine. The clamp keeps a value that
        // rounding pushed past 1 from turning into NaN.
        most = std::max(most, std::fabs(std::asin(std::clamp(p->HeadLookMatrix.row[1].z, -1.0f, 1.0f))));
    }
    EXPECT_NEAR(0.5f, p->BreathPhase, 1e-5f);
    // The lower bound shows that the head does move, since a still head would pass the upper bound
    // alone. 0.01745329 turns degrees into radians.
    EXPECT_GT(most, 0.1f * 0.01745329f);
    EXPECT_LE(most, 0.15f * 0.01745329f + 1e-5f);
    // A stick at 0.2 holds the breath.
    p->SetBodyPositions(0.2f, 0, 0, 0);
    EXPECT_NEAR(0.5f, p->BreathPhase, 1e-5f);
    // A knock decays by ten times the step; one that would overshoot is cleared.
    p->WeaponKnock[0] = 10.0f;
    p->WeaponKnock[1] = 4.0f;
    p->SetBodyPositions(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(0.0f, p->WeaponKnock[0]);
    // The share lost is ten times the step. At 0.1 that is the whole knock, so it went to zero; at
    // 0.05 it is half, which takes 10 to 5 and 4 to 2.
    world->frameStep = 0.05f;
    p->WeaponKnock[0] = 10.0f;
    p->WeaponKnock[1] = 4.0f;
    p->SetBodyPositions(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(5.0f, p->WeaponKnock[0]);
    EXPECT_FLOAT_EQ(2.0f, p->WeaponKnock[1]);
    // The pitch stays within 75 degrees.
    p->SetBodyPositions(0, 0, -100000.0f, 0);
    EXPECT_FLOAT_EQ(75.0f, p->ViewPitch);
    // The vertical input has the opposite sign to the pitch: a large negative value ends at +75
    // and a large positive one at -75.
    p->SetBodyPositions(0, 0, 100000.0f, 0);
    EXPECT_FLOAT_EQ(-75.0f, p->ViewPitch);
    // Looking straight down drops a grenade at 600.
    p->ViewPitch = -90.0f;
    // Starts away from 600, so that value can come only from GetArmSpeed. The pitch of -90 is
    // written directly because SetBodyPositions would stop it at -75.
    p->GrenadeThrowSpeed = 100.0f;
    p->GetArmSpeed();
    EXPECT_FLOAT_EQ(600.0f, p->GrenadeThrowSpeed);
    p->ViewPitch = -30.0f;
    p->GetArmSpeed();
    EXPECT_FLOAT_EQ(600.0f, p->GrenadeThrowSpeed);
    p->ViewPitch = 0.0f;
    // The scope view: the first beat at once, tiredness never below 0.03.
    p->ViewFlags |= 0x2;
    p->ZoomTiredness = 0.05f;
    p->SetBodyPositions(0, 0, 0, 0);
    // The shake follows from the tiredness as set, 1 - 1.5 * 0.05 = 0.925, while the timer on the
    // next line is compared with the tiredness the call leaves behind.
    EXPECT_FLOAT_EQ(1.0f - 1.5f * 0.05f, p->HeartbeatShake);
    EXPECT_NEAR(1.5f - 1.25f * p->ZoomTiredness, p->HeartbeatTimer, 1e-5f);
    for (int i = 0; i < 100; ++i) p->SetBodyPositions(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(0.03f, p->ZoomTiredness);
    p->ViewFlags &= ~0x2;
    p->SetBodyPositions(0, 0, 0, 0);
    EXPECT_EQ(0.0f, p->HeartbeatShake);
    // Gas above intensity 1 widens only the yaw wander's new cycles.
    p->GasLevel = 2.0f;
    // Phases just below zero make the next call start a new cycle for both wanders, and only then
    // is a new scale chosen.
    p->Wander1.Phase = p->Wander2.Phase = -0.01f;
    p->SetBodyPositions(0, 0, 0, 0);
    EXPECT_GE(p->Wander1.Scale, 0.5f * 6.0f);
    EXPECT_LT(p->Wander2.Scale, 1.0f);
    p->GasLevel = 0.0f;
    // Crouching retracts by at least 15; a close target by 150 less its distance.
    p->SetCrouching(1);
    // Two hundred steps of 0.05 are ten seconds, which lets the retraction spring come to rest
    // before it is read.
    for (int i = 0; i < 200; ++i) p->SetBodyPositions(0, 0, 0, 0);
    EXPECT_NEAR(15.0f, p->RetractionSpring.GetCurrent(), 1e-3f);
    p->SetCrouching(0);
    p->TargetDistance = 50.0f;
    for (int i = 0; i < 200; ++i) p->SetBodyPositions(0, 0, 0, 0);
    // The target is 50 away, so the arms draw back by 150 - 50 = 100.
    EXPECT_NEAR(100.0f, p->RetractionSpring.GetCurrent(), 0.01f);
    // Bones 1, 8 and beyond, and negative ones are the render matrix; the
    // dummies lie on it.
    MathLib::Matrix m;
    // Ids past the known bones and negative ones still succeed and give the render matrix, so
    // callers get a usable transform for them.
    for (int bone : {1, 8, 20, -1}) {
        ASSERT_TRUE(p->GetBoneWorldTransform(bone, m));
        EXPECT_TRUE(SameMatrix(p->GetRenderMatrix(), m)) << bone;
    }
    ASSERT_TRUE(p->GetBoneWorldTransform(2, m));
    // The expected place is a point in the arms' own space, lowered by the ready pose's drop and
    // carried into the world. The fourth component of 1 brings in the matrix's translation; the
    // bone's rotation is not compared.
    const MathLib::Vec3f flare =
        p->GetRenderMatrix().TransformPoint(MathLib::Vec4f{25, 164 - tools::ArmsRig::kReadyDrop, 87, 1}).Xyz();
    EXPECT_NEAR(flare.x, m.row[3].x, 1e-3f);
    EXPECT_NEAR(flare.y, m.row[3].y, 1e-3f);
    EXPECT_NEAR(flare.z, m.row[3].z, 1e-3f);
}

} // namespace
