// Post-modifiers that bend a posed skeleton: a base that turns bones from a
// reference direction toward a smoothed look direction, the aim modifier for
// a list of weighted bones, and the death twitch of NPC bodies.
#pragma once

#include "Vorn/Renderable.h"

class BoneLookPostModifier : public Vorn::ModelPostModifier {
public:
    void Update(float dt) override;
    // Turns one bone (parent-relative matrix) by the current look; true when
    // it changed it.
    bool ApplyToBone(MathLib::Matrix& local, MathLib::Matrix& parentModel, float boneWeight);

    bool enabled = false;
    MathLib::Vec3f baseDirection{0, 0, 1};
    MathLib::Vec3f targetDirection{0, 0, 1};
    MathLib::Vec3f currentDirection{0, 0, 1};
    float keepUpSpeed = 0.9f;
    float blendSpeed = 1.0f;
    float weight = 0.0f;
};

class TargetModifier : public BoneLookPostModifier {
public:
    TargetModifier(int count, int* boneIndices, float* weights);
    ~TargetModifier() override;
    TargetModifier(const TargetModifier&) = delete;
    TargetModifier& operator=(const TargetModifier&) = delete;
    int Apply(MathLib::Matrix* local, MathLib::Matrix* model, Vorn::IAnimatable* animatable) override;

    int boneCount;
    int* bones;
    float* boneWeights;
};

class NPCBoneModifier : public BoneLookPostModifier {
public:
    NPCBoneModifier();
    bool StartDeathTwitch();
    int Apply(MathLib::Matrix* local, MathLib::Matrix* model, Vorn::IAnimatable* animatable) override;

    int ownerId = -1;
    int twitchState = 0; // 0 idle, 1 twitching
    float twitchEndTime = 0.0f;
};
