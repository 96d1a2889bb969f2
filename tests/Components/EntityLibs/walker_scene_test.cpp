// The demo walker as an animated sentient over ten seconds at 60 frames a
// second: idle, a cross-fade into the walk, a wave on top, a turn loaded
// from its own file; root motion, footsteps, the wave's sound and the rest
// pose of the skinning matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/Zuld/Zuld.h"
#include "Vorn/ModelResource.h"
#include "platform/host/Console.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "world/World.h"

using AS = ENTITYanimatedsentient;

namespace {

constexpr float kDt = 1.0f / 60.0f;
enum { IDLE, WALK, TURN };
enum { WAVE = 1 };

const AS::animactiontransitionmap kIdleTransitions[] = {{WALK, AS::TRANSITION_CROSS_FADE, 0},
                                                        {-1, AS::TRANSITION_END, 0}};
const AS::animsecondarymap kWalkOverlays[] = {{WAVE, "Wave", -1, 0.2f, 0.2f}, {-1, nullptr, 0, 0.0f, 0.0f}};
const AS::animactionmap kWalkerMap[] = {
    {"Idle", kIdleTransitions, -1, "Idle", nullptr},
    {"Walk", nullptr, -1, "Walk", kWalkOverlays},
    {"Turn", nullptr, 0, "Turn", nullptr},
};

class Walker : public ENTITYanimatedsentient {
public:
    void InitialiseAnimationMaps() override { InitialiseActionMap(kWalkerMap, 0); }
    void Despatch(int, bool) override {}
};

int g_sounds = 0;
bool CountWaveSound(ZULD::AnimationTrigger const* t, ZULD::Skeleton* s) {
    if (std::strcmp(t->kind, "Sound") != 0) return false;
    EXPECT_NE(nullptr, s);
    EXPECT_EQ(1, t->parameterCount);
    EXPECT_STREQ("wave.wav", t->parameters[0].value);
    ++g_sounds;
    return true;
}

float Yaw(const MathLib::Matrix& m) {
    return std::atan2(m.row[2].x, m.row[2].z);
}

TEST(WalkerScene, IdleWalkWaveTurn) {
    rigtest::MemoryArchive files;
    rigtest::AddWalker(files);
    Vorn::RegisterModel("Walker.amf", rigtest::WalkerModel());
    auto world = std::make_unique<BrondelsWorld>();
    world->WorldStart();
    theWorld = world.get();
    world->frameStep = kDt;
    // Count the sound triggers in place of the world's own sound handler.
    ZULD::globalTriggerHandlerList.RemoveHandler(IWorldAudio::AnimationSoundHandler);
    ASSERT_TRUE(ZULD::globalTriggerHandlerList.AddHandler(CountWaveSound));
    g_sounds = 0;

    auto* w = new Walker;
    world->AddEntityToWorld(w, 0);
    ASSERT_TRUE(w->ENTITYLoadModel("Walker.amf", nullptr));
    w->InitialiseEntityMembers();
    w->InitialiseAnimationMaps();
    ZULD::Skeleton* sk = w->model->GetSkeleton();
    ASSERT_NE(nullptr, sk);
    ZULD::SkeletonTemplate* t = sk->GetTemplate();
    EXPECT_EQ(40, t->boneCount);
    EXPECT_EQ(1, t->movementBone);
    // The turn comes from its own file while the archive is current.
    ASSERT_TRUE(t->AddAnimation(new ZULD::SingleAnimation(ZULD::HashedString("Turn", ZULD::HashedString::kOwned),
                                                          "Turn.kfa")));

    // No controller: every skinning matrix is the identity.
    auto* inst = dynamic_cast<Vorn::ModelInstance*>(w->model->renderable);
    ASSERT_NE(nullptr, inst);
    w->model->ApplyAnimations();
    ASSERT_EQ(40u, inst->skinning.size());
    for (const MathLib::Matrix& m : inst->skinning)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(r == c ? 1.0f : 0.0f, (&m.row[r].x)[c], 1e-5f);

    // The game asks for root motion each frame; the turn also turns.
    int rootFlags = ANIMFLAG_ROOT_MOTION;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            w->UpdateAnimFlag(rootFlags, 0);
            world->Run(kDt);
        }
    };
    auto position = [&] { return w->matrix.row[3]; };

    ASSERT_TRUE(w->MainActionChange(IDLE, 0, AS::ACTION_NORMAL));
    frames(60);
    const MathLib::Vec4f idleAt = position();
    EXPECT_NEAR(0.0f, std::hypot(idleAt.x, idleAt.z), 1e-3f) << "the idle does not move";
    ASSERT_TRUE(w->MainActionChange(WALK, 0, AS::ACTION_NORMAL));
    frames(60); // the cross-fade
    ASSERT_NE(nullptr, w->GetAnimationRegisterEntry(0)->cycleController);
    int foot1 = 0, foot2 = 0;
    const MathLib::Vec4f walkFrom = position();
    for (int i = 0; i < 120; ++i) {
        frames(1);
        foot1 += w->AnimTriggerTypeTriggered(1, 0);
        foot2 += w->AnimTriggerTypeTriggered(2, 0);
    }
    const MathLib::Vec4f walkTo = position();
    const float walked = std::hypot(walkTo.x - walkFrom.x, walkTo.z - walkFrom.z);
    // Two seconds at the walk's speed (the cross-fade leaves 2 % idle).
    EXPECT_NEAR(2.0f * tools::WalkerRig::kWalkSpeed, walked, 0.03f * 2.0f * tools::WalkerRig::kWalkSpeed);
    EXPECT_GE(foot1, 2);
    EXPECT_GE(foot2, 2);
    EXPECT_EQ(0, g_sounds);

    w->SetSecondaryAction(WAVE, 0);
    frames(180); // three loops of the wave
    EXPECT_EQ(3, g_sounds);
    const AS::RegisteredAnimation* slot = w->GetAnimationRegisterEntry(0);
    ASSERT_NE(nullptr, slot->secondaryController);
    EXPECT_TRUE(slot->secondaryController->IsAnimPlaying(t->GetAnimation("Wave")));

    w->SetSecondaryAction(-1, 0);
    const float yaw0 = Yaw(w->matrix);
    rootFlags = ANIMFLAG_ROOT_MOTION | ANIMFLAG_ROOT_TURN;
    ASSERT_TRUE(w->MainActionChange(TURN, 0, AS::ACTION_FORCED));
    frames(60); // the turn's second
    float turned = std::fabs(Yaw(w->matrix) - yaw0);
    if (turned > 3.14159265f) turned = 2.0f * 3.14159265f - turned;
    EXPECT_NEAR(90.0f, turned * 180.0f / 3.14159265f, 3.0f);

    world->WorldLevelQuit();
    ZULD::globalTriggerHandlerList.RemoveHandler(CountWaveSound);
    theWorld = nullptr;
    world.reset();
    Vorn::ClearModels();
}

