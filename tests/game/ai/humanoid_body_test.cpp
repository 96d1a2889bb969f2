// The people's body mesh the humanoid rig writes: every vertex bound to a
// bone of the rig, a figure in human proportions standing on its feet, the
// parts in their look's colours (each vertex addressing its part's swatch),
// and one body record per look in a level package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "game/ai/NPC_Civilian.h"
#include "game/ai/NPC_DrugGang1.h"
#include "game/ai/NPC_StreetGang1.h"
#include "game/ai/NPC_Brondel1.h"
#include "game/ai/NPC_Medic.h"
#include "tools/lib/HumanoidRig.h"

namespace {

using tools::HumanoidRig;
using Wearer = HumanoidRig::Wearer;

TEST(HumanoidBody, EveryVertexIsBoundToABoneOfTheRig) {
    const tools::SkinnedModelContent c = HumanoidRig::PackageModel(HumanoidRig::LookOf(Wearer::Leader));
    ASSERT_EQ(HumanoidRig::BoneNames().size(), c.bones.size());
    ASSERT_FALSE(c.triangles.empty());
    EXPECT_EQ(0u, c.triangles.size() % 3);
    for (const tools::SkinnedVertex& v : c.triangles) {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k) {
            if (v.weights[std::size_t(k)] == 0.0f) continue;
            ASSERT_GE(v.bones[std::size_t(k)], 0);
            ASSERT_LT(v.bones[std::size_t(k)], int(c.bones.size()));
            sum += v.weights[std::size_t(k)];
        }
        EXPECT_FLOAT_EQ(1.0f, sum);
    }
}

// Standing on the floor (z up in the rig's model space), 180 tall to the
// crown and about 7.5 heads; the legs half the height, the shoulders about
// two heads across, the face forward (+y) with its eyes on it.
TEST(HumanoidBody, BindPoseHasHumanHeightAndProportions) {
    const HumanoidRig::Look look = HumanoidRig::LookOf(Wearer::Civilian);
    const tools::SkinnedModelContent c = HumanoidRig::PackageModel(look);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    float skinTop = -1e9f, skinBottomOfHead = 1e9f, eyeFront = -1e9f;
    float hipTop = -1e9f;
    // A vertex's swatch: the texel block its coordinates address.
    auto swatch = [](const tools::MeshVertex& v) {
        const int col = int(v.s * HumanoidRig::kLookImageSide) / 2, row = int(v.t * HumanoidRig::kLookImageSide) / 2;
        return row * 4 + col;
    };
    for (const tools::SkinnedVertex& sv : c.triangles) {
        const tools::MeshVertex& v = sv.v;
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        const int s = swatch(v);
        if (s == 5 && v.z > 155.0f) { // the head's skin, above the neck
            skinTop = std::max(skinTop, v.z);
            skinBottomOfHead = std::min(skinBottomOfHead, v.z);
        }
        if (s == 7) eyeFront = std::max(eyeFront, v.y);
        if (s == 2) hipTop = std::max(hipTop, v.z); // the top of the legs and pelvis
    }
    EXPECT_FLOAT_EQ(0.0f, lo[2]) << "the feet on the floor";
    EXPECT_NEAR(181.0f, hi[2], 2.0f) << "the crown";
    const float head = hi[2] - skinBottomOfHead;
    EXPECT_NEAR(7.5f, hi[2] / head, 0.4f) << "heads tall (head " << head << ")";
    EXPECT_NEAR(0.55f, hipTop / hi[2], 0.05f) << "the legs and pelvis";
    EXPECT_NEAR(2.0f, (2.0f * 21.0f) / head, 0.4f) << "shoulders";
    EXPECT_GT(hi[0] - lo[0], 50.0f) << "arms beside the body";
    EXPECT_LT(hi[0] - lo[0], 66.0f) << "the right hand a little out, at its bone";
    EXPECT_GT(eyeFront, 10.0f) << "the eyes on the face, in front";
    EXPECT_GT(skinTop, 175.0f);
}

