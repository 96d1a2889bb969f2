/*
 * Runs the rules shared by the multiplayer modes and the competitive match on top of them. The
 * base part creates and registers up to four players, picks where each one stands and draws
 * markers over the others in each view. The deathmatch part receives kill, death and respawn
 * events: a kill updates the counters and clears the alive flags, the end of the death decides
 * between respawn, elimination and match end, and the respawn event places the player again. Its
 * per-frame step runs message timers and the time limit. Slots 0 to 3 index everything, while a
 * slot's machine and record sit at slot + 1.
 */
#include "game/flow/MultiPlayerGame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/GameInfo.h"
#include "Vorn/VariableManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "GameEntities/HEADERS/MultiplayerProps.h"
#include "core/DbgPrint.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/State.h"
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
    // No slot is left out by number. PlayerReposition lowers the alive flag of the player being
    // placed before it asks for a placement, and that alone keeps the player out of the list.
    std::vector<MathLib::Vec3f> at;
    for (int slot = 0; slot < 4; ++slot) {
        if (!game.PlayerAlive[slot]) continue;
        // A raised flag without a player entity adds nothing, so the list can be shorter than the
        // number of raised flags.
        if (ENTITYVEXAPlayer* p = game.SlotPlayer(slot)) at.push_back(p->matrix.row[3].Xyz());
    }
    return at;
}

float MultiPlayerDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return (a - b).Magnitude();
}

// Player 0's active profile byte, 0 without a profile.
int MultiPlayerProfileByte(int offset) {
    // A result of 0 can mean no game info, no profile or a stored 0. For the marker switches all
    // three mean off.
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
    // Decided once, at construction. With both switches off the markers get only their first
    // shader; a switch changed later does not alter markers already made.
    const bool all = ShouldRenderFriendlyHUDMarkers() || ShouldRenderEnemyHUDMarkers();
    for (int slot = 0; slot < 4; ++slot)
        PlayerMarkers[slot] = new GameHUDMarker("HUD\\Multiplayer\\icon_target1.shader",
                                                all ? "HUD\\Multiplayer\\icon_target2.shader" : nullptr,
                                                all ? "HUD\\Multiplayer\\icon_target3.shader" : nullptr,
                                                ENTITYVEXAPlayer::GetColourAsVec4f(slot, true));
    if (Vorn::IVariableManager* variables = theVorn ? theVorn->GetVariableManager() : nullptr)
        variables->SetVariable("DebugControlsEnabled", 0);
}

MultiPlayerGame::~MultiPlayerGame() {
    // The loop takes each pointer by reference so that the member itself is cleared after the
    // delete, not a copy.
    for (GameHUDMarker*& marker : PlayerMarkers) {
        delete marker;
        marker = nullptr;
    }
}

bool MultiPlayerGame::ShouldRenderFriendlyHUDMarkers() const {
    return pGameInfo && pGameInfo->GameType == 1 && MultiPlayerProfileByte(kMultiPlayerFriendlyMarkers) != 0;
}

// Each competitive game type has its own profile byte, so the switch for one type has no effect in
// another. Types not listed show no enemy markers.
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

