#include "game/flow/MultiPlayerGame.h"

#include <vector>

#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/GameInfo.h"
#include "core/DbgPrint.h"
#include "game/flow/GameMission.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "hud/GameHud.h"
#include "hud/HudWidgetSupport.h"
#include "hud/HudWorld.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldManagers.h"

namespace {

// The positions of the alive players other than the slot's.
std::vector<MathLib::Vec3f> AlivePlayerPositions(const MultiPlayerGame& game) {
    std::vector<MathLib::Vec3f> at;
    for (int slot = 0; slot < 4; ++slot) {
        if (!game.PlayerAlive[slot]) continue;
        if (ENTITYVEXAPlayer* p = game.SlotPlayer(slot)) at.push_back(p->matrix.row[3].Xyz());
    }
    return at;
}

float MultiPlayerDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return (a - b).Magnitude();
}

// Player 0's active profile byte, 0 without a profile.
int MultiPlayerProfileByte(int offset) {
    const Save_Data* profile = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    return profile ? profile->U8(offset) : 0;
}

// The profile's marker switches: friendly markers in co-op, enemy markers
// by competitive game type.
constexpr int kMultiPlayerFriendlyMarkers = 184;
constexpr int kMultiPlayerEnemyMarkersKills = 202;
constexpr int kMultiPlayerEnemyMarkersTimed = 208;
constexpr int kMultiPlayerEnemyMarkersLives = 209;
constexpr int kMultiPlayerEnemyMarkersFlags = 245;

} // namespace

// ---------------------------------------------------------------- markers

MultiPlayerGame::MultiPlayerGame() {
    const bool all = ShouldRenderFriendlyHUDMarkers() || ShouldRenderEnemyHUDMarkers();
    for (int slot = 0; slot < 4; ++slot)
        PlayerMarkers[slot] = new GameHUDMarker("HUD\\Multiplayer\\icon_target1.shader",
                                                all ? "HUD\\Multiplayer\\icon_target2.shader" : nullptr,
                                                all ? "HUD\\Multiplayer\\icon_target3.shader" : nullptr,
                                                ENTITYVEXAPlayer::GetColourAsVec4f(slot, true));
}

MultiPlayerGame::~MultiPlayerGame() {
    for (GameHUDMarker*& marker : PlayerMarkers) {
        delete marker;
        marker = nullptr;
    }
}

bool MultiPlayerGame::ShouldRenderFriendlyHUDMarkers() const {
    return pGameInfo && pGameInfo->GameType == 1 && MultiPlayerProfileByte(kMultiPlayerFriendlyMarkers) != 0;
}

bool MultiPlayerGame::ShouldRenderEnemyHUDMarkers() const {
    if (!pGameInfo) return false;
    switch (pGameInfo->GameType) {
    case 2: return MultiPlayerProfileByte(kMultiPlayerEnemyMarkersKills) != 0;
    case 3: return MultiPlayerProfileByte(kMultiPlayerEnemyMarkersTimed) != 0;
    case 4: return MultiPlayerProfileByte(kMultiPlayerEnemyMarkersLives) != 0;
    case 7: return MultiPlayerProfileByte(kMultiPlayerEnemyMarkersFlags) != 0;
    default: return false;
    }
}

int MultiPlayerGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (event == GE_HUD_PRE_RENDER && value) {
        ENTITYVEXAPlayer* viewer = static_cast<const HudGameDummy::Record*>(value)->player;
        const int from = viewer ? FindPlayerNum(viewer->id) : -1;
        for (int slot = 0; slot < 4; ++slot) {
            ENTITYVEXAPlayer* other = PlayerAlive[slot] ? SlotPlayer(slot) : nullptr;
            const bool shown = viewer && other && other != viewer && PlayerMarkers[slot];
            if (shown) PlayerMarkers[slot]->PreRender(viewer, other);
            if (from < 0 || from > 3 || markerTraced[from][slot] == shown) continue;
            markerTraced[from][slot] = shown;
            if (shown)
                HudWidgets::Trace("player %d's view: marker %d over player %d", from, slot, other->id);
            else
                HudWidgets::Trace("player %d's view: no marker %d", from, slot);
        }
        return 1;
    }
    if (event == GE_HUD_POST_RENDER) {
        for (GameHUDMarker* marker : PlayerMarkers)
            if (marker) marker->PostRender();
        return 1;
    }
    return Game::NotifyGameEvent(event, value);
}

void MultiPlayerGame::Run(float dt) {
    Game::Run(dt);
    // Until the match states exist every player's message lines show.
    for (int s = 0; s < kPlayerSlots; ++s)
        if (players[s].id != -1) state.records[s + 1].showMessages = 1;
}

