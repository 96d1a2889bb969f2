// The NPC kinds level designers place: each fixes the model, the NPC kind
// of the tuning tables, the gun, its world groups, the animation triggers
// that drive footstep and body-fall sounds, and how the gun, grenade, chalk
// outline and blood pool are spawned. The kind's strat starts the NPC once
// and then runs its body state machine every update.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "game/ai/Civilian.h"
#include "game/ai/EnemyGangs.h"

namespace KAV {
class ISndResource;
}

// What one kind fixes.
struct NPCKindInfo {
    const char* model;
    int npcKind;
    int weaponType; // 0: none
};

// The strat's states (-3 to -1 are the framework's script states).
enum NPCKindState : int {
    NPCKS_INIT = 0,
    NPCKS_RUN = 1,
    NPCKS_BODY_FALL = 2,
    NPCKS_LEFT_FOOTSTEP = 3,
    NPCKS_RIGHT_FOOTSTEP = 4,
    NPCKS_UNHIDE = 5,
};

namespace npckind {

// Spawns one child entity of the class after `self` through the shared
// spawn block: `write` fills the block after its placement. The strat's
// current thread is held for the spawn and released on every path, also
// when the spawn is refused. The new id, or -1.
int SpawnChild(Entity& self, BEHAVIOURMODEL& strat, const char* className, SpawnFlagTypes type, int size,
               void (*write)(SpawnData&, const void*), const void* context);
// The spawns the kinds share.
int SpawnGun(ENTITYVEXAEnemyNPC& npc, BEHAVIOURMODEL& strat);
int SpawnGrenade(ENTITYVEXAEnemyNPC& npc, BEHAVIOURMODEL& strat);
int SpawnFloorPolygon(ENTITYVEXAAINPC& npc, BEHAVIOURMODEL& strat);
// The strat functions the kinds share.
void LoadModelUnlessMapModel(ENTITYVEXAAINPC& npc, const char* model);
void MakeCollidable(ENTITYVEXAAINPC& npc);
void AddSoundTriggers(ENTITYVEXAAINPC& npc);
void JoinGroup(Entity& e, const char* group);
void PlayBodyFall(ENTITYVEXAAINPC& npc);
void PlayFootstep(ENTITYVEXAAINPC& npc, int foot);
void PlayMedicBodyFall(ENTITYVEXAAINPC& npc, KAV::ISndResource* const (&sounds)[2]);

} // namespace npckind

// An enemy kind over one of the gang classes.
template <class Gang, const NPCKindInfo& Info> class NPCEnemyKind : public Gang {
public:
    void FromSpawn(int parentId, SpawnData* block) override { Gang::FromSpawn(parentId, block); }
    int DrawGun() override {
        this->gunId = npckind::SpawnGun(*this, *this);
        return 1;
    }
    int LobGrenade() override {
        this->grenadeId = npckind::SpawnGrenade(*this, *this);
        return 1;
    }
    bool ChalkOutline() override {
        this->chalkOutlineEntity = npckind::SpawnFloorPolygon(*this, *this);
        return true;
    }
    bool BloodPool() override {
        this->bloodPoolEntity = npckind::SpawnFloorPolygon(*this, *this);
        return true;
    }

    int Init() {
        npckind::LoadModelUnlessMapModel(*this, Info.model);
        this->npcKind = Info.npcKind;
        this->weaponType = Info.weaponType;
        this->MyInit();
        npckind::MakeCollidable(*this);
        npckind::JoinGroup(*this, "WORLD_TARGETS");
        npckind::AddSoundTriggers(*this);
        return NPCKS_RUN;
    }
    int RunEntity() {
        this->NPCStateMachine();
        return NPCKS_RUN;
    }
    int DoBodyFall() {
        npckind::PlayBodyFall(*this);
        return NPCKS_BODY_FALL;
    }
    int DoLeftFootstep() {
        npckind::PlayFootstep(*this, 0);
        return NPCKS_LEFT_FOOTSTEP;
    }
    int DoRightFootstep() {
        npckind::PlayFootstep(*this, 1);
        return NPCKS_RIGHT_FOOTSTEP;
    }
    void Despatch(int state, bool isTrigger) override {
        static int (NPCEnemyKind::*const kStates[])() = {
            &NPCEnemyKind::FlagScriptScheduleManager, &NPCEnemyKind::RunScript,
            &NPCEnemyKind::FlagScriptExecutionManager, &NPCEnemyKind::Init,
            &NPCEnemyKind::RunEntity, &NPCEnemyKind::DoBodyFall,
            &NPCEnemyKind::DoLeftFootstep, &NPCEnemyKind::DoRightFootstep};
        this->DespatchStates(this, state, isTrigger, kStates, -3);
    }
};

