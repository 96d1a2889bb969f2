/*
 * Owns the AI managers, shares out each update's brain work and keeps the NPC statistics. The
 * constructor publishes the object through TheAIController and the destructor withdraws it.
 * AIUpdate does no AI work until the players are known; then it runs the managers and walks the
 * enemy and other brain lists. The lists hold host ids, and listChanges tells walks and caches
 * that they are out of date. Statistics are a base block per player, to which the live NPC records
 * are added when they are asked for.
 */
#include "game/ai/AIController.h"
#include "game/ai/NPCSoundList.h"

#include <algorithm>

#include "core/DbgPrint.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/NPCSoundManager.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "hud/UniCode.h"
#include "world/World.h"

AIController* TheAIController = nullptr;
ENTITYVEXAPlayer* ThePlayer[2] = {nullptr, nullptr};
int gBrainPlayerCount = 0;
int gNPCsEnteredTheGame = 0;
int gCollisionCapsuleLookForBits = 0;
int AIController::liveCount = 0;

namespace {
// The ids the player table's entries were found under: an entry whose
// entity has left the world is looked up again instead of kept dangling.
int gPlayerIds[2] = {-1, -1};

void ClearPlayers() {
    for (int i = 0; i < 2; ++i) {
        ThePlayer[i] = nullptr;
        gPlayerIds[i] = -1;
    }
}

// The stored pointer is only compared, not followed, so the test holds up even after the entity
// has been destroyed. A stale entry is cleared so that IsPlayer looks it up again.
bool PlayerStillThere(int i) {
    if (!ThePlayer[i]) return false;
    if (EntityFromWorld(gPlayerIds[i]) == ThePlayer[i]) return true;
    ThePlayer[i] = nullptr;
    gPlayerIds[i] = -1;
    return false;
}
} // namespace

// ---- the morgue ----

void Morgue::AddBody(int id) {
    // An entity that has left the world is not listed, and a second report of the same body is
    // ignored. Bodies are kept in order of arrival, with the oldest at the front.
    if (!EntityFromWorld(id)) return;
    if (std::find(bodies.begin(), bodies.end(), id) != bodies.end()) return;
    bodies.push_back(id);
    AITrace("morgue: body %d listed (%d)", id, static_cast<int>(bodies.size()));
}

int Morgue::Update() {
    if (bodies.empty()) return 1;
    // Must come before the count below, so that bodies already gone neither add to the six nor sit
    // at the front.
    bodies.erase(std::remove_if(bodies.begin(), bodies.end(), [](int id) { return !EntityFromWorld(id); }),
                 bodies.end());
    // From six bodies on, the oldest is flagged. It stays at the front until its entity leaves the
    // world, so the next body gets its turn only on a later call.
    if (bodies.size() >= 6) {
        if (auto* npc = dynamic_cast<ENTITYVEXAAINPC*>(EntityFromWorld(bodies.front()))) {
            if (!npc->flags.IsFlagSet(NPCF_MORGUE_REMOVE)) AITrace("morgue: body %d flagged", npc->id);
            npc->flags.SetFlag(NPCF_MORGUE_REMOVE);
        }
    }
    return 1;
}

// ---- the controller ----

AIController::AIController() {
    ++liveCount;
    warningTimer = BrainTimer(-10000.0f, 1.0f);
    TheAIController = this;
    pathManager = new PathManager;
    combatPointManager = new CombatPointManager;
    soundManager = new NPCSoundManager;
    morgue = new Morgue;
    BrainGlobalInit();
    // A level starts with no level sound lists: the last level's are gone.
    NPCSoundList::ClearRegistry();
    gBrainPlayerCount = 0;
    ClearPlayers();
    SetStats(nullptr, -1);
    // This is how long the warning text stays up after UnauthorizedForceUsed starts the timer.
    warningTimer.duration = 4.0f;
    gNPCsEnteredTheGame = 0;
    gCollisionCapsuleLookForBits = 0;
    AITrace("controller built");
}

