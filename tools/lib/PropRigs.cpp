#include "tools/lib/PropRigs.h"

#include <cmath>
#include <string>

#include "tools/lib/FurnitureModels.h"

namespace tools {

std::vector<SkinnedBone> PropBones(const std::vector<PropBone>& bones) {
    std::vector<SkinnedBone> out;
    for (const PropBone& b : bones) {
        // The rest step in the skeleton's space (y and z exchanged).
        out.push_back({b.name, b.parent, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.x, b.z, b.y, 1}});
    }
    return out;
}

ZAnimation PropClip(const std::vector<SkinnedBone>& bones, float seconds, const std::vector<float>& times,
                    const std::vector<PropTrack>& tracks) {
    ZAnimation a;
    a.timeStep = 1.0f / seconds;
    a.blendIn = 0.05f;
    for (const PropTrack& t : tracks) a.boneList.push_back(t.bone);
    for (std::size_t k = 0; k < times.size(); ++k) {
        a.keyTimes.push_back(times[k]);
        a.orient.emplace_back();
        a.pos.emplace_back();
        for (const PropTrack& t : tracks) {
            const PropPose& p = t.poses[k];
            // In the skeleton's space, a mirror of the model's, the turn goes
            // the other way about the exchanged axis.
            a.orient.back().push_back(RotationKey(t.ax, t.az, t.ay, -p.degrees * 3.14159265f / 180.0f));
            // A key's position is scaled by the length of the bone's rest
            // step (its point with the fourth lane's 1) and added to it.
            const float* r = bones[std::size_t(t.bone)].local.data() + 12;
            const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + 1.0f);
            a.pos.back().push_back({p.dx / len, p.dz / len, p.dy / len});
        }
    }
    return a;
}

ZSkeleton PropSkeleton(const char* title, const std::vector<SkinnedBone>& bones) {
    ZSkeleton s;
    s.title = title;
    for (const SkinnedBone& b : bones) s.boneNames.push_back(b.name);
    s.usage.assign(bones.size(), 1);
    return s;
}

SkinnedModelContent PropModel(const std::string& skeleton, const std::vector<SkinnedBone>& bones, std::uint32_t colour,
                              const std::vector<std::pair<int, std::vector<MeshVertex>>>& parts) {
    SkinnedModelContent c;
    c.skeleton = skeleton;
    c.bones = bones;
    c.colour = colour;
    for (const auto& [bone, mesh] : parts) AddSkinned(c, mesh, bone);
    return c;
}

std::vector<MeshVertex> PropBoxMesh(float x, float y, float z, float hx, float hy, float hz) {
    std::vector<MeshVertex> mesh = BoxMesh(hx, hy, hz, 0x80808080u);
    for (MeshVertex& v : mesh) {
        v.x += x;
        v.y += y;
        v.z += z;
    }
    return mesh;
}

