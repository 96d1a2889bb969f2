// The one AI controller of a running level: it owns the AI services (the
// vocal sound queue, the morgue, the path manager and the combat points),
// keeps every brain in two round-robin lists and gives two brains per list a
// full update each frame and the others a light one, keeps the NPC
// statistics and shows the unauthorised-force warning.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "game/ai/Brain.h"
#include "game/ai/CombatPointManager.h"
#include "game/ai/Path.h"
#include "game/ai/NPCListenerGrid.h"

class ENTITYVEXAAINPC;
class Entity;
class ENTITYVEXAPlayer;
class NPCSoundManager;

// The statistics record of one NPC.
struct _NPCStat {
    int entityId = -1; // -1: not counted
    int state = 0;     // 0 none, 1 restrained, 2 wounded, 3 dead
    int restrainer = -1;
    int restrainedBy = -1; // entity id of the restrain message's sender
    // An NPC the level made again at a restart from a record that counts it
    // already: its state counts, not the NPC itself.
    bool inRecord = false;
};

// The statistics exchanged with the game flow, 14 values.
struct NPCGameStat {
    // The unauthorised force counters: against friendly NPCs, against enemies.
    static constexpr int kUnauthorisedFriendly = 4;
    static constexpr int kUnauthorisedEnemy = 9;
    int values[14] = {};
};

// The ids of NPCs lying wounded, restrained or dead, oldest first.
class Morgue {
public:
    // Appends the id when such an entity exists and the id is not listed.
    void AddBody(int id);
    // Drops ids whose entity is gone; with six or more left, flags the
    // oldest for removal. Always 1.
    int Update();
    const std::vector<int>& Bodies() const { return bodies; }

private:
    std::vector<int> bodies;
};

class AIController {
public:
    AIController();
    ~AIController();
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    // One frame of AI: 0 while the players are not known, else 1.
    int AIUpdate();
    // Refreshes the player count and the player table: 1 when every tracked
    // player entity is known.
    int IsPlayer();
    void AddBrain(Brain* brain);
    void RemoveBrain(Brain* brain);
    // Lets a brain go from this controller's stamps (the brain keeps the
    // time they gave it).
    void ReleaseStamp(Brain* brain);

    // ---- statistics ----
    void GetStats(NPCGameStat* record, int playerId);
    void SetStats(const NPCGameStat* record, int playerId);
    // A continue's reset: the level's run before it has ended (`before` is
    // its last statistics), and the new controller keeps what the player
    // did in it, the unauthorised force used against either group, over
    // the record the new game restores.
    void CarryActs(const NPCGameStat& before);
    // The new game's restart record, as SetStats for player -1, with two
    // departures for a mission that goes on across a reset. The NPCs made
    // so far are the level's NPCs made again, whom the record counts
    // already: their records add their states from now on, not one more
    // NPC each. And the unauthorised force carried from the run before the
    // continue stays: what the player did there was done.
    void RestoreFromRecord(const NPCGameStat& record);
    static void CompileStats(const std::vector<_NPCStat*>& list, int& total, int& state1, int& state2, int& state3,
                             int playerId);
    // The controller takes the record (an enemy's or a friendly NPC's).
    void AddStat(_NPCStat* stat, bool enemy);
    // The record of an NPC by its entity id, null when none.
    _NPCStat* FindStat(int entityId) const;
    // The enemies held restrained whose restrain message came from the
    // entity `senderId` (0 for -1): the arrests that entity made.
    int RestrainedBy(int senderId) const;
    void UnauthorizedForceUsed(ENTITYVEXAAINPC* npc);
    // The four medal statistic counters (each NPC raises one at most once):
    // statistics 10 to 13 of the first player's base block.
    void CountMedal(int kind) {
        if (kind >= 0 && kind < 4) ++baseStats[0][10 + kind];
    }
    int MedalCount(int kind) const { return kind >= 0 && kind < 4 ? baseStats[0][10 + kind] : 0; }
    void DisplayUnauthorizedForceText();
    void PrintDebugStuff() {}
    int* BaseStats(int player) { return baseStats[player == 1 ? 1 : 0]; }

    // ---- services ----
    NPCSoundManager* GetNPCSoundManager() const { return soundManager; }
    Morgue* GetMorgue() const { return morgue; }
    PathManager* GetPathManager() const { return pathManager; }
    CombatPointManager* GetCombatPointManager() const { return combatPointManager; }