AIController::~AIController() {
    --liveCount;
    delete pathManager;
    delete combatPointManager;
    delete soundManager;
    delete morgue;
    pathManager = nullptr;
    combatPointManager = nullptr;
    soundManager = nullptr;
    morgue = nullptr;
    // The stamps these brains point to are members of this object, so a brain that outlives the
    // controller must let go of them here.
    for (Brain* b : stamped) b->LeaveStamp();
    stamped.clear();
    // The records passed to AddStat belong to the controller and are freed here.
    for (_NPCStat* s : enemyStats) delete s;
    for (_NPCStat* s : friendlyStats) delete s;
    enemyStats.clear();
    friendlyStats.clear();
    allBrains.clear();
    enemyBrains.clear();
    otherBrains.clear();
    ClearPlayers();
    // Brains destroyed later find no controller rather than this one.
    if (TheAIController == this) TheAIController = nullptr;
    AITrace("controller deleted");
}

// Returns 1 only when each tracked player has an entity. Checking the stored entries is the usual
// path; the lookup by player id runs only when one is missing or stale.
int AIController::IsPlayer() {
    Game* game = Game::Instance();
    if (!game) return 0;
    const int count = game->GetPlayerCount();
    gBrainPlayerCount = count;
    if (count < 1) return 0;
    // The table holds two players: further players are not tracked.
    const int tracked = std::min(count, 2);
    bool allSet = true;
    // PlayerStillThere stands before allSet so that it runs for each entry; the other way round, a
    // first failure would leave the second entry unchecked.
    for (int i = 0; i < tracked; ++i) allSet = PlayerStillThere(i) && allSet;
    if (allSet) return 1;
    for (int i = 0; i < tracked; ++i) {
        if (ThePlayer[i]) continue;
        const int id = game->GetPlayerID(i);
        auto* player = dynamic_cast<ENTITYVEXAPlayer*>(EntityFromWorld(id));
        // Players found before this point stay in the table, so the next call has only the missing
        // ones to look up.
        if (!player) return 0;
        ThePlayer[i] = player;
        gPlayerIds[i] = id;
    }
    AITrace("players known: %d", tracked);
    return 1;
}

int AIController::AIUpdate() {
    // Counted even when the players are missing. The number serves as the frame mark for brain
    // updates and tells ListenersWithin when its grid is old.
    ++updates;
    if (!IsPlayer()) return 0;
    pathManager->Update();
    combatPointManager->Update();
    soundManager->Update();
    // The morgue is worked only while both players are in the world; with a single player no body
    // is flagged here.
    if (ThePlayer[0] && ThePlayer[1] && PlayerStillThere(0) && PlayerStillThere(1)) morgue->Update();
    UpdateBrainList(enemyBrains, enemyCursor, enemyHosts);
    UpdateBrainList(otherBrains, otherCursor, otherHosts);
    DisplayUnauthorizedForceText();
    return 1;
}

// Keeps ids unique, which UpdateBrainList relies on: it knows it has come full circle when it
// meets its starting id again.
bool AIController::AddBrainToList(std::vector<int>& list, int id) {
    if (std::find(list.begin(), list.end(), id) != list.end()) return false;
    list.insert(list.begin(), id);
    // Running walks compare this counter after each brain update, and the host cache and listener
    // grid rebuild when it differs, so whatever changes a list must raise it.
    ++listChanges;
    return true;
}

bool AIController::RemoveBrainFromList(std::vector<int>& list, int id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end()) return false;
    list.erase(it);
    ++listChanges;
    return true;
}

