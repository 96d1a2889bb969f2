// A breakable window placed by the level: its pane lives in the world's
// glass manager; the entity shatters it on a message, a script trigger or a
// nearby explosion, and sounds and reports it once broken.
#pragma once

#include <string>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Components/EntityLibs/SpawnData.h"

class IGlass;
namespace KAV {
class ISndResource;
}

// Told to non-player characters when a pane lying nearer horizontal breaks.
constexpr int EVT_GLASS_BROKE = 0x44000;

class GlassPane : public ENTITYsentient {
public:
    static constexpr const char* kDefaultShader = "Glass\\for-glass-strat\\default.shader";
    static constexpr const char* kShardShader = "Glass\\for-glass-strat\\shard.shader";
    static constexpr float kExplosionRange = 500.0f;

    GlassPane();
    ~GlassPane() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void RemoveMeFromWorld(bool fromOwnBehaviour) override;
    bool ENTITYLoadModel(const char* model, const char* instanceName) override;
    void Despatch(int state, bool isTrigger) override;

    // The sound number (1, 2 or 3) for a pane of that area.
    static int SoundNumberForArea(float area);
    float Area() const { return (Left + Right) * (Up + Down); }

    float Left = 0, Right = 0, Up = 0, Down = 0;
    float Unused = 0;
    float ShardFloor = 0;
    unsigned int UnusedFlag = 0;
    effect Link{0, -1};
    KAV::ISndResource* SmashSound = nullptr;
    KAV::ISndResource* DebrisSound = nullptr;
    int GlassBrokeRegistered = 0;
    IGlass* Glass = nullptr;
    std::string PaneShader; // a copy: the name handed in may not outlive the call

    int LinksFired = 0;
    int DebrisPlays = 0;
    int BrokeEvents = 0;

    int Init();
    int MainLoop();
    int CheckForBreakage();

private:
    void ReadValues(float (&v)[6], unsigned int flag, effect link);
    void FireLink();
    bool debrisRunning = false;
    float debrisLength = 0.0f, debrisElapsed = 0.0f;
    void FinishBreakage();
};

extern EntityFactoryOf<GlassPane> GlassPaneFactoryBase;