    // The ids of the NPCs with brains within `range` of `p` on the ground
    // (the reactions' range test), in the brain list's order. The grid
    // answering it is made from the NPCs' positions at the first ask after
    // each AI update or brain list change.
    void ListenersWithin(const MathLib::Vec3f& p, float range, std::vector<int>& out);

    // The lists and cursors (tests).
    const std::vector<int>& AllBrains() const { return allBrains; }
    const std::vector<int>& EnemyBrains() const { return enemyBrains; }
    const std::vector<int>& OtherBrains() const { return otherBrains; }
    int EnemyCursor() const { return static_cast<int>(enemyCursor); }
    int OtherCursor() const { return static_cast<int>(otherCursor); }

    // The round robin over one list: full updates for the next brains until
    // two in action have had one, the light step for the rest.
    struct HostSlot {
        Entity* entity = nullptr;
        ENTITYVEXAAINPC* npc = nullptr;
    };
    struct HostCache {
        std::vector<HostSlot> slots; // one a list entry
        unsigned listChanges = ~0u;  // the list's state the slots belong to
        // The light step's stamp. A list none of whose brains has a tick
        // movement takes its light step as this stamp alone; otherwise the
        // step walks the list. `movers` is false only when the last walk saw
        // no movement and none was started since (`movementsSeen`).
        BrainUpdateStamp stamp;
        bool movers = true;
        unsigned movementsSeen = 0;
    };
    void UpdateBrainList(std::vector<int>& list, size_t& cursor, HostCache& cache);

    // Calls of AIUpdate so far (tests).
    int GetUpdateCount() const { return updates; }
    static int liveCount; // controllers alive (tests)

private:
    // The player index of an id: 1 for the second player's id, else 0.
    int PlayerIndex(int playerId) const;
    bool AddBrainToList(std::vector<int>& list, int id);
    bool RemoveBrainFromList(std::vector<int>& list, int id);
    // The AI NPC with a brain's host id, or null. The entity found for the
    // id is checked against the one remembered (ids are never reused), so
    // a gone host is never touched and the type test runs once per host.
    ENTITYVEXAAINPC* HostOf(int id);
    std::unordered_map<int, std::pair<Entity*, ENTITYVEXAAINPC*>> hosts;
    // Changes of this list since the controller was built (the round robin
    // stops a list's walk when its brain update changed it).
    unsigned listChanges = 0;

    std::vector<int> allBrains;
    std::vector<int> enemyBrains;
    size_t enemyCursor = 0;
    std::vector<int> otherBrains;
    size_t otherCursor = 0;
    // The hosts of the two lists' entries by position, so the every-frame
    // walk finds each host without a hash look-up; filled again after any
    // list change and checked against the entity table on each use.
    NPCListenerGrid listenerGrid;
    int listenerGridUpdate = -1;
    unsigned listenerGridChanges = ~0u;
    std::vector<NPCListenerGrid::Member> listenerMembers;
    HostCache enemyHosts;
    HostCache otherHosts;
    // The brains on this controller's stamps.
    std::vector<Brain*> stamped;
    ENTITYVEXAAINPC* HostAt(const std::vector<int>& list, HostCache& cache, size_t index);
    std::vector<_NPCStat*> enemyStats;
    std::vector<_NPCStat*> friendlyStats;
    // The host ids of the brains made before a restart record was restored
    // (sorted), whose NPCs that record counts.
    std::vector<int> recordedNPCs;
    // Whether the unauthorised force counters came from the level's run
    // before a continue (CarryActs).
    bool actsCarried = false;
    int baseStats[2][14] = {};
    BrainTimer warningTimer{-10000.0f, 4.0f};
    PathManager* pathManager = nullptr;
    CombatPointManager* combatPointManager = nullptr;
    NPCSoundManager* soundManager = nullptr;
    Morgue* morgue = nullptr;
    int updates = 0;
    bool playersKnown = false;
};

extern AIController* TheAIController;
// The first and second player entities; null until known.
extern ENTITYVEXAPlayer* ThePlayer[2];
extern int gBrainPlayerCount;
extern int gNPCsEnteredTheGame;
extern int gCollisionCapsuleLookForBits;
