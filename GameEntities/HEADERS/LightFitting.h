// The light fitting: a lamp model with lit, off and broken sub-models that
// drives one shared fitting light through its controller. It can be lit
// (steady or flickering in one of four patterns), off or broken; damage
// while lit breaks it, with sparks, a break sound and a flicker out.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "GameEntities/HEADERS/LightFlash.h"

namespace KAV {
class ISndResource;
}

// Registered when a fitting that was lit at level start goes out (no
// supplement); non-player characters hear it.
constexpr int EVT_LIGHT_OUT = 0x34000;

class LightFitting : public ENTITYsentient_basic {
public:
    static constexpr const char* kSparks = "lightfitting_sparks.particlesystem";

    LightFitting();
    ~LightFitting() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void DecrementHealth(float d, void const* info) override;
    void Despatch(int state, bool isTrigger) override;

    // The flicker brightness of a mode at time t (seconds, phase included)
    // for a period; 0 for modes outside 1 to 4.
    static float FlickerBrightness(int mode, double t, float period);
    // The fixed phase of a fitting of that map index: 0 to 4095 seconds.
    static int PhaseOffset(int mapIndex);

    int lightIdCount = 0;
    std::vector<int> lightIds; // map indexes; only the first is used
    float mapHealth = 0.0f;
    unsigned int initialState = 0;
    int flickerMode = 0;
    float flickerPeriod = 0.0f;
    float unused = 0.0f;
    KAV::ISndResource* breakSounds[3] = {nullptr, nullptr, nullptr};
    KAV::ISndResource* flickerSounds[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    Controller* controller = nullptr;
    int lightOutEvents = 0; // EVT_LIGHT_OUT posted (the traces report it)
    int sparks = 0;         // spark effects started at the break

    int Init();
    int DispatchOnDesiredState();
    int On();
    int Off();
    int Break();

private:
    void PostLightOut();
};

extern EntityFactoryOf<LightFitting> LightFittingFactoryBase;
