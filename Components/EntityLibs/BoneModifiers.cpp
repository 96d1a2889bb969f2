/*
 * Keeps a look direction and a blend weight that Update advances and ApplyToBone turns into a
 * rotation of one parent-relative matrix. TargetModifier::Apply runs that rotation over its bone
 * list, taking the parent frames from the model matrices. NPCBoneModifier::Apply leaves the look
 * unused: StartDeathTwitch sets an end time on the world clock, and Apply shakes six named bones'
 * neighbourhood until that time passes.
 */
#include "Components/EntityLibs/BoneModifiers.h"

#include <algorithm>
#include <cmath>

#include "Components/EntityLibs/ModelInstance.h"
#include "world/World.h"

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {
float Dot(const Vec3f& a, const Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float WorldTime() {
    return theWorld ? theWorld->gameTime : 0.0f;
}
} // namespace

void BoneLookPostModifier::Update(float dt) {
    if (enabled) {
        weight = blendSpeed > 0.0f ? std::min(1.0f, weight + dt / blendSpeed) : 1.0f;
        // k is the share of the old direction left after dt. With keepUpSpeed 0.9, one step of 1
        // leaves 0.1, and two steps of 0.5 leave 0.316 * 0.316, also 0.1, so smoothing does not
        // depend on the frame rate.
        float k = std::pow(1.0f - keepUpSpeed, dt);
        currentDirection = currentDirection * k + targetDirection * (1.0f - k);
    } else if (blendSpeed > 0.0f) {
        weight = std::max(0.0f, weight - dt * blendSpeed);
    } else {
        weight = 0.0f;
    }
}

bool BoneLookPostModifier::ApplyToBone(Matrix& local, Matrix& parentModel, float boneWeight) {
    if (!(weight > 0.0f)) return false;
    float sq = Dot(currentDirection, currentDirection);
    if (!(sq > 0.0f)) return false; // no direction to look in
    // Blending two directions shortens the result, so it is brought back to unit length before the
    // angle is taken.
    Vec3f c = currentDirection * (1.0f / std::sqrt(sq));
    // Rounding can push the dot product just past 1, where acos would give NaN. baseDirection has
    // to be of unit length.
    float angle = std::acos(std::clamp(Dot(baseDirection, c), -1.0f, 1.0f));
    if (angle < 0.001f) return false;
    Vec3f axis = Cross(baseDirection, c);
    if (Dot(axis, axis) < 1e-12f) {
        // Looking straight back: any axis across the base direction serves.
        axis = Cross(baseDirection, Vec3f{0, 1, 0});
        if (Dot(axis, axis) < 1e-12f) axis = Cross(baseDirection, Vec3f{1, 0, 0});
    }
    Matrix inv = parentModel;
    inv.SelfInvert();
    // The axis was found in model space, but local is relative to the parent, so the parent's
    // inverse carries it over. A scaled parent changes its length, hence the second normalisation.
    axis = inv.TransformDirection(Vec4f{axis.x, axis.y, axis.z, 0}).Xyz();
    float len = std::sqrt(Dot(axis, axis));
    if (!(len > 0.0f)) return false;
    axis = axis * (1.0f / len);
    // Smooths the blend at both ends: weight 0 gives 0, 0.5 gives 0.5 and 1 gives about 1.
    float ease = 0.5f + 0.5f * MathLib::TableSin((weight - 0.5f) * 3.1415901f);
    // A quaternion takes half the turn: angle 1, boneWeight 0.5 and full ease give half 0.25, a
    // turn of 0.5 radians.
    float half = angle * boneWeight * ease * 0.5f;
    float s = MathLib::TableSin(half);
    MathLib::Quat q(axis.x * s, axis.y * s, axis.z * s, MathLib::TableCos(half));
    float k = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = MathLib::Quat(q.x * k, q.y * k, q.z * k, q.w * k);
    // Each axis row is turned by R (row vectors: r × R), so the bone turns
    // from the base direction toward the current one; the translation row
    // stays.
    Matrix R(q, Vec4f{0, 0, 0, 1});
    for (int i = 0; i < 3; ++i) local.row[i] = R.TransformDirection(local.row[i]);
    return true;
}

// Copies both lists, so the caller keeps its arrays. A negative count means no bones, and missing
// indices become -1, which Apply skips.
TargetModifier::TargetModifier(int count, int* boneIndices, float* weights)
    : boneCount(std::max(count, 0)), bones(new int[static_cast<size_t>(std::max(count, 0))]),
      boneWeights(new float[static_cast<size_t>(std::max(count, 0))]) {
    for (int i = 0; i < boneCount; ++i) {
        bones[i] = boneIndices ? boneIndices[i] : -1;
        boneWeights[i] = weights ? weights[i] : 0.0f;
    }
}

TargetModifier::~TargetModifier() {
    delete[] bones;
    delete[] boneWeights;
}

int TargetModifier::Apply(Matrix* local, Matrix* model, Vorn::IAnimatable* animatable) {
    if (!animatable) return 0;
    const int count = animatable->GetNumSubObjects();
    bool changed = false;
    for (int i = 0; i < boneCount; ++i) {
        int b = bones[i];
        if (b < 0 || b >= count) continue;
        int parent = animatable->GetBoneParentID(b);
        if (parent < 0 || parent >= count) continue; // a root bone has no parent frame to turn in
        changed |= ApplyToBone(local[b], model[parent], boneWeights[i]);
    }
    return changed ? 1 : 0;
}

NPCBoneModifier::NPCBoneModifier() {
    enabled = true;
    baseDirection = targetDirection = currentDirection = Vec3f{-1, 0, 0};
    keepUpSpeed = 1.0f;
    blendSpeed = 1.0f;
}

bool NPCBoneModifier::StartDeathTwitch() {
    twitchState = 1;
    twitchEndTime = WorldTime() + 0.05f;
    return true;
}

int NPCBoneModifier::Apply(Matrix* local, Matrix*, Vorn::IAnimatable*) {
    Entity* owner = EntityFromWorld(ownerId);
    if (!owner || twitchState == 0) return 0;
    enum { SPINE1, SPINE2, LTHIGH, RTHIGH, LUPPERARM, RUPPERARM, kBones };
    static const char* const kNames[kBones] = {"Bip01 Spine1",  "Bip01 Spine2",     "Bip01 L Thigh",
                                               "Bip01 R Thigh", "Bip01 L UpperArm", "Bip01 R UpperArm"};
    int bone[kBones];
    for (int i = 0; i < kBones; ++i) {
        bone[i] = owner->model ? owner->model->FindNamedBoneMatrix(kNames[i]) : -1;
        if (!owner->model || !owner->model->IsValidBone(bone[i])) {
            twitchState = 0; // a skeleton without these bones cannot twitch
            return 0;
        }
    }
    const float now = WorldTime();
    if (now < twitchEndTime) {
        // p runs from 0 to 1 over the 0.05 set in StartDeathTwitch, so the two constants must
        // match. With 0.02 left, p is 0.6 and the angle 0.032: the shake fades out.
        float p = (0.05f - (twitchEndTime - now)) * 20.0f;
        float a = (1.0f - p) * 0.08f;
        if (!(local[bone[SPINE1]].row[2].x > 0.0f)) a = -a;
        float s = MathLib::TableSin(a), c = MathLib::TableCos(a);
        const Matrix Z(Vec4f{c, s, 0, 0}, Vec4f{-s, c, 0, 0}, Vec4f{0, 0, 1, 0}, Vec4f{0, 0, 0, 1});
        for (int i : {SPINE2, LUPPERARM, RUPPERARM, LTHIGH, RTHIGH}) {
            Matrix& m = local[bone[i]];
            const Vec4f t = m.row[3];
            // With the translation taken out, the product turns the bone in place instead of
            // swinging it about the parent's origin.
            m.row[3] = Vec4f{0, 0, 0, 1};
            m = m * Z;
            m.row[3] = t;
        }
        return 1;
    }
    local[bone[SPINE1]].row[3].x = 11.297504f;
    local[bone[SPINE2]].row[3].x = 12.10444f;
    local[bone[LTHIGH]].row[3].z = 10.185288f;
    local[bone[RTHIGH]].row[3].z = -10.185288f;
    twitchState = 0;
    return 0;
}