// ---------------------------------------------------------------- players

int MultiPlayerGame::SpawnPlayer(int classId, int slot) {
    WorldEntities* w = EntityWorld();
    if (!w) return -1;
    SpawnData block;
    if (!block.MakeSpawnData(32)) return -1;
    block.SetSpawnBlockINT(-1);
    block.SetSpawnBlockINT(slot);
    block.SetSpawnBlockFLOAT(1.98f);
    block.SetSpawnBlockFLOAT(4.64f);
    block.SetSpawnBlockFLOAT(140.0f);
    block.SetSpawnBlockINT(2);
    block.SetSpawnBlockINT(-1);
    block.SetSpawnBlockINT(-1);
    return w->WORLDSpawnEntity(classId, -1, &block);
}

void MultiPlayerGame::CreatePlayers(int count, int classId) {
    int have = 0;
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch("PLAYER"); e; e = search.Next()) {
        if (e->id < 0) continue;
        RegisterPlayer(e->id);
        ++have;
    }
    for (; have < count; ++have) {
        const int slot = FindFreePlayerSlot();
        if (slot < 0 || slot >= 4) break;
        const int made = SpawnPlayer(classId, slot);
        if (made == -1) {
            DbgPrint("WARNING: MultiPlayerGame: player %d could not be made\n", slot);
            PlayerTrace("slot %d: no player could be made", slot);
            break;
        }
        RegisterPlayer(made);
    }
}

ENTITYVEXAPlayer* MultiPlayerGame::SlotPlayer(int slot) const {
    const int entity = GetPlayerCount() > 0 ? GetPlayerID(slot) : -1;
    WorldEntities* w = EntityWorld();
    return entity < 0 || !w ? nullptr : dynamic_cast<ENTITYVEXAPlayer*>(w->GetEntityFromWorld(entity));
}

// ---------------------------------------------------------------- placing

MultiPlayerGame::Placement MultiPlayerGame::ChoosePlacement(int slot) const {
    Placement where;
    const std::vector<MathLib::Vec3f> alive = AlivePlayerPositions(*this);
    // Spawn points.
    Util::WorldGroupEntitySearch search;
    Entity* first = nullptr;
    Entity* last = nullptr;
    Entity* best = nullptr;
    float bestAverage = -1.0f;
    for (Entity* e = search.NewSearch("SPAWN_POINT"); e; e = search.Next()) {
        if (!first) first = e;
        last = e;
        if (alive.empty()) continue;
        float sum = 0.0f;
        bool rejected = false;
        for (const MathLib::Vec3f& p : alive) {
            const float d = MultiPlayerDistance(e->matrix.row[3].Xyz(), p);
            if (d < 50.0f) rejected = true;
            sum += d;
        }
        const float average = sum / static_cast<float>(alive.size());
        if (!rejected && average > bestAverage) {
            bestAverage = average;
            best = e;
        }
    }
    if (first) {
        Entity* chosen = alive.empty() ? last : best ? best : first;
        where.matrix = chosen->matrix;
        where.wholeMatrix = true;
        where.spawnPoint = chosen->id;
        return where;
    }
    // Info nodes of type 8; with nobody alive the search stops at once.
    WorldEntities* w = EntityWorld();
    if (w && !alive.empty()) {
        WorldMap& map = w->GetWorldMap();
        float nodeBest = -1.0f;
        for (int i = 0; i < map.GetNumInfoNodes(); ++i) {
            const WorldMapInfoNode* node = map.GetMapInfoNode(i);
            if (!node || node->triggerType != 8) continue;
            float sum = 0.0f;
            for (const MathLib::Vec3f& p : alive) sum += MultiPlayerDistance(node->position, p);
            const float average = sum / static_cast<float>(alive.size());
            if (average > nodeBest) {
                nodeBest = average;
                where.node = i;
                where.matrix.row[3] = MathLib::Vec4f{node->position.x, node->position.y, node->position.z, 1.0f};
            }
        }
        if (where.node != -1) return where;
    }
    where.matrix.row[3] = MathLib::Vec4f{10.0f * static_cast<float>(slot), 100.0f, 0.0f, 1.0f};
    return where;
}