// The drawn right hand stands where a standing clip holds the rig's right
// hand bone, which carries the point a held gun is gripped at: the gun is
// drawn in the hand, not beside the hip.
TEST(HumanoidBody, TheRightHandIsDrawnAtItsBone) {
    const tools::SkinnedModelContent c = HumanoidRig::PackageModel(HumanoidRig::LookOf(Wearer::DrugGang));
    // The bone on a standing body: the pelvis, the spine's steps, the hand's.
    float bone[3] = {0, 0, 0};
    for (int b : {1, 2, 3, 4, 5, 9}) {
        const tools::ZPos step = HumanoidRig::StandingStep(b);
        bone[0] += step.x, bone[1] += step.y, bone[2] += step.z;
    }
    float sum[3] = {0, 0, 0};
    int n = 0;
    for (const tools::SkinnedVertex& sv : c.triangles) {
        const tools::MeshVertex& v = sv.v;
        const int col = int(v.s * HumanoidRig::kLookImageSide) / 2, row = int(v.t * HumanoidRig::kLookImageSide) / 2;
        if (row * 4 + col != 4 || v.x <= 0.0f) continue; // the hands' swatch, the right side
        sum[0] += v.x, sum[1] += v.y, sum[2] += v.z;
        ++n;
    }
    ASSERT_GT(n, 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(bone[k], sum[k] / float(n), 1.0f) << "axis " << k;
}

// Each look's colours sit in its swatch texture where its vertices look.
TEST(HumanoidBody, PartsWearTheirLooksColours) {
    for (Wearer who : {Wearer::Leader, Wearer::Agent, Wearer::DrugGang, Wearer::StreetGang, Wearer::Guard,
                       Wearer::Civilian, Wearer::Medic, Wearer::Hostage}) {
        const HumanoidRig::Look look = HumanoidRig::LookOf(who);
        const tools::QibImage img = HumanoidRig::LookImage(look);
        ASSERT_EQ(HumanoidRig::kLookImageSide, img.width);
        const std::vector<std::uint32_t> colours = HumanoidRig::LookColours(look);
        for (const tools::SkinnedVertex& sv : HumanoidRig::PackageModel(look).triangles) {
            const unsigned x = unsigned(sv.v.s * float(img.width)), y = unsigned(sv.v.t * float(img.height));
            ASSERT_LT(x, img.width);
            ASSERT_LT(y, img.height);
            std::uint32_t texel = 0;
            for (int k = 0; k < 4; ++k) texel |= std::uint32_t(img.texels[(std::size_t(y) * img.width + x) * 4 + std::size_t(k)]) << (8 * k);
            // The vertex colour is the part's colour too, and the swatch under it holds it.
            const std::uint32_t rgb = std::uint32_t(sv.v.r) | std::uint32_t(sv.v.g) << 8 | std::uint32_t(sv.v.b) << 16;
            ASSERT_EQ(rgb, texel & 0xFFFFFFu);
        }
    }
    // The squad in dark blue (blue above red and green), the hostage orange.
    const std::uint32_t leader = HumanoidRig::LookOf(Wearer::Leader).top;
    EXPECT_GT((leader >> 16) & 0xFF, (leader & 0xFF) + 40);
    const std::uint32_t hostage = HumanoidRig::LookOf(Wearer::Hostage).top;
    EXPECT_GT(hostage & 0xFF, ((hostage >> 16) & 0xFF) + 100);
}

TEST(HumanoidBody, NPCKindsWearTheirKindsLook) {
    const struct {
        const char* model;
        Wearer who;
    } cases[] = {
        {kNPC_DrugGang1Info.model, Wearer::DrugGang}, {kNPC_StreetGang1Info.model, Wearer::StreetGang},
        {kNPC_Brondel1Info.model, Wearer::Guard},     {kNPC_CivilianInfo.model, Wearer::Civilian},
        {kNPC_MedicInfo.model, Wearer::Medic},
    };
    for (const auto& c : cases) EXPECT_EQ(int(c.who), int(HumanoidRig::WearerOfModel(c.model))) << c.model;
    // Every NPC body model name has a look, and the looks differ.
    std::set<std::uint32_t> tops;
    for (Wearer who : {Wearer::Leader, Wearer::Agent, Wearer::DrugGang, Wearer::StreetGang, Wearer::Guard,
                       Wearer::Civilian, Wearer::Medic, Wearer::Hostage})
        tops.insert(HumanoidRig::LookOf(who).top);
    EXPECT_EQ(8u, tops.size());
}

} // namespace