// A skinned model whose template is missing, empty or of another bone
// count says so once and stays at rest, without a skeleton.
TEST(WalkerScene, UnusableTemplatesLeaveTheModelAtRest) {
    rigtest::MemoryArchive files;
    tools::ZSkeleton small;
    small.boneNames = {"a", "b"};
    files.Add("small.skt", tools::WriteSkeleton(small));
    files.Add("empty.skt", tools::Bytes{1, 2, 3});
    std::string console;
    platform::SetConsoleHook([&](int, const std::string& text) { console += text; });
    for (const char* name : {"absent.skt", "empty.skt", "small.skt"}) {
        Vorn::ModelDesc d = rigtest::WalkerModel();
        d.skeletonName = name;
        Vorn::RegisterModel("bad.amf", d);
        std::unique_ptr<Vorn::IRenderable> r(Vorn::CreateInstance("bad.amf", MathLib::Matrix::_identity, "bad"));
        auto* inst = dynamic_cast<Vorn::ModelInstance*>(r.get());
        ASSERT_NE(nullptr, inst);
        EXPECT_EQ(nullptr, inst->GetSkeleton()) << name;
        inst->ApplyAnimations(kDt);
        EXPECT_NEAR(1.0f, inst->skinning[5].row[0].x, 1e-5f) << name;
        EXPECT_NEAR(0.0f, inst->skinning[5].row[3].z, 1e-5f) << name;
        EXPECT_NE(std::string::npos, console.find(name)) << name;
        MathLib::Matrix m = inst->GetMovementMatrix(0.5f);
        EXPECT_EQ(0.0f, m.row[3].z);
    }
    platform::SetConsoleHook(nullptr);
    Vorn::ClearModels();
}

} // namespace