void AIController::AddBrain(Brain* brain) {
    if (!brain) return;
    const int id = brain->GetHostId();
    AddBrainToList(allBrains, id);
    auto* npc = dynamic_cast<ENTITYVEXAAINPC*>(EntityFromWorld(id));
    // The side is decided once, when the brain is added; a host that is missing or not an NPC
    // counts as other.
    const bool enemy = npc && npc->IsEnemy();
    if (AddBrainToList(enemy ? enemyBrains : otherBrains, id)) {
        // A brain may still be on the stamp of the other list, so it leaves that one before
        // joining the new one.
        ReleaseStamp(brain);
        brain->JoinStamp(this, &(enemy ? enemyHosts : otherHosts).stamp);
        stamped.push_back(brain);
    }
    (enemy ? enemyCursor : otherCursor) = 0;
}

void AIController::ReleaseStamp(Brain* brain) {
    // A brain that belongs to another controller's stamp is left alone.
    if (!brain || brain->StampOwner() != this) return;
    brain->LeaveStamp();
    auto it = std::find(stamped.begin(), stamped.end(), brain);
    if (it != stamped.end()) stamped.erase(it);
}

// Remembers the result of the dynamic_cast per id, including a null for entities that are not
// NPCs. The entity itself is looked up each time, and the remembered answer is used only if it is
// still the same one.
ENTITYVEXAAINPC* AIController::HostOf(int id) {
    Entity* e = EntityFromWorld(id);
    if (!e) return nullptr;
    auto it = hosts.find(id);
    if (it != hosts.end() && it->second.first == e) return it->second.second;
    auto* npc = dynamic_cast<ENTITYVEXAAINPC*>(e);
    hosts[id] = {e, npc};
    return npc;
}

void AIController::RemoveBrain(Brain* brain) {
    if (!brain) return;
    const int id = brain->GetHostId();
    ReleaseStamp(brain);
    hosts.erase(id);
    RemoveBrainFromList(allBrains, id);
    // The brain's host may be gone: the id is taken out of whichever list
    // holds it.
    if (RemoveBrainFromList(enemyBrains, id)) enemyCursor = 0;
    if (RemoveBrainFromList(otherBrains, id)) otherCursor = 0;
}

// Slots run parallel to the list, so index means the same entry in both; UpdateBrainList resets
// the cache before it calls this.
ENTITYVEXAAINPC* AIController::HostAt(const std::vector<int>& list, HostCache& cache, size_t index) {
    Entity* e = EntityFromWorld(list[index]);
    if (!e) return nullptr;
    HostSlot& slot = cache.slots[index];
    // Ids are never reused, so the entity found under the entry's id is the
    // one remembered unless the slot is new.
    if (slot.entity != e) {
        slot.entity = e;
        slot.npc = dynamic_cast<ENTITYVEXAAINPC*>(e);
    }
    return slot.npc;
}