void MultiPlayerGame::Place(ENTITYVEXAPlayer* player, int slot, const Placement& where) {
    if (!player) return;
    if (where.wholeMatrix) {
        player->matrix = where.matrix;
        player->SetPhysicRot(where.matrix);
    } else {
        player->matrix.row[3] = where.matrix.row[3];
    }
    player->previousPosition = player->matrix.row[3].Xyz();
    player->LastPosition = player->matrix.row[3].Xyz();
    // The head and the arms, which carry the body's collision, follow at the
    // player's next position step.
    const MathLib::Vec3f at = player->matrix.row[3].Xyz();
    if (where.spawnPoint != -1)
        PlayerTrace("%d slot %d placed at spawn point %d (%.0f, %.0f, %.0f)", player->id, slot, where.spawnPoint,
                    static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z));
    else if (where.node != -1)
        PlayerTrace("%d slot %d placed at node %d (%.0f, %.0f, %.0f)", player->id, slot, where.node,
                    static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z));
    else
        PlayerTrace("%d slot %d placed without a node (%.0f, %.0f, %.0f)", player->id, slot,
                    static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z));
}

// ---------------------------------------------------------------- deathmatch

DeathMatchGame::DeathMatchGame() {
    if (pGameInfo) {
        if (pGameInfo->TeamPlay) {
            // Teams 0 and 1 play; the players keep the teams the match set-up gave.
        } else {
            for (int i = 0; i < GameInfo::kPlayers; ++i) pGameInfo->PlayerTeam[i] = i;
        }
    }
    EnableGrenadePickups();
    EnableHealthPoints();
}

void DeathMatchGame::EnableGrenadePickups() {
    GameMission::EnableGrenadePickups();
}

void DeathMatchGame::EnableHealthPoints() {
    GameMission::EnableHealthPoints();
}

void DeathMatchGame::PlayerReposition(int slot) {
    if (slot < 0 || slot >= 4) return;
    PlayerAlive[slot] = false;
    Place(SlotPlayer(slot), slot, ChoosePlacement(slot));
    PlayerAlive[slot] = true;
}

void DeathMatchGame::Init(int playerCount) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    CreatePlayers(playerCount, w->ClassIDFromName("DeathMatchMultiMainPlayer"));
    for (int slot = 0; slot < 4; ++slot) {
        ENTITYVEXAPlayer* p = SlotPlayer(slot);
        if (!p) continue;
        PlayerReposition(slot);
        p->Inventory.GetGrenades().SetCount(0);
    }
}

int DeathMatchGame::NotifyGameEvent(GameEventID_e event, void* value) {
    const int answer = MultiPlayerGame::NotifyGameEvent(event, value);
    // A killed player is no longer alive: its marker goes, and placings do
    // not keep away from it.
    if (event == GE_PLAYER_KILLED && value) {
        const int slot = FindPlayerNum(*static_cast<const int*>(value));
        if (slot >= 0 && slot < 4) PlayerAlive[slot] = false;
        return answer;
    }
    if (event != GE_PLAYER_DEAD || !value) return answer;
    const int entity = *static_cast<const int*>(value);
    const int slot = FindPlayerNum(entity);
    ENTITYVEXAPlayer* p = slot >= 0 ? SlotPlayer(slot) : nullptr;
    if (!p) return answer;
    p->Respawn();
    PlayerReposition(slot);
    p->Inventory.GetGrenades().SetCount(0);
    return 1;
}

// ---------------------------------------------------------------- co-op

CoopGame::CoopGame() {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    CreatePlayers(2, w->ClassIDFromName("CoopMultiMainPlayer"));
    for (int slot = 0; slot < 4; ++slot)
        if (SlotPlayer(slot)) PlayerReposition(slot);
}

void CoopGame::PlayerReposition(int slot) {
    if (slot < 0 || slot >= 4) return;
    PlayerAlive[slot] = false;
    ENTITYVEXAPlayer* p = SlotPlayer(slot);
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    const int point = restart ? restart->GetCurrentRestartPoint() : -1;
    if (point != -1) {
        Placement where;
        where.wholeMatrix = true;
        where.matrix = restart->GetRestartPointMatrix(point, AGENT_LEADER);
        where.matrix.row[3].x += 100.0f * static_cast<float>(slot);
        Place(p, slot, where);
    } else {
        Place(p, slot, ChoosePlacement(slot));
    }
    PlayerAlive[slot] = true;
}

int CoopGame::NotifyGameEvent(GameEventID_e event, void* value) {
    const int answer = MultiPlayerGame::NotifyGameEvent(event, value);
    if (event != GE_PLAYER_DEAD || !value) return answer;
    const int entity = *static_cast<const int*>(value);
    const int slot = FindPlayerNum(entity);
    ENTITYVEXAPlayer* p = slot >= 0 ? SlotPlayer(slot) : nullptr;
    if (!p || !pGameInfo) return 1;
    if (pGameInfo->ContinuesLeft == 0) {
        TeamMemberDied = true;
        PlayerTrace("%d no continue left", entity);
        return 1;
    }
    p->Respawn();
    PlayerReposition(slot);
    --pGameInfo->ContinuesLeft;
    return 1;
}
