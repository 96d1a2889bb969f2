// The front end's standing figures on the humanoid rig.
#include "tools/lib/FrontEndFigureWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/HumanoidRig.h"
#include "tools/lib/QibWriterSkin.h"

namespace tools {

const char* const kExtrasSquadModels[3] = {
    "WEAPONS\\FrontEnd\\VEXALeader.amf",
    "WEAPONS\\FrontEnd\\VEXAAssasin.amf",
    "WEAPONS\\FrontEnd\\VEXATech.amf",
};
const char* const kCoopCharacterModels[4] = {
    "WEAPONS\\FrontEnd\\Mp_Vexa_F_2.AMF",
    "WEAPONS\\FrontEnd\\Mp_Vexa_M_3.AMF",
    "WEAPONS\\FrontEnd\\Mp_Vexa_M_4.AMF",
    "WEAPONS\\FrontEnd\\Mp_Vexa_M_5.AMF",
};

namespace {

// The figures, each in its own colour (the material's, as 0xAABBGGRR).
void AddFigures(QibWriter& w, const char* const* names, const std::uint32_t* colours, int count) {
    for (int k = 0; k < count; ++k) {
        SkinnedModelContent c = HumanoidRig::PackageModel();
        c.skeleton = kFrontEndFigureSkeleton;
        c.colour = colours[k];
        if (AddSkinnedModel(w, names[k], c) == ~0u) {
            std::fprintf(stderr, "front-end figure %s: %s\n", names[k], w.error.c_str());
            std::exit(1);
        }
    }
}

} // namespace

ZSkeleton FrontEndFigureSkeleton() {
    ZSkeleton s = HumanoidRig::Skeleton(1.0f);
    s.title = "front-end figure";
    s.animations.clear();
    const int n = static_cast<int>(s.boneNames.size());
    for (const char* clip : {"SA_StandIdle1_SD", "NPCA_StreetGIdle1_SHU"}) {
        ZAnimation a = ZAnimation::Rest(n, 2);
        for (auto& key : a.pos)
            for (std::size_t i = 0; i < key.size() && i < a.boneList.size(); ++i) {
                const int bone = a.boneList[i];
                if (bone <= 0 || bone == HumanoidRig::kMovementBone) continue;
                key[i] = HumanoidRig::ClipPositionFor(bone, HumanoidRig::StandingStep(bone));
            }
        s.animations.emplace_back(clip, a);
    }
    return s;
}

WadEntry FrontEndFigureSkeletonEntry() { return {kFrontEndFigureSkeleton, WriteSkeleton(FrontEndFigureSkeleton()), false}; }

void AddExtrasSquadModels(QibWriter& w) {
    const std::uint32_t colours[3] = {0x80b08060u, 0x806060b0u, 0x8060a060u};
    AddFigures(w, kExtrasSquadModels, colours, 3);
}

void AddCoopCharacterModels(QibWriter& w) {
    const std::uint32_t colours[4] = {0x80a060a0u, 0x80c0a050u, 0x804070c0u, 0x8060b0a0u};
    AddFigures(w, kCoopCharacterModels, colours, 4);
}

} // namespace tools