// Gives full updates from the cursor on until two brains report being in action or the list has
// come round, then a light step to the rest. With ten brains, the cursor at 4 and only 5 and 6 in
// action, brains 4 to 6 get full updates, 7 round to 3 the light step, and the next call starts at
// 7.
void AIController::UpdateBrainList(std::vector<int>& list, size_t& cursor, HostCache& cache) {
    if (list.empty()) return;
    // Both lists share one change counter, so a change to either makes both caches start afresh.
    if (cache.listChanges != listChanges || cache.slots.size() != list.size()) {
        cache.slots.assign(list.size(), HostSlot{});
        cache.listChanges = listChanges;
    }
    if (cursor >= list.size()) cursor = 0;
    const int startId = list[cursor];
    const unsigned changes = listChanges;
    const int frame = updates;
    int counted = 0;
    bool walkedMover = false;
    // Ids are taken by value; a brain update that changes a list ends the
    // walk (the cursor is then at the front), so it always ends.
    while (counted < 2) {
        ENTITYVEXAAINPC* npc = HostAt(list, cache, cursor);
        if (npc && npc->brain) {
            Brain* brain = npc->brain;
            brain->PinForFullUpdate(frame);
            bool inAction = false;
            // Nothing of brain may be touched once the lists have changed, so this test comes
            // before its movement is read.
            brain->BrainPeriodicUpdate(&inAction);
            // A brain deleted by its update changed the list.
            if (listChanges != changes) return;
            if (brain->tickMovementInstruction) walkedMover = cache.movers = true;
            if (inAction) ++counted;
        }
        if (listChanges != changes) return;
        cursor = (cursor + 1) % list.size();
        if (list[cursor] == startId) return; // every brain had its full update
    }
    // The light step for the rest of the list, from the cursor round to the
    // first brain walked. Only a brain with a movement to step does work;
    // the others just take the frame's time as their last update, all at
    // once through the list's stamp when no brain has a movement.
    const float now = BrainTimer::Now();
    // The short way needs both: no movement seen in this list, and none started by any brain since
    // the last look, because a new one might belong here.
    if (!cache.movers && Brain::movementsStarted == cache.movementsSeen) {
        cache.stamp = {++Brain::stampSeq, frame, now};
        return;
    }
    // Read before the walk, so a movement started during it leaves the stored count behind and
    // makes the next call walk again.
    const unsigned movementsSeen = Brain::movementsStarted;
    // The fully updated brains are not visited below, so what was seen of their movements is
    // carried in here.
    bool movers = walkedMover;
    const size_t n = list.size();
    // The step limit ends the loop even if the starting id should not be met.
    for (size_t c = cursor, steps = 0; list[c] != startId && steps < n; c = c + 1 == n ? 0 : c + 1, ++steps) {
        ENTITYVEXAAINPC* npc = HostAt(list, cache, c);
        if (!npc || !npc->brain) continue;
        Brain* brain = npc->brain;
        if (!brain->tickMovementInstruction) {
            brain->SetLastUpdateTime(now);
            continue;
        }
        brain->BrainEveryTickUpdate();
        if (listChanges != changes) return;
        if (brain->tickMovementInstruction) movers = true;
    }
    cache.movers = movers;
    cache.movementsSeen = movementsSeen;
}

void AIController::ListenersWithin(const MathLib::Vec3f& p, float range, std::vector<int>& out) {
    // The grid is built at most once per update unless a brain list changes. Positions are those
    // at the time of building, so an NPC that moves later in the same update is still found at its
    // earlier place.
    if (listenerGridUpdate != updates || listenerGridChanges != listChanges) {
        listenerMembers.clear();
        for (int id : allBrains) {
            ENTITYVEXAAINPC* npc = HostOf(id);
            if (!npc || !npc->brain) continue;
            const MathLib::Vec4f& at = npc->matrix.row[3];
            // Only x and z go into the grid, so height plays no part in who is within range.
            listenerMembers.push_back({id, at.x, at.z});
        }
        listenerGrid.Build(listenerMembers);
        listenerGridUpdate = updates;
        listenerGridChanges = listChanges;
    }
    listenerGrid.Query(p, range, out);
}

// ---- statistics ----

int AIController::PlayerIndex(int playerId) const {
    if (playerId != -1 && ThePlayer[1] && ThePlayer[1]->id == playerId) return 1;
    return 0;
}

void AIController::SetStats(const NPCGameStat* record, int playerId) {
    int* block = baseStats[PlayerIndex(playerId)];
    for (int i = 0; i < 14; ++i) block[i] = record ? record->values[i] : 0;
}

namespace {
// The counters that outlive a restore; CarryActs and RestoreFromRecord must treat the same set, so
// both walk this list.
const int kActs[] = {NPCGameStat::kUnauthorisedFriendly, NPCGameStat::kUnauthorisedEnemy};
} // namespace

// Once this has been called, RestoreFromRecord keeps these counts instead of those in the record.
void AIController::CarryActs(const NPCGameStat& before) {
    for (int i : kActs) baseStats[0][i] = before.values[i];
    actsCarried = true;
}

