// The demo package's walker playing its turn with its blob shadow on the
// started back end: the turn loads from its own file and plays, and the
// shadow is the 130 x 130 square of the package's blob texture under the
// instance, issued each time the instance is placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Components/Zuld/Zuld.h"
#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"
#include "tests/Vorn/PackageModels.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

class TurnScene : public ::testing::Test {
protected:
    void SetUp() override {
        savedVorn = Vorn::theVorn;
        Vorn::InitialiseVorn(Vorn::VornInitBlock()); // its reset empties the back end: first
        ASSERT_TRUE(packagetest::StartDemoBackEnd());
        files = std::make_unique<rigtest::MemoryArchive>();
        rigtest::AddWalker(*files);
        triangles = dynamic_cast<Vorn::TriangleRenderer*>(Vorn::theVornInternal.GetTriangleRenderer());
        ASSERT_NE(nullptr, triangles);
        // The engine's renderer outlives start-ups with the pool of the
        // first; the test lends it a pool of its own and shows it to the
        // frame.
        std::swap(savedPool, triangles->info);
        triangles->info.capacity = 16;
        triangles->info.triangles.resize(16);
        triangles->Reset();
        Vorn::QIBTriRendSetInfo(&triangles->info);
    }
    void TearDown() override {
        walker.reset();
        files.reset();
        if (triangles) std::swap(savedPool, triangles->info);
        Vorn::QIBTriRendSetInfo(savedRegistered);
        testing::internal::CaptureStdout();
        Vorn::QIBUnloadQIBWad(0xF00);
        testing::internal::GetCapturedStdout();
        Vorn::FinaliseVorn();
        Vorn::theVorn = savedVorn;
    }

    Vorn::IVorn* savedVorn = nullptr;
    std::unique_ptr<rigtest::MemoryArchive> files;
    Vorn::TriangleRenderer* triangles = nullptr;
    Vorn::QIBTriInfo savedPool;
    Vorn::QIBTriInfo* savedRegistered = Vorn::QIBTriRendGetInfo();
    std::unique_ptr<Vorn::ModelInstance> walker;
};

TEST_F(TurnScene, WalkerPlaysItsTurnOverThePackagesBlobShadow) {
    ASSERT_NE(nullptr, triangles);
    void* found = Vorn::QIBFindSingleModel("Walker.amf", 0xF00);
    ASSERT_NE(nullptr, found);
    model* record = model::At(platform::hw::BusAddress(found));
    Matrix at = Matrix::_identity;
    walker = std::make_unique<Vorn::ModelInstance>(Vorn::ModelDesc{}, at, "Walker01", record);
    ZULD::Skeleton* skeleton = walker->GetSkeleton();
    ASSERT_NE(nullptr, skeleton);
    ZULD::SkeletonTemplate* rig = skeleton->GetTemplate();
    ASSERT_TRUE(rig->AddAnimation(new ZULD::SingleAnimation(ZULD::HashedString("Turn", ZULD::HashedString::kOwned),
                                                            "Turn.kfa")));
    const ZULD::Animation* turn = skeleton->GetAnimation("Turn");
    ASSERT_NE(nullptr, turn);
    ZULD::SimpleAnimationController* play = ZULD::gSACPool.Get();
    play->Initialise(turn, turn->GetDefaultPriority());
    skeleton->AddAnimationController(play);
    EXPECT_TRUE(play->IsAnimPlaying(turn));

    // The shadow: a 130 x 130 square 5 above the instance's origin, two world
    // triangles with the package's blob texture, drawn each time the
    // instance is placed.
    walker->UseBlobShadow(true);
    const unsigned blob = Vorn::QIBFindTextureHandle(tools::kBlobShadowTexture, 0xF00);
    ASSERT_GE(blob, kQibFirstHandle);
    const float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 2; ++frame) {
        skeleton->UpdateAnimations(dt);
        walker->ApplyAnimations(dt);
        at.row[3] = Vec4f{100.0f + 10.0f * float(frame), 0, 50, 1};
        walker->SetMatrix(at);
        const Vorn::QIBTriInfo& pool = triangles->info;
        ASSERT_EQ(2, pool.worldCount) << frame;
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(blob, pool.triangles[std::size_t(t)].material) << frame;
            for (const Vorn::TriangleVertex& v : pool.triangles[std::size_t(t)].v) {
                const float p[3] = {v.position.x, v.position.y, v.position.z};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
            }
        }
        EXPECT_FLOAT_EQ(130.0f, hi[0] - lo[0]) << frame;
        EXPECT_FLOAT_EQ(130.0f, hi[2] - lo[2]) << frame;
        EXPECT_FLOAT_EQ(at.row[3].x, (hi[0] + lo[0]) / 2) << frame;
        EXPECT_FLOAT_EQ(5.0f, lo[1]) << frame;
        EXPECT_FLOAT_EQ(5.0f, hi[1]) << frame;
        triangles->Reset();
    }
}

} // namespace
