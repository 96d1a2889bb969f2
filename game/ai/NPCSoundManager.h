// The NPC vocal sound queue: cries, moans, screams and refusals are asked
// for, and at most one of them plays per frame, the most urgent first,
// never cutting an NPC's voice for a less urgent sound.
#pragma once

#include <list>

#include "game/ai/Brain.h"

namespace KAV {
class ISndResource;
}
class ENTITYVEXAAINPC;
class NPCSoundList;

// Vocal sound types.
enum : int { NPCSOUND_INJURY = 0, NPCSOUND_WOUNDED = 1, NPCSOUND_DIE = 2, NPCSOUND_NO_COMPLY = 3 };

struct NPCSound {
    BrainTimer timer;
    int type = 0;
    int entityId = -1;
};

class NPCSoundManager {
public:
    NPCSoundManager();
    ~NPCSoundManager();
    NPCSoundManager(const NPCSoundManager&) = delete;
    NPCSoundManager& operator=(const NPCSoundManager&) = delete;

    // A type outside 0 to 3 is ignored, and so is a request of a type the
    // NPC already has waiting.
    void RequestSound(int type, int entityId);
    void Update();
    int NPCPlaySound(NPCSound* sound);
    void PlayInjurySound(ENTITYVEXAAINPC* npc, int index);
    void PlayWoundedSound(ENTITYVEXAAINPC* npc, int index);
    void PlayDieSound(ENTITYVEXAAINPC* npc, int index);
    // Plays refusal line index of the NPC's row from the level's sound list
    // for that row when one is registered, else the built-in line; returns
    // the list's number, -1 for the built-in line.
    int PlayNoComplySound(ENTITYVEXAAINPC* npc, int index);
    void PlaySoundOnEntity(ENTITYVEXAAINPC* npc, KAV::ISndResource* sound);

    int Waiting(int type) const { return type >= 0 && type < 4 ? static_cast<int>(queues[type].size()) : 0; }
    int lastInjury = 0;
    int lastWounded = 0;
    int lastDie = 0;
    int lastNoComply = 0;
    BrainTimer woundedTimer{-10000.0f, 10.0f};

private:
    // Plays the oldest request of a queue and deletes it; 1 when it played.
    int PlayOldest(int type);
    std::list<NPCSound*> queues[4];
};

// The sound row of an NPC: by its group, the civilian row by its voice.
int GetNPCSoundType(ENTITYVEXAAINPC* npc);

// The global NPC sound tables (rows 0 to 4), filled by the NPCs.
extern KAV::ISndResource* gInjury[5][7];
extern KAV::ISndResource* gWounded[5][3];
extern KAV::ISndResource* gDie[5][3];
extern KAV::ISndResource* gNoComply[5][4];
extern KAV::ISndResource* gTranqSnore;
extern KAV::ISndResource* gHandcuffed;
extern NPCSoundList* gpLevelNPCSoundList[5];