// Handles the two HUD render events and passes everything else to Game. A pre-render event without
// a value also goes to the base class.
int MultiPlayerGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (event == GE_HUD_PRE_RENDER && value) {
        ENTITYVEXAPlayer* viewer = static_cast<const HudGameDummy::Record*>(value)->player;
        // Stays -1 without a viewer; the loop then draws nothing and skips the trace table, which
        // is indexed by this number.
        const int from = viewer ? FindPlayerNum(viewer->id) : -1;
        for (int slot = 0; slot < 4; ++slot) {
            ENTITYVEXAPlayer* other = PlayerAlive[slot] ? SlotPlayer(slot) : nullptr;
            // A viewer never gets a marker over itself, and dead or empty slots have none.
            const bool shown = viewer && other && other != viewer && PlayerMarkers[slot];
            if (shown) PlayerMarkers[slot]->PreRender(viewer, other);
            // Only changes are traced: the table remembers, per viewer and slot, what was last
            // reported, so a marker that stays visible writes one line and not one per frame.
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

// ---------------------------------------------------------------- players

int MultiPlayerGame::SpawnPlayer(int classId, int slot) {
    // Returns the new entity's id, or -1 when there is no world or the spawn block cannot be made.
    WorldEntities* w = EntityWorld();
    if (!w) return -1;
    SpawnData block;
    if (!block.MakeSpawnData(32)) return -1;
    // The values go in without names or indexes, so their order and their int or float type are
    // all that identifies them. Moving or inserting one shifts the meaning of those after it.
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

// First registers the players the level already contains, then spawns the difference. With a count
// of 4 and two found, two are made; with more found than asked for, none is made and none removed.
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
        // No free slot ends the filling, as does a failed spawn below, so fewer players than asked
        // for can come out. Callers must expect empty slots.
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

// Looks the entity up again on each call and keeps no pointer, so a player that has left the world
// is not reached through an old one. The result is null for an empty slot, a missing world or an
// entity of another class.
ENTITYVEXAPlayer* MultiPlayerGame::SlotPlayer(int slot) const {
    const int entity = GetPlayerCount() > 0 ? GetPlayerID(slot) : -1;
    WorldEntities* w = EntityWorld();
    return entity < 0 || !w ? nullptr : dynamic_cast<ENTITYVEXAPlayer*>(w->GetEntityFromWorld(entity));
}

// ---------------------------------------------------------------- placing

MultiPlayerGame::Placement MultiPlayerGame::ChoosePlacement(int slot) const {
    // Tries three sources in order: spawn points, info nodes of type 8, then a fixed position by
    // slot. The first one that yields a place wins.
    Placement where;
    const std::vector<MathLib::Vec3f> alive = AlivePlayerPositions(*this);
    // Spawn points.
    Util::WorldGroupEntitySearch search;
    Entity* first = nullptr;
    Entity* last = nullptr;
    Entity* best = nullptr;
    // Averages of distances are never negative, so the first point that is not rejected beats this
    // start value.
    float bestAverage = -1.0f;
    for (Entity* e = search.NewSearch("SPAWN_POINT"); e; e = search.Next()) {
        if (!first) first = e;
        last = e;
        // With nobody alive there is nothing to measure; the loop only runs on to find the last
        // point, which is then used.
        if (alive.empty()) continue;
        float sum = 0.0f;
        bool rejected = false;
        for (const MathLib::Vec3f& p : alive) {
            const float d = MultiPlayerDistance(e->matrix.row[3].Xyz(), p);
            // One living player closer than 50 rules the point out, however far the others are.
            // Distances 40 and 400 average 220 but are rejected, while 60 and 100 average 80 and
            // can win.
            if (d < 50.0f) rejected = true;
            sum += d;
        }
        const float average = sum / static_cast<float>(alive.size());
        // The strict comparison keeps the earlier point when two averages are equal.
        if (!rejected && average > bestAverage) {
            bestAverage = average;
            best = e;
        }
    }
    if (first) {
        // If every point has a living player within 50, the first point is used anyway, so a level
        // with spawn points never falls through to the nodes.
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
        // Nodes are ranked by average distance as above but without the limit of 50, so the best
        // one can still be close to a living player.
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
    // Reached without spawn points when nobody is alive or no node fits. Slots stand 10 apart on
    // x, so slot 2 gets (20, 100, 0) and no two slots share a position.
    return where;
}

void MultiPlayerGame::Place(ENTITYVEXAPlayer* player, int slot, const Placement& where) {
    if (!player) return;
    // A spawn point supplies its whole matrix, so the player also takes its facing. A node or the
    // fixed position replaces only the position row and leaves the rotation as it was.
    if (where.wholeMatrix) {
        player->matrix = where.matrix;
        player->SetPhysicRot(where.matrix);
    } else {
        player->matrix.row[3] = where.matrix.row[3];
    }
    // Both remembered positions follow to the new place, so code that compares them with the
    // current one does not see the placement as movement.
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

const unsigned int StandardDeathMessages[9] = {0xf6ed25edu, 0xf6ed25eeu, 0xf6ed25efu, 0xf6ed25e8u, 0xf6ed25e9u,
                                               0xf6ed25eau, 0xf6ed25ebu, 0xf6ed25e4u, 0xf6ed25e5u};
// DoPlayerDeathMessage passes the size of each message table to its random pick as a plain number,
// 6 for this one. A changed entry count has to be changed there too.
const unsigned int SniperDeathMessages[6] = {0xb7f6a259u, 0xb7f6a25au, 0xb7f6a25bu,
                                             0xb7f6a25cu, 0xb7f6a25du, 0xb7f6a25eu};
const unsigned int GrenadeDeathMessages[5] = {0x70101e80u, 0x70101e83u, 0x70101e82u, 0x70101e85u, 0x70101e84u};

namespace {

constexpr int kDmKillLimit = 203;   // byte, type 2
constexpr int kDmTimeLimit = 204;   // float seconds, type 3
constexpr int kDmLives = 210;       // byte, type 4
constexpr float kDmMultiKillWindow = 2.0f;
constexpr float kDmMessageCooldown = 3.0f;

float DmProfileFloat(int offset) {
    const Save_Data* profile = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    return profile ? profile->F32(offset) : 0.0f;
}

int DmGameType() {
    return pGameInfo ? pGameInfo->GameType : 0;
}

bool DmSlotValid(int slot) {
    return slot >= 0 && slot < GameInfo::kPlayers;
}

// The slot's profile name widened onto the line; the new end.
char16_t* DmAddName(char16_t* at, int slot) {
    // An invalid slot or one without a profile adds nothing and returns the unchanged end, so the
    // caller can go on writing from it.
    const Save_Data* profile = pGameInfo && DmSlotValid(slot) ? pGameInfo->ActiveProfile[slot] : nullptr;
    if (!profile) return at;
    return AddStringToBuffer(at, profile->Name().c_str());
}

bool DmFlowIn(const Game& game, int name) {
    IStateMachine* flow = game.Machine(GameStateData::kFlow);
    // Without a flow machine the state is an empty one, and the name is tested before strcmp
    // because it may be null.
    const NamedState now = flow ? flow->GetCurrentState() : NamedState{};
    return now.name && std::strcmp(now.name, gs_apszStateStrings[name]) == 0;
}

} // namespace

DeathMatchGame::DeathMatchGame() {
    SetMachine(GameStateData::kFlow, GetDeathMatchStateMachine());
    SetMachine(GameStateData::kConfirm, GetConfirmStateMachine());
    SetMachine(GameStateData::kScores, GetScoresStateMachine());
    // Record and machine p + 1 belong to player p. The id stays -1 until Init has made the player
    // and fills it in.
    for (int p = 0; p < 4; ++p) {
        state.records[p + 1].playerIndex = p;
        state.records[p + 1].playerId = -1;
        SetMachine(p + 1, GetDeathMatchPlayerStateMachine());
    }
    if (pGameInfo) {
        for (int t = 0; t < GameInfo::kPlayers; ++t) pGameInfo->TeamActive[t] = 0;
        if (pGameInfo->TeamPlay) {
            // Teams 0 and 1 play; the players keep the teams the match set-up gave.
            pGameInfo->TeamActive[0] = 1;
            pGameInfo->TeamActive[1] = 1;
            state.teamCount = 2;
        } else {
            state.teamCount = 0;
            // Without team play every player is a team of one, so the same TeamScore code counts
            // per player and two different players never compare as team mates.
            for (int i = 0; i < GameInfo::kPlayers; ++i) pGameInfo->PlayerTeam[i] = i;
        }
    }
    EnableGrenadePickups();
    EnableHealthPoints();
    // A place of -1 marks a slot that has not been eliminated. Places are handed out downwards
    // from 3: the first player out gets 3, the next 2.
    for (int s = 0; s < 4; ++s) state.eliminationPlace[s] = -1;
    state.nextEliminationPlace = 3;
    // The same flag holds back Run's match logic and makes IsPlayerInControl false, so timers and
    // the time limit wait until the first choice is over.
    if (pGameInfo && pGameInfo->FirstEquipmentSelect) {
        FlowTrace("first equipment choice: the match opens on the equipment wait");
        if (IStateMachine* flow = Machine(GameStateData::kFlow)) flow->SetState(gs_apszStateStrings[SS_EQUIPMENT_SELECT]);
    }
}

DeathMatchGame::~DeathMatchGame() = default;

void DeathMatchGame::EnableGrenadePickups() {
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch("DM_GRENADES"); e; e = search.Next()) {
        auto* box = dynamic_cast<DM_GrenadePickup*>(e);
        if (!box) continue;
        // Clears a running countdown along with the flags, so a box that was waiting to come back
        // is available at once.
        box->RespawnCountdown = 0.0f;
        box->PickupsEnabled = true;
        box->flagsA &= ~ENTITY_INVISIBLE;
        MissionTrace("grenades %d: shown", box->id);
    }
}

void DeathMatchGame::EnableHealthPoints() {
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch("DM_HEALTH"); e; e = search.Next()) {
        auto* station = dynamic_cast<DM_HealthPoint*>(e);
        if (!station) continue;
        station->flagsA &= ~ENTITY_INVISIBLE;
        MissionTrace("health %d: shown", station->id);
    }
}

// Missing game info counts as being in control; only a raised first-choice flag takes control
// away.
bool DeathMatchGame::IsPlayerInControl() const {
    return !(pGameInfo && pGameInfo->FirstEquipmentSelect);
}

int DeathMatchGame::SlotScore(int slot) {
    if (!pGameInfo || !DmSlotValid(slot)) return 0;
    // Deaths caused by others do not lower the score, but it can go below zero: 2 kills and 3
    // suicides give -1.
    return pGameInfo->MatchKills[slot] - pGameInfo->MatchSuicides[slot];
}

void DeathMatchGame::PlayerReposition(int slot) {
    if (slot < 0 || slot >= 4) return;
    // The slot's alive flag is down while its place is chosen (so the player
    // does not count itself) and up once placed: the objective modes test
    // it for who is on the hill or may take the bag.
    PlayerAlive[slot] = false;
    // PlayerAlive and players[slot].alive hold the same fact for different readers and must be
    // changed together, here as in the kill and elimination code.
    players[slot].alive = 0;
    Place(SlotPlayer(slot), slot, ChoosePlacement(slot));
    PlayerAlive[slot] = true;
    players[slot].alive = 1;
}

void DeathMatchGame::Init(int playerCount) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    CreatePlayers(playerCount, w->ClassIDFromName("DeathMatchMultiMainPlayer"));
    // Slots are placed one after another, and each counts as alive once placed, so a later slot's
    // choice keeps its distance from the earlier ones.
    for (int slot = 0; slot < 4; ++slot) {
        ENTITYVEXAPlayer* p = SlotPlayer(slot);
        if (!p) continue;
        PlayerReposition(slot);
        p->Inventory.GetGrenades().SetCount(0);
        state.records[slot + 1].playerId = p->id;
    }
}

// The event is a request for a buffer: the handler fills in m.text, and if it stays null there is
// nowhere to write and the message is dropped.
void DeathMatchGame::MessageToPlayer(int slot, unsigned int textId) {
    GameHudMessage m{slot, 0xffffffffu, nullptr};
    Game::NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m);
    if (!m.text) return;
    char16_t line[1024] = {};
    char16_t* end = AddStringToBuffer(line, textId);
    // Cuts the line to one character less than the buffer holds, which leaves room for the
    // terminating zero.
    const long count = std::min<long>(end - line, GameMessageBuffer::kChars - 1);
    std::copy(line, line + count, m.text);
    m.text[count] = 0;
}

void DeathMatchGame::MessageToAll(unsigned int textId) {
    for (int s = 0; s < kPlayerSlots; ++s)
        if (players[s].id != -1) MessageToPlayer(s, textId);
}

// Builds the line as victim name, message, killer name and writes it to the victim's message
// buffer. The damage kind selects the message; for other kinds the weapon number does.
void DeathMatchGame::DoPlayerDeathMessage(int victim, int killer, const DamageInfo* damage) {
    if (!damage) return;
    const int weapon = damage->Source;
    const int kind = damage->Kind;
    const bool both = DmSlotValid(victim) && DmSlotValid(killer);
    auto pick = [](const unsigned int* table, int n) {
        const int i = theWorld ? theWorld->WORLDRandRangeInt(0, n) : 0;
        // An index outside the table, n itself included, falls back to entry 0.
        return table[i >= 0 && i < n ? i : 0];
    };
    unsigned int text = 0;
    if (kind == 11) {
        if (!both) return;
        text = pick(GrenadeDeathMessages, 5);
    } else if (kind == 10) {
        // Kind 10 needs only a valid victim because its line ends without a killer name, so it
        // also appears when the killer is unknown.
        if (!DmSlotValid(victim)) return;
        text = CSGasDeathMessage;
    } else if (kind == 15) {
        if (!both) return;
        text = MeleeDeathMessage;
    } else {
        // Weapon numbers outside 20 to 40 produce no message. Within that range, 26 and 32 draw
        // from the sniper table and the rest from the standard one.
        if (!both || weapon < 20 || weapon > 40) return;
        text = weapon == 26 || weapon == 32 ? pick(SniperDeathMessages, 6) : pick(StandardDeathMessages, 9);
    }
    GameHudMessage m{victim, 0xffffffffu, nullptr};
    Game::NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m);
    FlowTrace("death message to player %d: kind %d, weapon %d, text 0x%08X", victim, kind, weapon, text);
    if (!m.text) return;
    char16_t line[1024] = {};
    char16_t* end = DmAddName(line, victim);
    end = AddStringToBuffer(end, text);
    if (kind != 10) end = DmAddName(end, killer);
    const long count = std::min<long>(end - line, GameMessageBuffer::kChars - 1);
    std::copy(line, line + count, m.text);
    m.text[count] = 0;
}

