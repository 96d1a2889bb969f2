// In-level cutscenes: placed entities that, on MSG_ACTIVATE, fade to black,
// start their cutscene stream on the world's cutscene manager, run a script
// event, fade in, play until the stream ends (or is skipped, or a
// placeholder's time runs out), fade out, restore what they changed, run a
// second event and remove themselves. OperatableCutscene hides the two team
// agents meanwhile; OperatableCutsceneOverlay makes the level's own entities
// the stream's actors and gives the agents the weapon pose the level asks.
#pragma once

#include <string>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace KAV {
class ISndResource;
class ISndEmitter;
} // namespace KAV
namespace ZULD {
struct AnimationTrigger;
class Skeleton;
} // namespace ZULD

class ENTITYVEXACutscene : public ENTITYsentient {
public:
    enum : int {
        PHASE_WAITING = 0,
        PHASE_FADING_OUT = 1,
        PHASE_STARTING = 2,
        PHASE_START_SCRIPT = 3,
        PHASE_PLAYING = 4,
        PHASE_ENDING = 5,
        PHASE_END_SCRIPT = 6,
        PHASE_FINISHED = 7,
    };
    static constexpr float kPlaceholderSeconds = 5.0f;
    static constexpr int kSkipControl = 24;

    ~ENTITYVEXACutscene() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    bool ENTITYLoadModel(const char* model, const char* instanceName) override;
    void Run() override;
    void ProcessMyMessages() override {}
    void Despatch(int state, bool isTrigger) override;

    // Appended virtuals, in their fixed order.
    virtual void SemaphoreSelectionData(int) {}
    virtual void PrepareForCutscene();
    virtual void BeginCutscene();
    virtual void EndCutscene();

    static bool EndCutsceneHandler(const ZULD::AnimationTrigger* trigger, ZULD::Skeleton* skeleton);
    static ENTITYVEXACutscene* GetCurrent() { return current; }
    bool IsValidCutscene() const { return !CutsceneName.empty(); }
    // Names the stream (a spawned cutscene has no map record to do so).
    void SetCutsceneName(const char* name) { CutsceneName = name ? name : ""; }

    KAV::ISndResource* CutsceneSound = nullptr;
    effect StartEvent{0, -1};
    effect EndEvent{0, -1};
    int SniperWeaponMode = 0;
    int TechWeaponMode = 0;
    bool FadeOutBefore = false;
    bool FadeInAfter = false;
    int CutscenePhase = PHASE_WAITING;
    bool FadeDone = false;
    float FadeOutTime = 0.0f;
    KAV::ISndEmitter* CutsceneEmitter = nullptr;
    std::string CutsceneName;

protected:
    // The two agents (sniper first), or null.
    static class BrondelAgent* FindAgent(int agent);

private:
    int Init();
    void SetPhase(int phase);
    void Fade(int direction, bool* done);
    void StopEmitter();
    static ENTITYVEXACutscene* current;
};

class OperatableCutscene : public ENTITYVEXACutscene {
public:
    void InitialiseEntityMembers() override;
    void BeginCutscene() override;
    void EndCutscene() override;
    void HideAgents();
    void ShowAgents();
    int HidAgent[2] = {};
};

class OperatableCutsceneOverlay : public ENTITYVEXACutscene {
public:
    struct FlagChange {
        int id;
        unsigned int bit;
    };
    struct ActorMatrix {
        int id;
        MathLib::Matrix* saved;
    };
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void BeginCutscene() override;
    void EndCutscene() override;
    void AssignAgentWeapons();
    void RevertAgentWeapons();

    std::vector<ActorMatrix> ActorMatrices;
    std::vector<FlagChange> ChangedFlags;
    std::vector<FlagChange> RemovedFlags;
    int SavedWeaponSlot[2] = {-1, -1};

private:
    void ClearActorMatrices();
};

extern EntityFactoryOf<OperatableCutscene> OperatableCutsceneFactoryBase;
extern EntityFactoryOf<OperatableCutsceneOverlay> OperatableCutsceneOverlayFactoryBase;
