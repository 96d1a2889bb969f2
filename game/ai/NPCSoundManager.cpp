/*
 * Turns vocal requests into sounds on an NPC's voice emitter. Requests wait in one queue per type
 * and hold an entity id, not a pointer, because the NPC may be gone by the time Update reaches
 * them. NPCPlaySound then finds the NPC, checks that it may speak, moves on to another recording
 * and picks the table row with GetNPCSoundType. The recording counters belong to the manager, so
 * NPCs share them.
 */
#include "game/ai/NPCSoundManager.h"

#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/NPCSoundList.h"
#include "world/World.h"

KAV::ISndResource* gInjury[5][7] = {};
KAV::ISndResource* gWounded[5][3] = {};
KAV::ISndResource* gDie[5][3] = {};
KAV::ISndResource* gNoComply[5][4] = {};
KAV::ISndResource* gTranqSnore = nullptr;
KAV::ISndResource* gHandcuffed = nullptr;
NPCSoundList* gpLevelNPCSoundList[5] = {};

namespace {
const char* const kTypeNames[4] = {"injury", "wounded", "die", "no-comply"};

int RandInt(int lo, int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(lo, hi) : lo;
}
} // namespace

// The result is always 0 to 4, which keeps it a valid row of the sound tables and of the level
// list registry. A null NPC or an unknown group gets row 0.
int GetNPCSoundType(ENTITYVEXAAINPC* npc) {
    if (!npc) return 0;
    switch (npc->npcGroup) {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    case 3:
        return npc->flags.IsFlagSet(NPCF_FEMALE) ? 1 : 0;
    default:
        return 0;
    }
}

NPCSoundManager::NPCSoundManager() = default;

NPCSoundManager::~NPCSoundManager() {
    for (auto& q : queues) {
        for (NPCSound* s : q) delete s;
        q.clear();
    }
}

void NPCSoundManager::RequestSound(int type, int entityId) {
    if (type < 0 || type >= 4) return;
    for (const NPCSound* s : queues[type])
        if (s->entityId == entityId) return; // one waiting request per NPC and type
    auto* s = new NPCSound;
    s->type = type;
    s->entityId = entityId;
    // A refusal waits half a second before Update will play it; Update does not look at the timers
    // of the other types.
    s->timer.duration = type == NPCSOUND_NO_COMPLY ? 0.5f : 0.0f;
    s->timer.StartTimer();
    queues[type].push_back(s);
}

int NPCSoundManager::PlayOldest(int type) {
    // The queue must not be empty, which Update checks first. The request is deleted whether or
    // not it played, so a refused sound is dropped and not tried again.
    NPCSound* s = queues[type].front();
    queues[type].pop_front();
    const int played = NPCPlaySound(s);
    delete s;
    return played;
}

void NPCSoundManager::Update() {
    // Injury comes first, then death, refusal and wounded. A request that NPCPlaySound turns down
    // still uses up this call, because these branches return without looking at its result.
    if (!queues[NPCSOUND_INJURY].empty()) {
        PlayOldest(NPCSOUND_INJURY);
        return;
    }
    if (!queues[NPCSOUND_DIE].empty()) {
        PlayOldest(NPCSOUND_DIE);
        return;
    }
    // Testing the front is enough, since refusals share one delay and are queued in order of
    // request.
    if (!queues[NPCSOUND_NO_COMPLY].empty() && queues[NPCSOUND_NO_COMPLY].front()->timer.TimerExpired()) {
        PlayOldest(NPCSOUND_NO_COMPLY);
        return;
    }
    if (!woundedTimer.TimerExpired()) return;
    // The 8 to 15 second pause covers the moans of all NPCs, and starts only after one was
    // accepted. A dropped moan lets the next one try on the following update.
    if (!queues[NPCSOUND_WOUNDED].empty() && PlayOldest(NPCSOUND_WOUNDED)) {
        woundedTimer.SetDuration(8.0f, 15.0f);
        woundedTimer.StartTimer();
    }
}

int NPCSoundManager::NPCPlaySound(NPCSound* sound) {
    if (!sound) return 0;
    auto* npc = dynamic_cast<ENTITYVEXAAINPC*>(EntityFromWorld(sound->entityId));
    if (!npc || npc->bodyState == 0) return 0;
    // While the last vocal's time runs, only a higher type number may interrupt it. A death scream
    // (2) cuts off an injury cry (0), but a second injury cry or a moan after a scream is refused.
    if (!npc->vocalTimer.TimerExpired() && npc->lastVocalType >= sound->type) return 0;
    npc->Sound_StopAll();
    npc->vocalTimer.StartTimer();
    npc->lastVocalType = sound->type;
    npc->Sound_SetRange(100.0f, 4000.0f);
    int index = 0;
    switch (sound->type) {
    case NPCSOUND_INJURY:
        // A step of 1 to 6 around seven recordings cannot land on the same one twice running: from
        // 5, a step of 4 gives 9 % 7 = 2. Refusals do the same with 1 to 3 around four.
        index = lastInjury = (lastInjury + RandInt(1, 6)) % 7;
        PlayInjurySound(npc, index);
        break;
    case NPCSOUND_WOUNDED:
        index = lastWounded = (lastWounded + 1) % 3;
        PlayWoundedSound(npc, index);
        break;
    case NPCSOUND_DIE:
        index = lastDie = (lastDie + 1) % 3;
        PlayDieSound(npc, index);
        break;
    default:
        index = lastNoComply = (lastNoComply + RandInt(1, 3)) % 4;
        if (const int list = PlayNoComplySound(npc, index); list != -1) {
            AITrace("vocal %s %d from %d (list %d)", kTypeNames[sound->type], index, npc->id, list);
            return 1;
        }
        break;
    }
    AITrace("vocal %s %d from %d", kTypeNames[sound->type], index, npc->id);
    return 1;
}

void NPCSoundManager::PlayInjurySound(ENTITYVEXAAINPC* npc, int index) {
    PlaySoundOnEntity(npc, gInjury[GetNPCSoundType(npc)][index % 7]);
}

void NPCSoundManager::PlayWoundedSound(ENTITYVEXAAINPC* npc, int index) {
    if (npc && npc->flags.IsFlagSet(NPCF_TRANQUILLISED))
        PlaySoundOnEntity(npc, gTranqSnore);
    else
        PlaySoundOnEntity(npc, gWounded[GetNPCSoundType(npc)][index % 3]);
}

void NPCSoundManager::PlayDieSound(ENTITYVEXAAINPC* npc, int index) {
    PlaySoundOnEntity(npc, gDie[GetNPCSoundType(npc)][index % 3]);
}

int NPCSoundManager::PlayNoComplySound(ENTITYVEXAAINPC* npc, int index) {
    const int row = GetNPCSoundType(npc);
    // A registered list replaces the whole row. A line it left null plays nothing and does not
    // fall back to the built-in recording.
    if (NPCSoundList* list = gpLevelNPCSoundList[row]) {
        PlaySoundOnEntity(npc, list->noComply[index % 4]);
        return list->listNumber;
    }
    PlaySoundOnEntity(npc, gNoComply[row][index % 4]);
    return -1;
}

void NPCSoundManager::PlaySoundOnEntity(ENTITYVEXAAINPC* npc, KAV::ISndResource* sound) {
    if (npc) npc->PlayEmitterSound(sound);
}