void DeathMatchGame::Run(float dt) {
    Game::Run(dt);
    // Once the winner screen is up, neither timers nor placement nor the time limit run. A paused
    // world and the first equipment choice stop them in the same way.
    if (DmFlowIn(*this, SS_WINNER)) return;
    if (theWorld && (theWorld->flags & WORLD_FLAG_PAUSED)) return;
    if (pGameInfo && pGameInfo->FirstEquipmentSelect) return;
    for (int s = 0; s < 4; ++s) {
        // Each timer stops at the first value of zero or less, so it may rest slightly below zero;
        // the tests in PlayerKilled compare with zero accordingly.
        if (MultiKillWindow[s] > 0.0f) MultiKillWindow[s] -= dt;
        if (MessageCooldown[s] > 0.0f) MessageCooldown[s] -= dt;
        ENTITYVEXAPlayer* p = PlayerAlive[s] ? SlotPlayer(s) : nullptr;
        if (p && p->Falling) {
            FlowTrace("player %d fell out of the level: placed again", s);
            PlayerReposition(s);
        }
    }
    // Only game type 3 is decided by time. The matchOver test keeps the winners from being set
    // again on later frames.
    if (DmGameType() != 3 || !pGameInfo || state.matchOver) return;
    const float limit = DmProfileFloat(kDmTimeLimit);
    const float c = state.clock;
    const float p = state.previousClock;
    const struct {
        float at;
        unsigned int text;
        int seconds;
    } warnings[] = {{limit - 30.0f, ThirtySecondsMessage, 30},
                    {limit - 20.0f, TwentySecondsMessage, 20},
                    {limit - 10.0f, TenSecondsMessage, 10}};
    for (const auto& warning : warnings) {
        // True only in the frame whose step crosses the mark. With a limit of 300 the first mark
        // is 270: a step from 269.99 to 270.02 sends the message, and the next one starts past the
        // mark and does not.
        if (p <= warning.at && warning.at < c) {
            FlowTrace("time limit: %d seconds left", warning.seconds);
            MessageToAll(warning.text);
        }
    }
    if (c < limit) return;
    if (pGameInfo->TeamPlay) {
        int best = 0;
        bool any = false;
        for (int t = 0; t < GameInfo::kPlayers; ++t) {
            if (!pGameInfo->TeamActive[t]) continue;
            // The first active team sets the best score whatever it is, so negative scores compare
            // correctly: of -3 and -1, -1 wins.
            if (!any || pGameInfo->TeamScore[t] > best) best = pGameInfo->TeamScore[t];
            any = true;
        }
        // Everyone level with the best score is marked, so a tie gives several winners. The player
        // branch below works the same way over registered slots.
        for (int t = 0; t < GameInfo::kPlayers; ++t)
            if (pGameInfo->TeamActive[t] && pGameInfo->TeamScore[t] == best) {
                pGameInfo->MatchWinner[t] = 1;
                FlowTrace("time limit: team %d wins with %d", t, best);
            }
    } else {
        int best = 0;
        bool any = false;
        for (int s = 0; s < kPlayerSlots; ++s) {
            if (players[s].id == -1) continue;
            if (!any || SlotScore(s) > best) best = SlotScore(s);
            any = true;
        }
        for (int s = 0; s < kPlayerSlots; ++s)
            if (players[s].id != -1 && SlotScore(s) == best) {
                pGameInfo->MatchWinner[s] = 1;
                FlowTrace("time limit: player %d wins with %d", s, best);
            }
    }
    state.matchOver = 1;
}

