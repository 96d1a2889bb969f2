// The demo package's walker playing its turn with its blob shadow on the
// started back end: the turn loads from its own file and plays; the shadow
// is the 130 x 130 square of the package's blob texture under the instance,
// issued each time the instance is placed; root motion taken a frame step at
// a time turns the walker a quarter in the turn's second; and frames drawn
// in room A show the body turning over its shadow: a soft, translucent
// darkening of the floor, the floor's tiles still showing through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gs.h"
#include "tests/Vorn/PackageModels.h"
#include "tests/Vorn/SceneProbe.h"
#include "tools/lib/QibWriterDemo.h"
#include "tests/common/DemoDisc.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

constexpr float kDt = 1.0f / 60.0f;

class TurnScene : public ::testing::Test {
protected:
    void SetUp() override {
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        savedVorn = Vorn::theVornEngine;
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
        // The map's light colours as a map load leaves them: room A's floor
        // is lit through them whatever earlier tests set.
        std::copy(std::begin(Vorn::qibLightColours), std::end(Vorn::qibLightColours), savedLightColours);
        Vorn::QIBResetMap();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        std::copy(std::begin(savedLightColours), std::end(savedLightColours), Vorn::qibLightColours);
        walker.reset();
        files.reset();
        if (triangles) std::swap(savedPool, triangles->info);
        Vorn::QIBTriRendSetInfo(savedRegistered);
        testing::internal::CaptureStdout();
        packagetest::UnloadDemoPackage();
        testing::internal::GetCapturedStdout();
        Vorn::FinaliseVorn();
        Vorn::theVornEngine = savedVorn;
    }

    // The package's walker placed at `at`, playing "Turn" from its own file.
    void PlaceWalkerPlayingTurn(const Matrix& at) {
        void* found = Vorn::QIBFindSingleModel("Walker.amf", 0xF00);
        ASSERT_NE(nullptr, found);
        model* record = model::At(platform::hw::BusAddress(found));
        walker = std::make_unique<Vorn::ModelInstance>(Vorn::ModelDesc{}, at, "Walker01", record);
        skeleton = walker->GetSkeleton();
        ASSERT_NE(nullptr, skeleton);
        ZULD::SkeletonTemplate* rig = skeleton->GetTemplate();
        ASSERT_TRUE(rig->AddAnimation(
            new ZULD::SingleAnimation(ZULD::HashedString("Turn", ZULD::HashedString::kOwned), "Turn.kfa")));
        turn = skeleton->GetAnimation("Turn");
        ASSERT_NE(nullptr, turn);
        play = ZULD::gSACPool.Get();
        play->Initialise(turn, turn->GetDefaultPriority());
        skeleton->AddAnimationController(play);
        ASSERT_TRUE(play->IsAnimPlaying(turn));
    }

    // One frame of root motion as the game applies it: the animation steps
    // by dt and is posed, and the placement is turned by the movement bone's
    // share of that step (the turn part of the movement matrix before the
    // placement's own rotation); then the instance is placed.
    void StepRootMotion(Matrix& placement, float dt) {
        skeleton->UpdateAnimations(dt);
        walker->ApplyAnimations(dt);
        Matrix m = walker->GetMovementMatrix(dt);
        m.row[3] = Vec4f{0, 0, 0, 1};
        Matrix r = placement;
        r.row[3] = Vec4f{0, 0, 0, 1};
        const Matrix turned = m * r;
        for (int i = 0; i < 3; ++i) placement.row[i] = turned.row[i];
        walker->SetMatrix(placement);
    }

    // One frame of the world on the started back end seen through `camera`
    // (camera to world): the picture cleared, the frame drawn and waited
    // for, the pool emptied as the engine's frame end does.
    void Frame(const Matrix& camera) {
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) platform::hw::gs::WritePixel(0, 0, 10, x, y, sceneprobe::kClear);
        Vorn::QIBBegin(1.0f, kDt);
        Vorn::VornProjectionData pd;
        Vorn::QIBRender(&camera, nullptr, &pd, true, 1 | 2 | 4 | 8, 1.0f);
        Vorn::QIBEnd();
        GameData->mRenderer->DrawReset();
        triangles->Reset();
    }
    std::uint32_t PixelAt(Vec3f p) const { return sceneprobe::PixelAt(*GameData->mRenderer, *GameData->mCamera, p); }

    Vorn::IVorn* savedVorn = nullptr;
    std::unique_ptr<rigtest::MemoryArchive> files;
    Vorn::TriangleRenderer* triangles = nullptr;
    Vorn::QIBTriInfo savedPool;
    MathLib::Vec4f savedLightColours[256];
    Vorn::QIBTriInfo* savedRegistered = Vorn::QIBTriRendGetInfo();
    std::unique_ptr<Vorn::ModelInstance> walker;
    ZULD::Skeleton* skeleton = nullptr;
    const ZULD::Animation* turn = nullptr;
    ZULD::SimpleAnimationController* play = nullptr;
};

