// The osgAnimation side of the animation benchmarks: our clips' keys as
// osgAnimation channels, and a frame loop's nanoseconds a frame.
#pragma once

#include <chrono>
#include <string>

#include <osgAnimation/Animation>
#include <osgAnimation/Channel>

#include "Components/Zuld/Zuld.h"

namespace osgpeer {

inline osg::Quat ToOsg(const ZULD::AnimationOrientation& o) {
    const float k = 1.0f / 32767.0f;
    return osg::Quat(o.x * k, o.y * k, o.z * k, o.w * (1.0f / 1024.0f));
}

// The animation's keys as osgAnimation channels: per bone a quaternion
// channel and a translation channel (position × length + offset, as our
// bone matrices take them), keyed where the file keys the bone. The root
// keeps its rest matrix; the movement bone (if any) takes no offset.
inline osgAnimation::Animation* Decode(const ZULD::SingleAnimation& a, const std::string& name, const ZULD::GeometryInfo& g,
                                       int movementBone = -1) {
    auto* anim = new osgAnimation::Animation;
    anim->setName(name);
    const double seconds = 1.0 / a.GetTimeStep();
    for (int i = 0; i < a.numEntries; ++i) {
        const int v = a.boneList[static_cast<size_t>(i)];
        const int bone = v >= 0 ? v : ~v;
        if (bone == 0) continue; // the root stays the axis swap
        const std::string target = "bone" + std::to_string(bone);
        auto* q = new osgAnimation::QuatSphericalLinearChannel;
        q->setName("quaternion");
        q->setTargetName(target);
        auto* t = new osgAnimation::Vec3LinearChannel;
        t->setName("translate");
        t->setTargetName(target);
        int rank = 0;
        for (int j = 0; j < i; ++j) rank += a.boneList[static_cast<size_t>(j)] >= 0;
        const float len = g.length[static_cast<size_t>(bone)];
        const MathLib::Vec3f off = bone == movementBone ? MathLib::Vec3f{0, 0, 0} : g.offset[static_cast<size_t>(bone)];
        for (int k = 0; k < a.numKeys; ++k) {
            const double time = a.keyTimes[static_cast<size_t>(k)] * seconds;
            if (const ZULD::AnimationOrientation* o = a.Orientation(k, i))
                q->getOrCreateSampler()->getOrCreateKeyframeContainer()->push_back(
                    osgAnimation::QuatKeyframe(time, ToOsg(*o)));
            const ZULD::AnimationPosition& p =
                a.positions[static_cast<size_t>(a.positionStart[static_cast<size_t>(k)] + (k == 0 || v < 0 ? i : rank))];
            const ZULD::AnimationPosition& pk = v < 0 ? a.positions[static_cast<size_t>(a.positionStart[0] + i)] : p;
            t->getOrCreateSampler()->getOrCreateKeyframeContainer()->push_back(osgAnimation::Vec3Keyframe(
                time, osg::Vec3(pk.x * len + off.x, pk.y * len + off.y, pk.z * len + off.z)));
        }
        anim->addChannel(q);
        anim->addChannel(t);
    }
    anim->setDuration(seconds);
    anim->setPlayMode(osgAnimation::Animation::LOOP);
    return anim;
}

template <class F> double NanosPerFrame(F&& frame, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / frames;
}

} // namespace osgpeer