int DeathMatchGame::NotifyGameEvent(GameEventID_e event, void* value) {
    // After the match is decided, events are refused with 0, so a late kill or respawn cannot
    // change the counters behind the winner screen.
    if (DmFlowIn(*this, SS_WINNER)) return 0;
    switch (event) {
    case GE_PLAYER_KILLED:
        RecordEvent(event, value);
        if (value) {
            // Mirrors the layout the sender of a kill event uses: victim id, killer id, then the
            // damage pointer. Both sides must keep the same fields in the same order.
            const struct Packet {
                int victim, killer;
                const DamageInfo* info;
            }* k = static_cast<const Packet*>(value);
            PlayerKilled(k->victim, k->killer, k->info);
        }
        return 1;
    case GE_PLAYER_DEAD:
        RecordEvent(event, value);
        if (value) PlayerDead(*static_cast<const int*>(value));
        return 1;
    case GE_PLAYER_RESPAWN: {
        RecordEvent(event, value);
        if (!value) return 1;
        const int entity = *static_cast<const int*>(value);
        const int slot = FindPlayerNum(entity);
        ENTITYVEXAPlayer* p = slot >= 0 ? SlotPlayer(slot) : nullptr;
        if (!p) {
            FlowTrace("respawn of entity %d, which is no registered player: ignored", entity);
            return 1;
        }
        // Respawn comes before the placement so that the chosen spawn position has the last word.
        // Grenades are then emptied as in Init, so each life starts without them.
        p->Respawn();
        PlayerReposition(slot);
        p->Inventory.GetGrenades().SetCount(0);
        PlayerAlive[slot] = true;
        players[slot].alive = 1;
        FlowTrace("player %d respawned", slot);
        return 1;
    }
    default:
        return MultiPlayerGame::NotifyGameEvent(event, value);
    }
}

