// Ambient sound regions: boxes bound to looping waves or reverb settings,
// heard at full volume inside and fading with distance outside.
#pragma once

#include <utility>
#include <vector>

#include "world/WorldManagers.h"

class AmbientSoundManager : public IAmbientSoundManager {
public:
    static constexpr float kFadeMargin = 450.0f;
    static constexpr float kFadeSlope = 0.0025f;
    static constexpr unsigned short kEmitterPriority = 90;

    struct RegionInfo {
        int sourceId; // the source entity's id (-1: none), looked up each frame
        MathLib::BBox3 box;
        KAV::ISndResource* sound;
        bool inside;
    };
    struct VoiceInfo {
        KAV::ISndVoice* voice = nullptr;
        float volume = 0.0f;
    };

    explicit AmbientSoundManager(BrondelsWorld* w) : world(w) {}
    ~AmbientSoundManager() override;
    void BindSoundToRegion(Sound_BBoxSource* source, KAV::ISndResource* sound, const MathLib::BBox3& box) override;
    void Run(float dt) override;
    void Reset() override;
    void DebugRenderRegions() override;
    bool TestOcclusion(const MathLib::BBox3& box, const WorldCamera& camera) override;

    const std::vector<RegionInfo>& Regions() const { return regions; }
    // The voice entries in the order they were made.
    const std::vector<std::pair<KAV::ISndResource*, VoiceInfo>>& Voices() const { return voices; }
    KAV::ISndEmitter* GetEmitter() const { return emitter; }

private:
    VoiceInfo* GetOrCreateVoice(KAV::ISndResource* sound);

    std::vector<RegionInfo> regions;
    std::vector<std::pair<KAV::ISndResource*, VoiceInfo>> voices;
    KAV::ISndEmitter* emitter = nullptr;
    BrondelsWorld* world;
};
