// The co-op game in a world: the shared continues (each death spends one and
// brings the player back at once beside the restart point, the players 100
// apart; the next death ends the mission), placing without a restart point,
// the gang leaders counted as in the campaign, and deaths of no registered
// player.
#include <gtest/gtest.h>

#include <memory>

#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/PlayerPoints.h"
#include "game/flow/CoopGame.h"
#include "game/flow/GameStates/CoopStates.h"
#include "game/flow/State.h"
#include "FrontEnd/SaveData.h"
#include "world/World.h"
#include "game/player/Player.h"
#include "tests/GameEntities/MissionScene.h"
#include "tests/common/ScopedGameInfo.h"

using namespace missiontest;

namespace {

class CoopBody : public ENTITYVEXAPlayer {
public:
    void Despatch(int, bool) override {}
};

// Each test loads its map first, then calls Bodies, then builds the CoopGame. The game has its
// player count and player ids as soon as it is constructed, so the bodies have to be in the PLAYER
// group by then.
struct CoopScene : MissionScene {
    std::vector<EntityFactory*> Factories() override { return {&RestartPointFactoryBase}; }
    void SetUp() override {
        MissionScene::SetUp();
        delete Game::Instance();
        Game::ClearPlayers();
        pGameInfo = info.get();
        info->GameType = 1;
        info->Difficulty = 1;
        // -1 stands for no restart point. Both records of the four profiles get it, so no saved
        // point takes part in placing the players.
        for (int i = 0; i < 4; ++i) {
            info->ActiveProfile[i]->Restart[0].SetRestartPoint(-1);
            info->ActiveProfile[i]->Restart[1].SetRestartPoint(-1);
        }
    }
    // Two bodies in the "PLAYER" group, which the game registers.
    void Bodies() {
        for (int i = 0; i < 2; ++i) {
            auto* p = new CoopBody;
            world->AddEntityToWorld(p, 0);
            world->WORLDAddToWorldGroup(p->id, "PLAYER");
            p->PlayerNumber = i;
            body[i] = p;
        }
    }
    // The event carries the address of an int with the entity's id, not the entity. The int is a
    // local and is valid only while the call runs.
    static void Die(CoopGame& game, Entity* who) {
        int id = who->id;
        game.NotifyGameEvent(GE_PLAYER_DEAD, &id);
    }
    CoopBody* body[2] = {};
    ScopedGameInfo info;
};

// Builds six words with the number in the second place. The cast turns -1 into 0xFFFFFFFF, so
// number 2 gives 0x5250, 2, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF.
tools::Bytes CoopRestartBlock(int number) {
    tools::Bytes b;
    for (int v : {0x5250, number, 0, -1, 0, -1}) tools::AppendWord(b, static_cast<std::uint32_t>(v));
    return b;
}

} // namespace

TEST_F(CoopScene, ContinuesRespawnBesideTheRestartPointThenTheMissionEnds) {
    const int r = Add("RestartPoint", "r", CoopRestartBlock(2), {1000, 0, 500});
    LoadMap();
    auto* point = Make<RestartPoint>(r);
    ASSERT_NE(nullptr, point);
    Frames(1);
    world->WORLDSendMessage(-1, MSG_ACTIVATE, point->id, {0, 0, 0}, -1, nullptr);
    Frames(1);
    IRestartManager* restart = world->GetRestartManager();
    ASSERT_NE(nullptr, restart);
    ASSERT_NE(-1, restart->GetCurrentRestartPoint());
    Bodies();
    auto game = std::make_unique<CoopGame>();
    info->ContinuesLeft = 2;
    ASSERT_EQ(2, game->GetPlayerCount());
    EXPECT_EQ(2, game->StateData().gangLeaderCount) << "normal difficulty";
    // The bodies start 4000 apart in x and far from the point at 1000, so a gap of 100 and an x
    // above -4000 can only come from the respawn.
    body[0]->matrix.row[3] = MathLib::Vec4f{-5000, 0, 0, 1};
    body[1]->matrix.row[3] = MathLib::Vec4f{-9000, 0, 0, 1};
    Die(*game, body[0]);
    Die(*game, body[1]);
    EXPECT_EQ(0, info->ContinuesLeft);
    EXPECT_FALSE(game->StateData().teamMemberDied);
    EXPECT_FLOAT_EQ(100.0f, body[1]->matrix.row[3].x - body[0]->matrix.row[3].x);
    EXPECT_FLOAT_EQ(body[0]->matrix.row[3].z, body[1]->matrix.row[3].z);
    EXPECT_GT(body[0]->matrix.row[3].x, -4000.0f) << "moved to the restart point";
    // With nothing left to spend, this death sets teamMemberDied, and the count stays at 0 instead
    // of dropping to -1.
    Die(*game, body[1]);
    EXPECT_TRUE(game->StateData().teamMemberDied);
    EXPECT_EQ(0, info->ContinuesLeft);
}

