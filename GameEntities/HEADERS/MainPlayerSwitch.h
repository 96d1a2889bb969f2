// The character switch: a level entity that, once the squad leader is ready,
// puts the player in another squad member's place for a scripted stretch:
// it saves the leader's place, view, weapons, grenades and health, moves the
// player to its own spot as the character type it names, runs its entry
// script, waits until its linked entities are dead or gone and its exit
// level flags are set, then puts everything back, runs its exit script and
// removes itself half a second later. Optional fades frame both changes.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "world/FadeManager.h"

class ENTITYVEXAMainPlayer;

class MainPlayerSwitch : public ENTITYsentient {
public:
    ~MainPlayerSwitch() override;
    void FromMap(PersistData* record, int mapIndex) override;
    void FromSpawn(int parentId, SpawnData* block) override;
    using ENTITYsentient::FromSpawn;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    bool IsPlayerValid();
    // Each of these returns false when the framework forced a state during
    // a wait (kept in forced) or the player went away.
    bool OptionalFade(unsigned int doFade, IFadeManager::Direction direction);
    bool EnterSwitch();
    bool ExitSwitch();
    bool CanExit();
    bool CheckLinkedEntitiesDone();
    bool IsExitFlagsSet();
    // The player found by IsPlayerValid, looked up by its id; null once gone.
    ENTITYVEXAMainPlayer* GetPlayer() const;

    // The map record's values, in file order.
    int SwitchToType = 0;
    int LinkedEntityCount = 0;
    effect EnterEvent{0, -1};
    effect ExitEvent{0, -1};
    int ExitFlagCount = 0;
    int FadeOnEnterOut = 0, FadeOnEnterIn = 0, FadeOnExitOut = 0, FadeOnExitIn = 0;
    float FadeTime = 0.0f;
    std::vector<int> LinkedEntities;
    std::vector<int> ExitFlags;
    // What the switch keeps.
    int PlayerID = -1;
    MathLib::Vec3f SavedLookPoint{0.0f, 0.0f, 0.0f};
    MathLib::Matrix SavedMatrix = MathLib::Matrix::_identity;
    MathLib::Vec3f SavedPosition{0.0f, 0.0f, 0.0f};
    int SavedWeaponTypes[2] = {0, 0};
    int SavedWeaponSlot = 0;
    float SavedHealth = 0.0f;
    int SavedGrenadeCount = 0;
    int SavedAmmo = 0;
    // The fade's done flag while a fade runs (withdrawn when the switch goes).
    bool FadeDone = true;
    bool Fading = false;

    static constexpr int kBytesPerRecord = 4 * 10 + 8 * 2; // the class level after its header

private:
    int Init();
    int MainLoop();
    int Finish();
    // One frame's yield; false when a state was forced.
    bool Yield();
    bool WaitWhileScriptRuns();
    int forced = -1;
    bool removed = false;
};

// Reads a data block of n int32 (little-endian) into list: only what the
// block holds, nothing for n <= 0 or a missing block.
void ReadSwitchList(PersistData* record, int n, std::vector<int>& list, int mapIndex, const char* what);

extern EntityFactoryOf<MainPlayerSwitch> MainPlayerSwitchFactoryBase;
