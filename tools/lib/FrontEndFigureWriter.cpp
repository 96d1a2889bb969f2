// The front end's standing figures on the humanoid rig.
#include "tools/lib/FrontEndFigureWriter.h"

#include <cmath>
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

// Turns a figure about its upright axis (the rig's z) by `radians`, its
// normals with it.
void TurnFigure(SkinnedModelContent& c, float radians) {
    const float cs = std::cos(radians), sn = std::sin(radians);
    for (SkinnedVertex& sv : c.triangles) {
        MeshVertex& v = sv.v;
        const float x = v.x, y = v.y, nx = v.nx, ny = v.ny;
        v.x = cs * x - sn * y;
        v.y = sn * x + cs * y;
        v.nx = cs * nx - sn * ny;
        v.ny = sn * nx + cs * ny;
    }
}

} // namespace

HumanoidRig::Look ExtrasSquadLook(int member) {
    auto rgb = [](unsigned r, unsigned g, unsigned b) { return 0x80000000u | b << 16 | g << 8 | r; };
    HumanoidRig::Look look = HumanoidRig::LookOf(HumanoidRig::Wearer::Leader);
    // Each in the colour the viewer tells them apart by: the leader blue,
    // the sniper red, the technical specialist green; trousers a shade
    // darker, gloves, boots and belt dark grey.
    const unsigned tops[3][3] = {{96, 128, 176}, {176, 96, 96}, {96, 160, 96}};
    const unsigned* t = tops[member >= 0 && member < 3 ? member : 0];
    look.top = look.sleeves = rgb(t[0], t[1], t[2]);
    look.legs = rgb(t[0] * 2 / 3, t[1] * 2 / 3, t[2] * 2 / 3);
    look.gear = look.hands = rgb(48, 48, 52);
    return look;
}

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
    static const char* const kShaders[3] = {"FrontEnd\\squad_leader.shader", "FrontEnd\\squad_sniper.shader",
                                            "FrontEnd\\squad_tech.shader"};
    for (int k = 0; k < 3; ++k) {
        const HumanoidRig::Look look = ExtrasSquadLook(k);
        SkinnedModelContent c = HumanoidRig::PackageModel(look);
        c.skeleton = kFrontEndFigureSkeleton;
        TurnFigure(c, kExtrasSquadTurn);
        c.texture = w.AddTexture(kShaders[k], HumanoidRig::LookImage(look));
        // The front end lights its models by an ambient light alone: the
        // material at twice the levels' keeps the figure near its colours.
        c.colour = 0x80ffffffu;
        if (AddSkinnedModel(w, kExtrasSquadModels[k], c) == ~0u) {
            std::fprintf(stderr, "front-end figure %s: %s\n", kExtrasSquadModels[k], w.error.c_str());
            std::exit(1);
        }
    }
}

void AddCoopCharacterModels(QibWriter& w) {
    const std::uint32_t colours[4] = {0x80a060a0u, 0x80c0a050u, 0x804070c0u, 0x8060b0a0u};
    AddFigures(w, kCoopCharacterModels, colours, 4);
}

} // namespace tools