TEST_F(CoopScene, WithoutARestartPointPlayersStartApartAndStrangersAreIgnored) {
    LoadMap();
    Bodies();
    auto game = std::make_unique<CoopGame>();
    info->ContinuesLeft = 1;
    // The machines: the co-op flow, one player machine per slot naming its
    // player, the confirmation.
    EXPECT_STREQ("normalPlay", game->Machine(0)->GetCurrentState().name);
    EXPECT_TRUE(game->IsPlayerInControl());
    // Machine 0 is the flow, so player p is found at index p + 1 in both the machines and the
    // records; index 5 is the confirmation.
    for (int p = 0; p < 4; ++p) {
        ASSERT_NE(nullptr, game->Machine(p + 1));
        EXPECT_EQ(p, game->StateData().records[p + 1].playerIndex);
    }
    EXPECT_EQ(body[0]->id, game->StateData().records[1].playerId);
    EXPECT_EQ(body[1]->id, game->StateData().records[2].playerId);
    EXPECT_STREQ("YNDInactive", game->Machine(5)->GetCurrentState().name);
    // A paused world under another flow state: the equipment page stands
    // aside; under the flow's equipment wait it takes input.
    game->Machine(0)->SetState("pause");
    EXPECT_FALSE(game->IsPlayerInControl());
    ASSERT_TRUE(world->flags & WORLD_FLAG_PAUSED);
    // This page belongs to no machine. It finds its player through data.currentMachine: 1 selects
    // record 1, which is player 0 and profile 0.
    COPState_EquipmentSelect page;
    page.Enter();
    GameStateData& data = game->StateData();
    data.currentMachine = 1;
    IState::Context c;
    c.frameTime = 1.0f / 60.0f;
    c.user = &data;
    Save_Data* profile = info->ActiveProfile[0];
    // 77 is a marker that differs from the 3 written later, so an early write by the page would
    // show.
    profile->SetU8(SaveOffset::Equipment, 77);
    page.Run(c);
    page.weapon = 3;
    page.Run(c);
    EXPECT_EQ(77, profile->U8(SaveOffset::Equipment)) << "no choice while another paused state runs";
    game->Machine(0)->SetState("equipmentSelect");
    data.currentMachine = 1;
    page.Run(c);
    EXPECT_EQ(3, profile->U8(SaveOffset::Equipment)) << "the choice under the flow's equipment wait";
    data.currentMachine = 0;
    // One run of the flow's equipment wait moves both seated players' machines to their page and
    // leaves pleaseWait in record 1 as the state to go to afterwards.
    game->Machine(0)->Run(c.frameTime, &data);
    EXPECT_STREQ("equipmentSelect", game->Machine(1)->GetCurrentState().name) << "the wait opens each player's page";
    EXPECT_STREQ("equipmentSelect", game->Machine(2)->GetCurrentState().name);
    EXPECT_STREQ("pleaseWait", data.records[1].returnState);
    const MathLib::Vec3f a = body[0]->matrix.row[3].Xyz();
    const MathLib::Vec3f b = body[1]->matrix.row[3].Xyz();
    EXPECT_GT((a - b).Magnitude(), 1.0f);
    // 4242 is the id of neither body. The event still returns 1, but no continue is spent and the
    // mission goes on.
    int stranger = 4242;
    EXPECT_EQ(1, game->NotifyGameEvent(GE_PLAYER_DEAD, &stranger));
    EXPECT_EQ(1, info->ContinuesLeft) << "no continue spent on a stranger";
    EXPECT_FALSE(game->StateData().teamMemberDied);
    // Gang leaders: spawned, arrested, killed after the arrest.
    int leader = body[0]->id + 100;
    game->NotifyGameEvent(GE_GANG_LEADER_SPAWNED, &leader);
    EXPECT_EQ(leader, game->gangLeaders[0]);
    // The arrest frees the leader's entry back to -1 and counts one arrest. The later kill moves
    // that count over: arrested 1 to 0, killed 0 to 1.
    game->NotifyGameEvent(GE_GANG_LEADER_ARRESTED, &leader);
    EXPECT_EQ(-1, game->gangLeaders[0]);
    EXPECT_EQ(1, game->StateData().gangLeadersArrested);
    game->NotifyGameEvent(GE_ARRESTED_GANG_LEADER_KILLED, &leader);
    EXPECT_EQ(0, game->StateData().gangLeadersArrested);
    EXPECT_EQ(1, game->StateData().gangLeadersKilled);
}