void DeathMatchGame::PlayerKilled(int victimId, int killerId, const DamageInfo* damage) {
    const int v = FindPlayerNum(victimId);
    // A killer who is not a registered player comes out as -1 and is counted below as the victim's
    // suicide.
    const int k = FindPlayerNum(killerId);
    if (!DmSlotValid(v) || !pGameInfo) {
        FlowTrace("kill of entity %d, which is no registered player: ignored", victimId);
        return;
    }
    GameInfo& gi = *pGameInfo;
    const int type = DmGameType();
    const bool scoredTypes = type == 2 || type == 3;
    DoPlayerDeathMessage(v, k, damage);
    ++gi.MatchDeaths[v];
    if (k == -1 || k == v) {
        ++gi.MatchSuicides[v];
        // The mask keeps the team index within 0 to 3, the range of the score table.
        if (scoredTypes) --gi.TeamScore[gi.PlayerTeam[v] & 3];
        FlowTrace("kill: player %d by itself (kind %d): suicide", v, damage ? damage->Kind : -1);
    } else {
        ++gi.MatchKills[k];
        if (gi.StatFirstKill == -1) {
            gi.StatFirstKill = k;
            FlowTrace("first blood: player %d", k);
        }
        // Counts the players marked as having damaged the victim in this life. If players 1 and 2
        // are marked and 2 makes the kill, 1 gets an assist and the kill is shared; with only 2
        // marked it is a solo kill.
        int hitters = 0;
        for (int i = 0; i < GameInfo::kPlayers; ++i) {
            if (!gi.StatDamagedBy[v][i]) continue;
            ++hitters;
            if (i != k) ++gi.StatAssists[i][v];
        }
        if (hitters < 2) ++gi.StatKillsSolo[k][v];
        else ++gi.StatKillsShared[k][v];
        if (scoredTypes) {
            const bool sameTeam = gi.PlayerTeam[k] == gi.PlayerTeam[v];
            // Killing a team mate costs the team a point instead of earning one.
            gi.TeamScore[gi.PlayerTeam[k] & 3] += sameTeam ? -1 : 1;
        }
        KillStreak[v] = 0;
        ++KillStreak[k];
        FlowTrace("kill: player %d by player %d (kind %d), streak %d", v, k, damage ? damage->Kind : -1,
                  KillStreak[k]);
        // At most one message is chosen: a kill inside the window comes before a streak of exactly
        // 3, and that before multiples of 5. A streak mark reached during the cooldown is not
        // announced later.
        if (MessageCooldown[k] <= 0.0f) {
            unsigned int text = 0;
            if (MultiKillWindow[k] > 0.0f) text = MassSlayingMessage;
            else if (KillStreak[k] == 3) text = SerialKillingMessage;
            else if (KillStreak[k] % 5 == 0) text = SeriousThreatMessage;
            if (text) {
                MessageToPlayer(k, text);
                MessageCooldown[k] = kDmMessageCooldown;
                FlowTrace("player %d: %s message", k,
                          text == MassSlayingMessage     ? "multi-kill"
                          : text == SerialKillingMessage ? "serial-killing"
                                                         : "serious-threat");
            }
        }
        // Every kill of another player reopens the 2 s window, with or without a message. Kills at
        // 0, 1.5 and 3 s are all within it, but only the second is announced, since the cooldown
        // still has 1.5 s left at the third.
        MultiKillWindow[k] = kDmMultiKillWindow;
    }
    // Clears the damage marks so that hits from this life do not earn assists in the next.
    for (int i = 0; i < GameInfo::kPlayers; ++i) gi.StatDamagedBy[v][i] = 0;
    PlayerAlive[v] = false;
    players[v].alive = 0;
}