constexpr float kDegrees = 180.0f / 3.14159265f;

// The placement's heading about y, in degrees.
float Heading(const Matrix& m) { return std::atan2(m.row[2].x, m.row[2].z) * kDegrees; }

TEST_F(TurnScene, WalkerPlaysItsTurnOverThePackagesBlobShadow) {
    ASSERT_NE(nullptr, triangles);
    Matrix at = Matrix::_identity;
    PlaceWalkerPlayingTurn(at);
    ASSERT_FALSE(HasFatalFailure());

    // The shadow: a 130 x 130 square 5 above the instance's origin, two world
    // triangles with the package's blob texture, drawn each time the
    // instance is placed.
    walker->UseBlobShadow(true);
    const unsigned blob = Vorn::QIBFindTextureHandle(tools::kBlobShadowTexture, 0xF00);
    ASSERT_GE(blob, kQibFirstHandle);
    for (int frame = 0; frame < 2; ++frame) {
        skeleton->UpdateAnimations(kDt);
        walker->ApplyAnimations(kDt);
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

// The movement bone's pose holds the turn per second: each frame the game
// takes its frame step's share, so sixty frames of 1/60 s turn the walker a
// quarter, a little at a time. (A whole pose a frame would be a quarter turn
// every frame: fifteen whole turns in sixty frames, back where it started.)
TEST_F(TurnScene, RootMotionTurnsTheWalkerAQuarterInTheTurnsSecond) {
    Matrix placement = Matrix::_identity;
    PlaceWalkerPlayingTurn(placement);
    ASSERT_FALSE(HasFatalFailure());
    float last = Heading(placement);
    for (int frame = 1; frame <= 60; ++frame) {
        StepRootMotion(placement, kDt);
        const float now = Heading(placement);
        EXPECT_NEAR(1.5f, std::fabs(now - last), 0.05f) << "frame " << frame;
        last = now;
        // The whole pose is the turn of a whole second.
        if (frame == 30) {
            EXPECT_NEAR(90.0f, std::fabs(Heading(walker->GetMovementMatrix(1.0f))), 0.5f);
        }
        triangles->Reset();
    }
    EXPECT_NEAR(90.0f, std::fabs(Heading(placement)), 0.5f);
    // The placement stays a rotation about y: upright, unscaled.
    EXPECT_NEAR(1.0f, placement.row[1].y, 1e-5f);
    EXPECT_NEAR(1.0f, std::hypot(placement.row[0].x, placement.row[0].z), 1e-5f);
    // The turn plays once: after its second the walker stands still.
    StepRootMotion(placement, kDt);
    triangles->Reset();
    EXPECT_NEAR(last, Heading(placement), 1e-3f);
}

// A pixel's channels summed.
int Brightness(std::uint32_t p) {
    return int(p & 0xFF) + int(p >> 8 & 0xFF) + int(p >> 16 & 0xFF);
}

// Whether a's channels sum below b's.
bool Darker(std::uint32_t a, std::uint32_t b) {
    return Brightness(a) < Brightness(b);
}

// The shadow in the picture of the standing walker, read on the floor
// points the body does not cover (the walker's picture without its shadow
// is the floor's there): the shadowed floor's brightness over the bare
// floor's at each point, by its distance from the walker's feet in shadow
// radii (65). A shadow, not a hole: by the feet the floor is about half as
// bright, never black; the floor's own pattern (its tiles and grout) still
// shows through it; and it lightens ring by ring, no ring much lighter than
// the one inside it, to nothing at the rim.
void ExpectSoftTranslucentShadow(const std::vector<Vec3f>& floor, Vec3f at, const std::vector<std::uint32_t>& empty,
                                 const std::vector<std::uint32_t>& bare, const std::vector<std::uint32_t>& shadowed) {
    constexpr int kRings = 5;
    double ringRatio[kRings] = {};
    int ringPoints[kRings] = {}, nearFeet = 0, blackened = 0, undarkened = 0, patterned = 0, showing = 0;
    const int side = int(std::lround(std::sqrt(double(floor.size()))));
    for (std::size_t i = 0; i < floor.size(); ++i) {
        if (bare[i] != empty[i] || Brightness(bare[i]) < 60) continue; // the body, or no floor there
        const float r = std::hypot(floor[i].x - at.x, floor[i].z - at.z) / 65.0f;
        if (r >= 1.0f) continue;
        const double ratio = double(Brightness(shadowed[i])) / Brightness(bare[i]);
        ringRatio[int(r * kRings)] += ratio;
        ++ringPoints[int(r * kRings)];
        if (r < 0.3f) {
            ++nearFeet;
            blackened += ratio <= 0.35;
            undarkened += ratio >= 0.8;
        }
        // The pattern: where the bare floor changes from this point to the
        // next one across (a tile's edge, a grout line), the shadowed floor
        // changes the same way, by a good part of it.
        const std::size_t next = i + 1;
        if (r < 0.6f && next % std::size_t(side) != 0 && bare[next] == empty[next]) {
            const int step = Brightness(bare[next]) - Brightness(bare[i]);
            if (std::abs(step) < 40) continue;
            ++patterned;
            const int shadowStep = Brightness(shadowed[next]) - Brightness(shadowed[i]);
            showing += (step > 0) == (shadowStep > 0) && std::abs(shadowStep) * 10 >= std::abs(step) * 3;
        }
    }
    EXPECT_GE(nearFeet, 4);
    EXPECT_EQ(0, blackened) << "of " << nearFeet << " points by the feet, black";
    EXPECT_EQ(0, undarkened) << "of " << nearFeet << " points by the feet, hardly darkened";
    EXPECT_GE(patterned, 4) << "no tile edge under the shadow to read";
    EXPECT_GE(showing * 10, patterned * 9) << showing << " of " << patterned << " tile edges show through";
    double last = 0.0;
    for (int k = 0; k < kRings; ++k) {
        ASSERT_GT(ringPoints[k], 0) << "ring " << k;
        const double mean = ringRatio[k] / ringPoints[k];
        if (k > 0) {
            EXPECT_GE(mean, last - 0.02) << "ring " << k << " darker than the one inside it";
            EXPECT_LE(mean - last, 0.25) << "a hard edge at ring " << k;
        }
        last = mean;
    }
    EXPECT_GT(last, 0.85) << "the rim's ring still dark";
}

// The walker drawn turning over its blob shadow on room A's floor, seen from
// in front and above: the snapshots at the turn's start and a second later
// (a quarter turn on), beside the same view without the walker and without
// the shadow.
TEST_F(TurnScene, SnapshotsShowTheBodyTurningOverItsShadow) {
    const Vec3f at{500, 0, 400};
    Matrix placement = Matrix::_identity;
    placement.row[3] = Vec4f{at.x, at.y, at.z, 1};
    PlaceWalkerPlayingTurn(placement);
    ASSERT_FALSE(HasFatalFailure());
    // The eye 150 in front (+z) and 90 up, looking back along -z, 20 degrees
    // down: the body and the shadow's disc are in the picture.
    const float c = std::cos(0.35f), s = std::sin(0.35f);
    const Matrix camera(Vec4f{-1, 0, 0, 0}, Vec4f{0, c, -s, 0}, Vec4f{0, -s, -c, 0},
                        Vec4f{at.x, 90, at.z + 150, 1});
    auto floorAt = [&](float dx, float dz) { return Vec3f{at.x + dx, 0, at.z + dz}; };
    // On the floor well inside the blob's disc (some 0.6 of its 65 radius),
    // clear of the feet; and outside the 130 x 130 square, clear of the body.
    const Vec3f inside[] = {floorAt(30, 20), floorAt(-30, 20), floorAt(25, -30), floorAt(-35, -15)};
    const Vec3f outside[] = {floorAt(80, 0), floorAt(-80, 0), floorAt(-75, -40), floorAt(70, -60), floorAt(40, -85)};
    // The body's side-to-side bends at the start (bones 3 across from the
    // trunk's axis), and points on the axis; a quarter turn on the bends
    // point along the view, and the floor shows where they were.
    std::vector<Vec3f> bends, axis;
    for (int bone = 2; bone < 38; ++bone) {
        const Vec4f q = walker->GetSubObjectMatrix(bone, true).row[3];
        if (std::fabs(q.x) > 2.9f && q.y < 75.0f) bends.push_back({at.x + q.x, q.y, at.z + q.z});
    }
    ASSERT_GE(bends.size(), 2u);
    for (float y : {20.0f, 45.0f, 65.0f}) axis.push_back({at.x, y, at.z});

    // The committed colours of both snapshots at points of the scene (within
    // 2 a channel): the trunk lit on its front and on its turned side, the
    // bend of bone 24 (36 up, 3 to the walker's left) and the floor that
    // shows there once it has turned, the shadow's disc, the floor beside it.
    const struct {
        const char* what;
        Vec3f p;
        std::uint32_t start, quarter;
    } golden[] = {
        {"the trunk 20 up", axis[0], 0x172438, 0x1e3351},
        {"the trunk 65 up", axis[2], 0x1b2d48, 0x152132},
        {"bone 24's bend, then the floor", {at.x - 3, 36, at.z}, 0x172438, 0x7f9db3},
        {"the shadow's disc", inside[0], 0x718b9f, 0x718b9f},
        {"the floor beside the shadow", outside[0], 0x7f9db3, 0x7f9db3},
    };
    auto close = [](std::uint32_t a, std::uint32_t b) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(a >> (8 * k) & 0xFF) - int(b >> (8 * k) & 0xFF)) > 2) return false;
        return true;
    };

    // The floor under the shadow's square, every 4 units.
    std::vector<Vec3f> floor;
    for (float dz = -64; dz <= 64; dz += 4)
        for (float dx = -64; dx <= 64; dx += 4) floor.push_back(floorAt(dx, dz));

    // What lies behind: the view without the walker (its shadow still
    // issued), without the shadow, and with neither.
    struct Colours {
        std::vector<std::uint32_t> inside, outside, bends, axis, golden, floor;
    };
    auto probe = [&] {
        Colours k;
        for (const Vec3f& p : floor) k.floor.push_back(PixelAt(p));
        for (const Vec3f& p : inside) k.inside.push_back(PixelAt(p));
        for (const Vec3f& p : outside) k.outside.push_back(PixelAt(p));
        for (const Vec3f& p : bends) k.bends.push_back(PixelAt(p));
        for (const Vec3f& p : axis) k.axis.push_back(PixelAt(p));
        for (const auto& g : golden) k.golden.push_back(PixelAt(g.p));
        return k;
    };
    walker->Enable(false);
    walker->UseBlobShadow(true);
    walker->SetMatrix(placement);
    Frame(camera);
    const Colours behind = probe();
    walker->UseBlobShadow(false);
    walker->SetMatrix(placement);
    Frame(camera);
    const Colours empty = probe();
    walker->Enable(true);
    walker->SetMatrix(placement);
    Frame(camera);
    sceneprobe::WritePicture("turn_start_unshadowed.png");
    const Colours bare = probe();

    walker->UseBlobShadow(true);
    walker->SetMatrix(placement);
    Frame(camera);
    sceneprobe::WritePicture("turn_start.png");
    const Colours start = probe();
    for (std::size_t i = 0; i < std::size(inside); ++i)
        EXPECT_TRUE(Darker(start.inside[i], bare.inside[i])) << "inside the shadow " << i;
    EXPECT_EQ(bare.outside, start.outside) << "outside the shadow";
    for (std::size_t i = 0; i < bends.size(); ++i) EXPECT_NE(behind.bends[i], start.bends[i]) << "bend " << i;
    for (std::size_t i = 0; i < axis.size(); ++i) EXPECT_NE(behind.axis[i], start.axis[i]) << "axis " << i;
    for (std::size_t i = 0; i < std::size(golden); ++i)
        EXPECT_TRUE(close(golden[i].start, start.golden[i])) << golden[i].what << std::hex << ": " << start.golden[i];
    ExpectSoftTranslucentShadow(floor, at, empty.floor, bare.floor, start.floor);

    for (int frame = 1; frame <= 60; ++frame) {
        StepRootMotion(placement, kDt);
        if (frame < 60) triangles->Reset();
    }
    Frame(camera);
    sceneprobe::WritePicture("turn_quarter.png");
    const Colours quarter = probe();
    EXPECT_EQ(behind.bends, quarter.bends) << "the floor where the bends were";
    for (std::size_t i = 0; i < axis.size(); ++i) EXPECT_NE(behind.axis[i], quarter.axis[i]) << "axis " << i;
    EXPECT_EQ(start.inside, quarter.inside) << "the shadow under the turned walker";
    EXPECT_EQ(bare.outside, quarter.outside) << "outside the shadow, turned";
    for (std::size_t i = 0; i < std::size(golden); ++i)
        EXPECT_TRUE(close(golden[i].quarter, quarter.golden[i])) << golden[i].what << std::hex << ": " << quarter.golden[i];
}

} // namespace