void AIController::RestoreFromRecord(const NPCGameStat& record) {
    NPCGameStat kept = record;
    if (actsCarried)
        for (int i : kActs) kept.values[i] = baseStats[0][i];
    SetStats(&kept, -1);
    // The sort is needed by the binary searches here and in AddStat.
    recordedNPCs = allBrains;
    std::sort(recordedNPCs.begin(), recordedNPCs.end());
    // Marks NPCs the record has already counted, so that CompileStats does not add them to the
    // total a second time. AddStat does the same for records that come later.
    for (auto* list : {&enemyStats, &friendlyStats})
        for (_NPCStat* s : *list)
            if (s) s->inRecord = std::binary_search(recordedNPCs.begin(), recordedNPCs.end(), s->entityId);
    AITrace("record restored over %zu NPCs made again (counted by it), unauthorised force %d and %d%s",
            recordedNPCs.size(), kept.values[NPCGameStat::kUnauthorisedFriendly],
            kept.values[NPCGameStat::kUnauthorisedEnemy], actsCarried ? " (carried from before the continue)" : "");
}

// Adds to the totals it is given and does not reset them. Recorded NPCs are left out of the total
// only; their present state is still counted.
void AIController::CompileStats(const std::vector<_NPCStat*>& list, int& total, int& state1, int& state2, int& state3,
                                int) {
    for (const _NPCStat* s : list) {
        if (!s || s->entityId == -1) continue;
        if (!s->inRecord) ++total;
        if (s->state == 1) ++state1;
        if (s->state == 2) ++state2;
        if (s->state == 3) ++state3;
    }
}

// Starts from the base block on each call, so repeated calls do not pile up. If the base holds 10
// in values[5] and the enemy list has 4 recorded and 2 new NPCs, the result there is 12.
void AIController::GetStats(NPCGameStat* record, int playerId) {
    if (!record) return;
    const int* base = baseStats[PlayerIndex(playerId)];
    for (int i = 0; i < 14; ++i) record->values[i] = base[i];
    CompileStats(friendlyStats, record->values[0], record->values[1], record->values[2], record->values[3], playerId);
    CompileStats(enemyStats, record->values[5], record->values[6], record->values[7], record->values[8], playerId);
}

void AIController::AddStat(_NPCStat* stat, bool enemy) {
    if (!stat) return;
    stat->inRecord = std::binary_search(recordedNPCs.begin(), recordedNPCs.end(), stat->entityId);
    (enemy ? enemyStats : friendlyStats).push_back(stat);
}

// An id of -1 finds nothing, even though records may carry -1 themselves.
_NPCStat* AIController::FindStat(int entityId) const {
    for (const auto* list : {&enemyStats, &friendlyStats})
        for (_NPCStat* s : *list)
            if (s && s->entityId == entityId && entityId != -1) return s;
    return nullptr;
}

// Counts enemies in state 1 only; friendlies restrained by the same sender are not included.
int AIController::RestrainedBy(int senderId) const {
    if (senderId == -1) return 0;
    int count = 0;
    for (const _NPCStat* s : enemyStats)
        if (s && s->entityId != -1 && s->state == 1 && s->restrainedBy == senderId) ++count;
    return count;
}

void AIController::UnauthorizedForceUsed(ENTITYVEXAAINPC* npc) {
    if (!npc) return;
    // Goes to block 0 whichever player was responsible, the same block that CarryActs and
    // RestoreFromRecord use.
    ++baseStats[0][npc->IsEnemy() ? NPCGameStat::kUnauthorisedEnemy : NPCGameStat::kUnauthorisedFriendly];
    // A further act while the warning is showing starts its time again.
    warningTimer.StartTimer();
}

void AIController::DisplayUnauthorizedForceText() {
    if (warningTimer.TimerExpired() || !pUniCode) return;
    pUniCode->SetFont(2);
    pUniCode->SetColours(0xFFCC0000u, 0xFFCC0000u, 0xFF000000u);
    pUniCode->Print(0xE346B223u, 320, 270, 2, 1.0f);
    // Font 0 is selected again so that later text does not come out in the warning's font.
    pUniCode->SetFont(0);
}