void DeathMatchGame::StartRespawn(int slot) {
    // The return state is stored before the switch, so it is already in the record when the
    // equipment state starts.
    state.records[slot + 1].returnState = gs_apszStateStrings[SS_WAIT_RESPAWN];
    if (IStateMachine* m = Machine(slot + 1)) m->SetState(gs_apszStateStrings[SS_EQUIPMENT_SELECT]);
    FlowTrace("player %d: equipment choice, then the respawn wait", slot);
}

void DeathMatchGame::PlayerDead(int entityId) {
    const int s = FindPlayerNum(entityId);
    if (!DmSlotValid(s) || !pGameInfo) {
        FlowTrace("death over of entity %d, which is no registered player: ignored", entityId);
        return;
    }
    GameInfo& gi = *pGameInfo;
    switch (DmGameType()) {
    case 4: {
        const int lives = MultiPlayerProfileByte(kDmLives);
        // PlayerKilled has already counted this death. With 3 lives, the first and second death
        // lead to a respawn and the third falls through to elimination.
        if (gi.MatchDeaths[s] < lives) {
            StartRespawn(s);
            return;
        }
        players[s].out = 1;
        players[s].alive = 0;
        PlayerAlive[s] = false;
        state.eliminationPlace[s] = state.nextEliminationPlace;
        FlowTrace("player %d eliminated: place %d", s, state.nextEliminationPlace);
        --state.nextEliminationPlace;
        int in = 0, firstIn = -1, teamOfIn = -1;
        bool oneTeam = true;
        // Looks at registered players who are still in: how many there are, who comes first, and
        // whether they all share one team.
        for (int i = 0; i < kPlayerSlots; ++i) {
            if (players[i].id == -1 || players[i].out) continue;
            if (firstIn == -1) firstIn = i;
            if (teamOfIn == -1) teamOfIn = gi.PlayerTeam[i];
            else if (gi.PlayerTeam[i] != teamOfIn) oneTeam = false;
            ++in;
        }
        // The match goes on while two or more are in, unless team play has left only one team. Of
        // four players, three left announces one down and two left announces two down.
        if (in >= 2 && !(gi.TeamPlay && oneTeam)) {
            const int out = playerCount - in;
            if (out == 1 || out == 2) {
                FlowTrace("%s player%s down", out == 1 ? "one" : "two", out == 1 ? "" : "s");
                MessageToAll(out == 1 ? OnePlayerDownMessage : TwoPlayerDownMessage);
            }
            return;
        }
        // The first remaining slot stands for the winner: in team play its team is marked,
        // otherwise the slot itself. If nobody is left, the match ends without a mark.
        if (firstIn != -1) {
            if (gi.TeamPlay) gi.MatchWinner[gi.PlayerTeam[firstIn] & 3] = 1;
            else gi.MatchWinner[firstIn] = 1;
            FlowTrace("last standing: player %d wins", firstIn);
        } else {
            FlowTrace("nobody left standing");
        }
        state.matchOver = 1;
        return;
    }
    case 2: {
        const int limit = MultiPlayerProfileByte(kDmKillLimit);
        // The kill limit is tested when a death is over, not at the kill itself. The lowest index
        // at or above the limit wins, and the break leaves it the only one marked here.
        if (!state.matchOver) {
            if (gi.TeamPlay) {
                for (int t = 0; t < GameInfo::kPlayers; ++t)
                    if (gi.TeamScore[t] >= limit) {
                        gi.MatchWinner[t] = 1;
                        state.matchOver = 1;
                        FlowTrace("kill limit %d: team %d wins", limit, t);
                        break;
                    }
            } else {
                for (int i = 0; i < GameInfo::kPlayers; ++i)
                    if (SlotScore(i) >= limit) {
                        gi.MatchWinner[i] = 1;
                        state.matchOver = 1;
                        FlowTrace("kill limit %d: player %d wins", limit, i);
                        break;
                    }
            }
        }
        // The player is sent on to the respawn even if this death has just ended the match.
        StartRespawn(s);
        return;
    }
    default:
        // Other types, the timed one included, always respawn; the timed match is ended by Run.
        StartRespawn(s);
        return;
    }
}
