// Fuzzes the skeleton template and animation file readers: the input is
// read as a ".skt" and as a ".kfa"; whatever loads is sampled once.
#include <cstdint>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tools/lib/ZuldWriter.h"

// Offers the same bytes as a template and as an extra animation added to it. If the template has
// bones, a skeleton is built on it and each animation found by name is run through one cycle: add
// a controller, update, apply, read the matrices, remove.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rigtest::MemoryArchive files;
    files.Add("f.skt", tools::Bytes(data, data + size));
    files.Add("f.kfa", tools::Bytes(data, data + size));
    ZULD::SkeletonTemplate t("f.skt");
    auto* extra = new ZULD::SingleAnimation(ZULD::HashedString("extra", ZULD::HashedString::kOwned), "f.kfa");
    t.AddAnimation(extra);
    // Also guards the casts below, where a negative count would become an enormous vector size.
    if (t.boneCount > 0) {
        ZULD::GeometryInfo g(t.boneCount);
        std::vector<MathLib::Matrix> bind(static_cast<size_t>(t.boneCount), MathLib::Matrix::_identity);
        ZULD::Skeleton sk(t, g, bind.data());
        std::vector<MathLib::Matrix> out(static_cast<size_t>(t.boneCount));
        for (const char* name : {"Walk", "Wave", "WalkWave", "extra"})
            if (const ZULD::Animation* a = t.GetAnimation(name)) {
                ZULD::SimpleAnimationController c;
                c.Initialise(a, 0);
                c.loopCount = -1;
                sk.AddAnimationController(&c);
                sk.UpdateAnimations(0.37f);
                sk.ApplyAnimations();
                sk.GetBoneMatrices(out.data());
                // The controller is local to this turn of the loop and the skeleton was given its
                // address, so it must be removed before it goes out of scope.
                sk.RemoveAllAnimations();
            }
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::WriteSkeleton(tools::WalkerRig::Skeleton()));
    seeds.push_back(tools::WriteAnimation(tools::WalkerRig::Turn()));
    // The third of the rig's animations, so the rig must keep at least three.
    seeds.push_back(tools::WriteAnimation(tools::WalkerRig::Skeleton().animations[2].second));
}
