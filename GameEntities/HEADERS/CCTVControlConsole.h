// The security desk: dead until the tech patches it; then the leader uses it
// to watch the level through its surveillance cameras, one after another,
// each for its show time, steering the ones that allow it, until he presses
// operate again. It also ties its cameras to their junction box.
#pragma once

#include <memory>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

namespace KAV {
class ISndResource;
}
class CctvHud;
class CCTVCamera;

class CCTVControlConsole : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\CCTV-console\\cctv-control-console.mtxt";
    static const char* const kSoundNames[4];

    CCTVControlConsole();
    ~CCTVControlConsole() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void ProcessMyMessages() override;
    void SemaphoreSelectionData(int requesterId) override;
    void OperateMethod(int operatorId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    // The camera of list entry i (its world id looked up and its class
    // checked), or null.
    CCTVCamera* CameraAt(int i) const;

    unsigned int NeedsPatching = 0;
    int CameraCount = 0;
    std::vector<int> CameraList; // map entity indices, in showing order
    int JunctionBoxCount = 0;
    std::vector<int> JunctionBoxList;
    effect PatchEvent{0, -1};
    effect ViewingEvent{0, -1};
    int CurrentCamera = 0;
    int Owner = -1;
    float NextSwitchTime = 0.0f;
    bool Patched = false;
    KAV::ISndResource* NoWorkSound = nullptr;
    KAV::ISndResource* SuccessSound = nullptr;
    KAV::ISndResource* Beep1 = nullptr;
    KAV::ISndResource* Beep2 = nullptr;
    CctvHud* Overlay = nullptr;
    int state = 0;          // the state last entered (tests)
    int patchEvents = 0;    // patch events started (tests, trace)
    int beeps = 0;          // beeps played (tests)

private:
    int Init();
    int Unpatched();
    int PatchedLoop();
    void LinkCameras();
    void LoseFocus();
};

extern EntityFactoryOf<CCTVControlConsole> CCTVControlConsoleFactoryBase;