namespace {

// ---- the furniture's props ----

// The alarm speaker: the housing hangs from its top edge against the wall,
// the grille over its face.
std::vector<SkinnedBone> SpeakerBones() {
    return PropBones({{"root", -1, 0, 0, 0}, {"housing", 0, 0, 20, -8}, {"grille", 1, 0, 0, 17}});
}

// The extinguisher turns over its front foot.
std::vector<SkinnedBone> ExtinguisherBones() {
    return PropBones({{"root", -1, 0, 0, 0}, {"body", 0, 0, 0, 10}});
}

// The picture hangs on its hook at its top edge's middle.
std::vector<SkinnedBone> PictureBones() {
    return PropBones({{"root", -1, 0, 0, 0}, {"frame", 0, 0, 40, 0}});
}

ZSkeleton SpeakerSkeleton() {
    const std::vector<SkinnedBone> bones = SpeakerBones();
    ZSkeleton s = PropSkeleton("AlarmSpeaker", bones);
    // Breaking: the housing tears from its lower mount and swings out on
    // its top edge, settling askew; the grille comes away and drops.
    ZAnimation clip = PropClip(bones, 0.7f, {0, 0.2f, 0.4f, 0.6f, 1},
                               {{1, -1, 0, 0, {{0}, {45, 0, -4}, {25, 0, -4}, {35, 0, -4}, {30, 0, -4}}},
                                {2, -1, 0, 0, {{0}, {20, 0, -4, 2}, {60, 0, -20, 6}, {85, 0, -36, 8}, {90, 0, -40, 8}}}});
    // The break is heard as the housing tears away.
    clip.triggers.push_back({"Break", "Sound", 0.0f, 0, {{"Sound", kFurnitureSpeakerBreakSound, 0, 0}}});
    s.animations.emplace_back("break", clip);
    return s;
}

ZSkeleton ExtinguisherSkeleton() {
    const std::vector<SkinnedBone> bones = ExtinguisherBones();
    ZSkeleton s = PropSkeleton("FireExtinguisher", bones);
    // Falling: it tips slowly, falls flat on its face, bounces once and
    // lies there.
    s.animations.emplace_back("fall", PropClip(bones, 0.9f, {0, 0.3f, 0.55f, 0.7f, 0.85f, 1},
                                               {{1, 1, 0, 0, {{0}, {15}, {90}, {78}, {90}, {90}}}}));
    return s;
}

// The picture's destroyed pose: slipped down its hook and hanging askew.
constexpr PropPose kPictureAskew{18, 0, -6, 0};

ZSkeleton PictureSkeleton() {
    const std::vector<SkinnedBone> bones = PictureBones();
    ZSkeleton s = PropSkeleton("Picture", bones);
    auto frame = [](std::vector<PropPose> poses) { return std::vector<PropTrack>{{1, 0, 0, 1, std::move(poses)}}; };
    // Idle: it hangs still.
    s.animations.emplace_back("generic_destructable-idle", PropClip(bones, 2.0f, {0, 1}, frame({{}, {}})));
    // A round's knock: it rattles on its hook and comes to rest.
    s.animations.emplace_back("generic_destructable-jiggle-00",
                              PropClip(bones, 0.25f, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1},
                                       frame({{}, {4}, {-3}, {2}, {-1}, {}})));
    // Destroyed: it slips on its hook and swings, each way its own (a
    // first swing of its own size and side), to the askew pose.
    const float kicks[8] = {40, -12, 32, 0, 48, -20, 26, 56};
    for (int i = 0; i < 8; ++i) {
        const float k = kicks[i], over = k - kPictureAskew.degrees;
        const float dy = kPictureAskew.dy;
        s.animations.emplace_back("generic_destructable-destroying-0" + std::to_string(i),
                                  PropClip(bones, 1.2f, {0, 0.15f, 0.4f, 0.65f, 1},
                                           frame({{}, {k, 0, dy}, {kPictureAskew.degrees - 0.5f * over, 0, dy},
                                                  {kPictureAskew.degrees + 0.2f * over, 0, dy}, kPictureAskew})));
    }
    s.animations.emplace_back("generic_destructable-destroyed",
                              PropClip(bones, 1.0f, {0, 1}, frame({kPictureAskew, kPictureAskew})));
    return s;
}

} // namespace

std::vector<std::pair<std::string, ZSkeleton>> FurnitureSkeletons() {
    return {{kFurnitureSpeakerSkeleton, SpeakerSkeleton()},
            {kFurnitureExtinguisherSkeleton, ExtinguisherSkeleton()},
            {kFurniturePictureSkeleton, PictureSkeleton()}};
}

void FurnitureSkeletonEntries(std::vector<WadEntry>& out) {
    for (const auto& [name, skeleton] : FurnitureSkeletons()) out.push_back({name, WriteSkeleton(skeleton), false});
}

void AddFurniturePropRigs(QibWriter& w) {
    // The picture's looks, whole to destroyed: its painted board darker
    // with each, the destroyed one scorched and dull but still the
    // picture's own brown, never a black board.
    std::vector<std::uint32_t> looks;
    int i = 0;
    for (std::uint32_t colour : {0x8060A0E0u, 0x805080C0u, 0x804060A0u, kFurniturePictureDestroyedColour})
        looks.push_back(AddSkinnedModel(
            w, std::string(kFurniturePictureModel) + "#" + std::to_string(i++),
            PropModel(kFurniturePictureSkeleton, PictureBones(), colour, {{1, PropBoxMesh(0, 0, 0, 60, 40, 2)}})));
    w.AddMultiModel(kFurniturePictureModel, looks);
    // The speaker: its housing and the grille over its face.
    AddSkinnedModel(w, "ANIMSKINS\\SCENEITEMS\\PROPS_INTERIOR\\SPEAKER.AMF",
                    PropModel(kFurnitureSpeakerSkeleton, SpeakerBones(), 0x80303030u,
                              {{1, PropBoxMesh(0, 0, 0, 20, 20, 8)}, {2, PropBoxMesh(0, 0, 9, 18, 18, 1)}}));
    // The extinguisher: its red body, the valve on top and the hose down
    // its front.
    AddSkinnedModel(w, "AnimSkins\\SceneItems\\fire-extinguisher.amf",
                    PropModel(kFurnitureExtinguisherSkeleton, ExtinguisherBones(), 0x802020E0u,
                              {{1, PropBoxMesh(0, 35, 0, 10, 35, 10)},
                               {1, PropBoxMesh(0, 74, 0, 5, 4, 5)},
                               {1, PropBoxMesh(0, 60, 11, 2, 12, 1)}}));
}

} // namespace tools