// The civilian kinds: a standing civilian, or one that starts wounded.
template <const NPCKindInfo& Info, bool Wounded> class NPCCivilianKind : public ENTITYVEXACivilian {
public:
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYVEXACivilian::FromSpawn(parentId, block); }
    bool ChalkOutline() override {
        chalkOutlineEntity = npckind::SpawnFloorPolygon(*this, *this);
        return true;
    }
    bool BloodPool() override {
        bloodPoolEntity = npckind::SpawnFloorPolygon(*this, *this);
        return true;
    }
    int Init() {
        npckind::LoadModelUnlessMapModel(*this, Info.model);
        npckind::MakeCollidable(*this);
        npcKind = Info.npcKind;
        if (Wounded) {
            ChangeBodyState(12);
            MyInit();
            return NPCKS_RUN;
        }
        MyInit();
        flagsA |= 0x400000u;
        npckind::JoinGroup(*this, "WORLD_TARGETS");
        npckind::AddSoundTriggers(*this);
        return NPCKS_RUN;
    }
    int RunEntity() {
        NPCStateMachine();
        return NPCKS_RUN;
    }
    int DoBodyFall() {
        npckind::PlayBodyFall(*this);
        return NPCKS_BODY_FALL;
    }
    int DoLeftFootstep() {
        npckind::PlayFootstep(*this, 0);
        return NPCKS_LEFT_FOOTSTEP;
    }
    int DoRightFootstep() {
        npckind::PlayFootstep(*this, 1);
        return NPCKS_RIGHT_FOOTSTEP;
    }
    void Despatch(int state, bool isTrigger) override {
        if (Wounded) {
            static int (NPCCivilianKind::*const kWoundedStates[])() = {
                &NPCCivilianKind::FlagScriptScheduleManager, &NPCCivilianKind::RunScript,
                &NPCCivilianKind::FlagScriptExecutionManager, &NPCCivilianKind::Init, &NPCCivilianKind::RunEntity};
            DespatchStates(this, state, isTrigger, kWoundedStates, -3);
        } else {
            static int (NPCCivilianKind::*const kStates[])() = {
                &NPCCivilianKind::FlagScriptScheduleManager, &NPCCivilianKind::RunScript,
                &NPCCivilianKind::FlagScriptExecutionManager, &NPCCivilianKind::Init,
                &NPCCivilianKind::RunEntity, &NPCCivilianKind::DoBodyFall,
                &NPCCivilianKind::DoLeftFootstep, &NPCCivilianKind::DoRightFootstep};
            DespatchStates(this, state, isTrigger, kStates, -3);
        }
    }
};

// The paramedic kind.
template <const NPCKindInfo& Info> class NPCMedicKind : public ENTITYVEXAMedic {
public:
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYVEXAMedic::FromSpawn(parentId, block); }
    int Init() {
        npckind::LoadModelUnlessMapModel(*this, Info.model);
        npckind::MakeCollidable(*this);
        npcKind = Info.npcKind;
        MyInit();
        flagsA |= 0x400000u;
        npckind::JoinGroup(*this, "WORLD_TARGETS");
        npckind::AddSoundTriggers(*this);
        bodyFall[0] = Sound_Load("Sfx\\Strat-specific\\Enemy\\bodyfall01.wav");
        bodyFall[1] = Sound_Load("Sfx\\Strat-specific\\Enemy\\bodyfall02.wav");
        bodyImpactSound = Sound_Load("Sfx\\Strat-specific\\Enemy\\butt-impact.wav");
        return NPCKS_RUN;
    }
    int RunEntity() {
        NPCStateMachine();
        return NPCKS_RUN;
    }
    int DoBodyFall() {
        npckind::PlayMedicBodyFall(*this, bodyFall);
        return NPCKS_BODY_FALL;
    }
    int DoLeftFootstep() {
        npckind::PlayFootstep(*this, 0);
        return NPCKS_LEFT_FOOTSTEP;
    }
    int DoRightFootstep() {
        npckind::PlayFootstep(*this, 1);
        return NPCKS_RIGHT_FOOTSTEP;
    }
    int UnHide() {
        flagsA &= ~0x100u;
        EndCurrentTrigger();
        return NPCKS_RUN;
    }
    void Despatch(int state, bool isTrigger) override {
        static int (NPCMedicKind::*const kStates[])() = {
            &NPCMedicKind::FlagScriptScheduleManager, &NPCMedicKind::RunScript,
            &NPCMedicKind::FlagScriptExecutionManager, &NPCMedicKind::Init,
            &NPCMedicKind::RunEntity, &NPCMedicKind::DoBodyFall,
            &NPCMedicKind::DoLeftFootstep, &NPCMedicKind::DoRightFootstep,
            &NPCMedicKind::UnHide};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }

    KAV::ISndResource* bodyFall[2] = {nullptr, nullptr};
};
