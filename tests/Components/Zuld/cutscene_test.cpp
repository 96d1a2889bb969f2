// The cutscene manager: its life cycle and the world's cutscene flag, both
// ways of binding a stream to models, bone-name matching, the cameras and
// their field of view, and models or data that go wrong while it plays.
#include <gtest/gtest.h>

#include "Vorn/Transform.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/Zuld/CutsceneManager.h"
#include "RigFiles.h"
#include "tests/Vorn/TestEngines.h"
#include "tools/lib/ByteWriter.h"
#include "world/World.h"

namespace {

using tools::StreamWriter;
using tools::ZOrient;
using tools::ZPos;

// Plays cutscene streams that are built in memory and checks what they do to models, cameras and
// the world flag. Scene writes positions that encode both the transform index and the frame, so an
// expected vector shows which transform and which moment were read. The Cutscenes fixture swaps
// the global engine and world for its own and owns the manager under test. A test makes its model
// instances, adds the stream's bytes to the archive under a name, calls Start with that name,
// moves time on with Update, and then reads the matrices back. Instances come before Start because
// that call binds them to the stream.
constexpr float kDegree = 3.14159265358979323846f / 180.0f;

// The whole display, with a physical aspect ratio the test sets.
class FixedViewport : public Vorn::Viewport {
public:
    FixedViewport() : Vorn::Viewport(nullptr, 0, 0, 480, 640, 4.0f / 3.0f) {}
    float GetPhysicalAspectRatio() const override { return aspect; }
    float aspect = 4.0f / 3.0f;
};

class ViewEngine : public testengine::BareEngine {
public:
    Vorn::IViewport* GetDisplayViewport() override { return viewport; }
    // Null unless a test sets it, so the field-of-view defaults are tested with no display
    // viewport at all.
    Vorn::IViewport* viewport = nullptr;
};

// A renderable that has no editable model.
class Flat : public Vorn::IRenderable {
public:
    void SetMatrix(const MathLib::Matrix&) override {}
    const MathLib::BBox3& GetBounds() const override { return box; }
    MathLib::BBox3 box;
};

// The translation sits in the fourth row, so tests can compare row[3] alone to see where something
// was placed.
MathLib::Matrix Translation(float x, float y, float z) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[3] = MathLib::Vec4f{x, y, z, 1};
    return m;
}

// A stream at 30 fps of E transforms whose transform i sits at
// (i, 10·i + k, 0) in frame k, with the cameras given (all on transform 1,
// field of view `fov`), and `frames` frames.
struct Scene {
    // One transform for each of the four bones of Man, so the default stream fits model mode,
    // where transforms go to matrices by index.
    int e = 4;
    // The number of the last frame rather than a count of frames: Write emits frames 0 to
    // `frames`, so 30 gives 31 frames over one second.
    int frames = 30;
    std::vector<tools::ZStreamEntity> entities;
    std::vector<std::pair<std::string, int>> cameras;
    float fov = 90.0f * kDegree;
    float aspect = 4.0f / 3.0f;

    // The order of the chunks matters: the header first, then the tables, then each frame's
    // transforms with its camera values behind them, and LAST at the end. The tables are left out
    // when empty.
    tools::Bytes Write() const {
        StreamWriter w;
        const int c = static_cast<int>(cameras.size());
        w.Header(tools::MakeStreamHeader(30, e, 0, c, frames, aspect));
        if (!entities.empty()) w.Entities(*tools::MakeEntityTable(entities, e));
        if (c) w.Cameras(*tools::MakeCameraTable(cameras));
        for (int k = 0; k <= frames; ++k) {
            const float t = static_cast<float>(k) / 30.0f;
            std::vector<ZPos> p(static_cast<size_t>(e));
            for (int i = 0; i < e; ++i)
                p[static_cast<size_t>(i)] = ZPos{static_cast<float>(i), static_cast<float>(10 * i + k), 0.0f};
            w.Transforms(t, std::vector<ZOrient>(static_cast<size_t>(e)), p);
            if (c) w.CameraValues(t, std::vector<float>(static_cast<size_t>(c), fov));
        }
        // LAST carries the time of the final frame. With frames = 3 the frames lie at 0, 1/30,
        // 2/30 and 0.1 s, and LAST is at 0.1 s too.
        w.Raw("LAST", static_cast<float>(frames) / 30.0f, {});
        return w.bytes;
    }
};

// A model of four bones under a root.
Vorn::ModelDesc Man() {
    Vorn::ModelDesc d;
    // The list is still empty when Root is added, so Root gets parent -1 and the other three get
    // parent 0. With identity matrices throughout, a bone's model-space matrix equals its local
    // one until the root moves.
    for (const char* name : {"Root", "Bip01 Spine", "Arm01", "Hand"})
        d.bones.push_back({name, d.bones.empty() ? -1 : 0, MathLib::Matrix::_identity});
    return d;
}

// Instances made in a test body are destroyed when the body ends, before TearDown runs, so the
// manager outlives the models it was moving.
struct Cutscenes : ::testing::Test {
    rigtest::MemoryArchive files;
    ViewEngine engine;
    FixedViewport viewport;
    Vorn::IVorn* savedVorn = nullptr;
    BrondelsWorld* savedWorld = nullptr;
    std::unique_ptr<BrondelsWorld> world;
    std::unique_ptr<CutsceneManager> manager;

    void SetUp() override {
        savedVorn = theVorn;
        theVorn = &engine;
        savedWorld = theWorld;
        world = std::make_unique<BrondelsWorld>();
        theWorld = world.get();
        Vorn::RegisterModel("man.mdl", Man());
        // Made last, so that anything it reaches through the globals is already the test's engine
        // and world.
        manager = std::make_unique<CutsceneManager>();
    }
    void TearDown() override {
        // Several tests end with a cutscene still playing, so the manager has to go first, while
        // its world and engine still exist.
        manager.reset();
        theWorld = savedWorld;
        world.reset();
        theVorn = savedVorn;
        Vorn::ClearModels();
    }
    bool Flag() const { return (world->flags & WORLD_FLAG_CUTSCENE) != 0; }
    // The instance name is what entity mode matches against the stream. The caller owns the
    // result, and resetting it deletes the model even while a cutscene plays.
    std::unique_ptr<Vorn::IRenderable> Instance(const char* name) {
        return std::unique_ptr<Vorn::IRenderable>(Vorn::CreateInstance("man.mdl", MathLib::Matrix::_identity, name));
    }
    // Borrows the pointer; ownership stays with the unique_ptr, and a renderable of another kind
    // gives null.
    static Vorn::ModelInstance* Impl(const std::unique_ptr<Vorn::IRenderable>& r) {
        return dynamic_cast<Vorn::ModelInstance*>(r.get());
    }
};

TEST_F(Cutscenes, AFileThatDoesNotOpenLeavesItIdleButTakesTheOrigin) {
    const MathLib::Matrix origin = Translation(5, 6, 7);
    manager->Start("missing", &origin);
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_FALSE(Flag());
    // With no stream, the length reads as -666 and the current camera as -1.
    EXPECT_EQ(-666.0f, manager->GetCurrentLength());
    EXPECT_EQ(-1, manager->GetCurrentCamera());
    EXPECT_EQ(origin.row[3], manager->GetOrigin().row[3]);
    // The null origin is not taken here either: the matrix from the call before is still in place,
    // whereas a null origin with a name resets it to the identity.
    manager->Start(nullptr, nullptr); // no name: only stops
    EXPECT_EQ(origin.row[3], manager->GetOrigin().row[3]);
    files.Add("scene", Scene{}.Write());
    manager->Start("scene", nullptr); // a null origin is the identity
    EXPECT_EQ(MathLib::Matrix::_identity.row[3], manager->GetOrigin().row[3]);
}

TEST_F(Cutscenes, PlaysWithTheFlagSetAndStopsInTheUpdateThatReadsTheLastChunk) {
    Scene s;
    s.frames = 3;
    files.Add("scene", s.Write());
    // Compared as a difference, so files already open elsewhere do not matter. The stream holds
    // one file open while it plays and gives it back when it stops.
    const int open = ZULD::ZULDFile::NumOpen();
    manager->Start("scene", nullptr);
    ASSERT_TRUE(manager->IsPlaying());
    EXPECT_TRUE(Flag());
    EXPECT_FLOAT_EQ(0.1f, manager->GetCurrentLength());
    EXPECT_EQ(open + 1, ZULD::ZULDFile::NumOpen());
    manager->Update(2.0f / 30.0f); // the last frame, at 0.1 s, is read
    EXPECT_TRUE(manager->IsPlaying());
    // The play time is now 2/30 + 0.05, about 0.117 s, which is beyond the final frame at 0.1 s.
    manager->Update(0.05f); // past it: the chunk after it is the last
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_FALSE(Flag());
    EXPECT_EQ(-666.0f, manager->GetCurrentLength());
    EXPECT_EQ(open, ZULD::ZULDFile::NumOpen());
    manager->Stop(); // safe when idle
    manager->Update(1.0f);
}

TEST_F(Cutscenes, ARefusedStreamLeavesTheFlagClear) {
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(0, 1, 0, 0, 10)); // no frames per second
    files.Add("bad", w.bytes);
    // The file itself opens and only its header is refused, so the refusal has to close it again.
    const int open = ZULD::ZULDFile::NumOpen();
    manager->Start("bad", nullptr);
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_FALSE(Flag());
    EXPECT_EQ(open, ZULD::ZULDFile::NumOpen());
}

TEST_F(Cutscenes, CurrentCameraStaysAmongTheStreamsCameras) {
    Scene s;
    s.cameras = {{"A", 1}, {"B", 2}, {"C", 3}};
    files.Add("scene", s.Write());
    manager->Start("scene", nullptr);
    EXPECT_EQ(0, manager->GetCurrentCamera());
    // An index past the end is ignored rather than clamped: clamping 5 to three cameras would give
    // 2, but camera 0 stays current.
    manager->SetCurrentCamera(5);
    EXPECT_EQ(0, manager->GetCurrentCamera());
    manager->SetCurrentCamera(2);
    EXPECT_EQ(2, manager->GetCurrentCamera());
    EXPECT_EQ(2, manager->GetCameraIndex("C"));
    // Camera names are compared with regard to case.
    EXPECT_EQ(-1, manager->GetCameraIndex("c"));
    EXPECT_EQ(-1, manager->GetCameraIndex(nullptr));
    EXPECT_STREQ("B", manager->GetCameraName(1));
    EXPECT_EQ(nullptr, manager->GetCameraName(3));
}

TEST_F(Cutscenes, WithoutCamerasNoCameraIsCurrentAndNothingIsRead) {
    Scene s; // C = 0
    files.Add("scene", s.Write());
    manager->Start("scene", nullptr);
    EXPECT_EQ(-1, manager->GetCurrentCamera());
    EXPECT_EQ(0, manager->GetNumCameras());
    // Both outputs start with recognisable values, because the call leaves them untouched when
    // there is no camera. Callers must therefore initialise them.
    MathLib::Matrix w = Translation(1, 2, 3);
    float fov = 0.25f;
    manager->GetCameraParameters(w, fov, nullptr);
    EXPECT_EQ(3.0f, w.row[3].z);
    EXPECT_EQ(0.25f, fov);
    EXPECT_EQ(nullptr, manager->GetCameraName(0));
}

TEST_F(Cutscenes, CamerasBeyondTheTableOrTheTransformsGiveNothing) {
    // The header says two cameras, the table names one, and that one sits on
    // a transform the stream does not have.
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, 2, 0, 2, 10));
    w.Cameras(*tools::MakeCameraTable({{"Far", 7}}));
    w.CameraValues(0.0f, {1.0f, 1.0f});
    w.Raw("MORE", 1.0f, {});
    w.Raw("LAST", 2.0f, {});
    files.Add("scene", w.bytes);
    manager->Start("scene", nullptr);
    ASSERT_TRUE(manager->IsPlaying());
    EXPECT_EQ(2, manager->GetNumCameras());
    MathLib::Matrix m = Translation(1, 2, 3);
    float fov = 0.25f;
    manager->GetCameraParameters(m, fov, nullptr);
    // Camera 0 is in the table but needs transform 7, and the stream has only transforms 0 and 1.
    EXPECT_EQ(0.25f, fov);
    manager->SetCurrentCamera(1);
    manager->GetCameraParameters(m, fov, nullptr);
    // Camera 1 is within the header's count and can be made current, yet it has no table entry to
    // place it.
    EXPECT_EQ(0.25f, fov);
    EXPECT_EQ(nullptr, manager->GetCameraName(1));
    // Looking up a name needs only the table, so it works even for a camera whose transform does
    // not exist.
    EXPECT_EQ(0, manager->GetCameraIndex("Far"));
}

TEST(CutsceneBones, NameMatchingRules) {
    struct Case {
        const char* model;
        const char* stream;
        bool match;
    } const cases[] = {
        {"Bip01 Spine", "Bip02 Spine", true}, // biped rigs of any number
        {"Bip01 Spine", "Bip02 Spina", false},
        {"Arm01", "Arm02", true},              // stream name ends in two digits
        {"Arm01", "Arm", true},                // model name is the stream's plus two digits
        {"Arm", "Ar", false},                  // stream name under three characters
        {"Ar", "Ar", true},                    // equal names always match
        {"Arm1", "Arm", false},
        {"Leg01", "Arm02", false},
        {"Bipxx Spine", "Bip02 Spine", false},
        {nullptr, "Arm", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, MatchingBoneName(c.model, c.stream)) << (c.model ? c.model : "null") << " / " << c.stream;
    EXPECT_TRUE(IsDigit('0') && IsDigit('9'));
    // These are the ASCII neighbours of the digits, '/' just before '0' and ':' just after '9', so
    // an off-by-one in either bound shows.
    EXPECT_FALSE(IsDigit('/') || IsDigit(':'));
    ZULD::BoneTranslator t;
    t.count = 2;
    t.boneNames = {"Man", "Bip02 Spine"};
    t.indices = {4, 6};
    // The result is the transform index stored beside the matching name, not the name's place in
    // the list: the match is entry 1, and its index is 6.
    EXPECT_EQ(6, FindBone(&t, "Bip01 Spine"));
    EXPECT_EQ(-1, FindBone(&t, "Hand"));
}

TEST_F(Cutscenes, SixteenByNineFieldOfView) {
    viewport.aspect = 16.0f / 9.0f;
    engine.viewport = &viewport;
    Scene s;
    s.cameras = {{"Wide", 1}};
    files.Add("scene", s.Write());
    manager->Start("scene", nullptr);
    // Each frame's camera values follow its transforms: after one frame both
    // frames around the play time are in.
    manager->Update(1.0f / 30.0f);
    MathLib::Matrix w;
    float fov = 0.0f;
    manager->GetCameraParameters(w, fov, nullptr);
    // The stream's 90 degrees are horizontal and are turned into a vertical angle with the larger
    // of the two aspects, here 16/9 against the stream's 4/3: 2 · atan(tan(45°) / (16/9)) = 2 ·
    // atan(0.5625), about 58.7155 degrees.
    EXPECT_NEAR(58.7155, static_cast<double>(fov / kDegree), 1e-3);
    // The camera handed to the renderer: k = 1 / tan(fov / 2).
    Vorn::ICamera* camera = manager->GetCamera();
    const float k = 1.0f / std::tan(fov / 2.0f);
    EXPECT_FLOAT_EQ(k, camera->GetPerspectiveMatrix().row[1].y);
    EXPECT_FLOAT_EQ(k / viewport.aspect, camera->GetPerspectiveMatrix().row[0].x);
    // The depth terms follow from the planes at 10 and 50000: 50000 / 49990 is about 1.0002, and
    // -10 times that is about -10.002.
    EXPECT_FLOAT_EQ(1.0002f, camera->GetPerspectiveMatrix().row[2].z);
    EXPECT_FLOAT_EQ(-10.002f, camera->GetPerspectiveMatrix().row[3].z);
    EXPECT_EQ(10.0f, camera->GetProjectionData().nearPlane);
    EXPECT_EQ(50000.0f, camera->GetProjectionData().farPlane);
    EXPECT_EQ(&viewport, camera->GetViewport());
    EXPECT_EQ(255, camera->GetBackgroundColour().Alpha());
    // A stream aspect wider than the viewport's is the one used.
    viewport.aspect = 1.0f;
    Scene wide = s;
    wide.aspect = 2.0f;
    files.Add("wide", wide.Write());
    manager->Start("wide", nullptr);
    manager->Update(1.0f / 30.0f);
    manager->GetCameraParameters(w, fov, nullptr);
    // The stream's aspect of 2 beats the viewport's 1, so the half angle is atan(tan(45°) / 2) =
    // atan(0.5).
    EXPECT_NEAR(2.0 * std::atan(0.5), static_cast<double>(fov), 1e-6);
}

TEST_F(Cutscenes, FieldsOfViewOutOfRangeGiveSeventyDegrees) {
    // 3.5 radians is more than pi, a half turn. NaN fails every ordered comparison, so a check
    // that only looks for values too small or too large would let it through.
    for (float bad : {0.0f, -1.0f, 3.5f, std::nanf("")}) {
        Scene s;
        s.cameras = {{"Wide", 1}};
        s.fov = bad;
        files.Add("scene", s.Write());
        manager->Start("scene", nullptr);
        manager->Update(1.0f / 30.0f);
        MathLib::Matrix w;
        float fov = 0.0f;
        manager->GetCameraParameters(w, fov, nullptr);
        // The fallback is already the vertical angle: it comes out as exactly 70 degrees, with no
        // aspect applied.
        EXPECT_FLOAT_EQ(70.0f * kDegree, fov) << bad;
        CutsceneCameraWrapper camera;
        // The wrapper is also given the bad value directly, since it has to hold by itself: an
        // angle of 0 would make 1 / tan(fov / 2) infinite.
        camera.SetParameters(MathLib::Matrix::_identity, bad);
        EXPECT_TRUE(std::isfinite(camera.GetPerspectiveMatrix().row[1].y)) << bad;
    }
}

TEST_F(Cutscenes, CameraWorldMatrixIsSwappedPlacedAndItsThirdRowNegated) {
    Scene s;
    s.cameras = {{"Wide", 2}};
    files.Add("scene", s.Write());
    const MathLib::Matrix origin = Translation(100, 0, 0);
    manager->Start("scene", &origin);
    MathLib::Matrix w;
    float fov = 0.0f;
    manager->GetCameraParameters(w, fov, nullptr);
    // Transform 2 at (2, 20, 0) in frame 0: y and z swap, then the origin.
    EXPECT_EQ((MathLib::Vec4f{102, 0, 20, 1}), w.row[3]);
    // With no rotation, swapping y and z turns the third row (0, 0, 1) into (0, 1, 0), and the
    // negation then makes it (0, -1, 0). The second row is swapped but keeps its sign.
    EXPECT_EQ((MathLib::Vec4f{0, -1, 0, 0}), w.row[2]);
    EXPECT_EQ((MathLib::Vec4f{0, 0, 1, 0}), w.row[1]);
}

TEST_F(Cutscenes, EntityModeBindsInstancesAndBonesByName) {
    auto man = Instance("Man");
    auto box = Instance("Box"); // not in the stream
    Scene s;
    s.e = 5;
    // Man: root on transform 1, "Bip02 Spine" on 2, "Arm" on 3, and a bone
    // on a transform the stream does not have.
    s.entities = {{{"Man", "Bip02 Spine", "Arm", "Hand"}, {1, 2, 3, 99}}};
    files.Add("scene", s.Write());
    const MathLib::Matrix origin = Translation(0, 0, 1000);
    manager->Start("scene", &origin);
    ASSERT_TRUE(manager->IsPlaying());
    Vorn::ModelInstance* m = Impl(man);
    ASSERT_EQ(1u, manager->GetModels().size());
    // Frame 0: transform i at (i, 10·i, 0).
    EXPECT_EQ((MathLib::Vec4f{1, 0, 1010, 1}), m->GetPosition().row[3]);
    EXPECT_EQ(MathLib::Matrix::_identity.row[3], m->GetMatrix(0).row[3]);
    // Bone matrices are local to the model, so they take the transform as it stands, with neither
    // the swap nor the origin.
    EXPECT_EQ((MathLib::Vec4f{2, 20, 0, 1}), m->GetMatrix(1).row[3]);
    EXPECT_EQ((MathLib::Vec4f{3, 30, 0, 1}), m->GetMatrix(2).row[3]);
    EXPECT_EQ(MathLib::Matrix::_identity.row[3], m->GetMatrix(3).row[3]); // "Hand" stays unbound
    EXPECT_EQ((MathLib::Vec4f{3, 30, 0, 1}), m->model[2].row[3]); // model space recomputed
    manager->Update(1.0f / 30.0f);
    EXPECT_EQ((MathLib::Vec4f{2, 21, 0, 1}), m->GetMatrix(1).row[3]);
    EXPECT_EQ(MathLib::Matrix::_identity.row[3], Impl(box)->GetPosition().row[3]);
}

TEST_F(Cutscenes, GetEntityNameListsTheEntitiesThatMoveAModel) {
    auto second = Instance("Second");
    Scene s;
    s.entities = {{{"First"}, {1}}, {{"Second"}, {2}}, {{"Third"}, {3}}};
    files.Add("scene", s.Write());
    manager->Start("scene", nullptr);
    // The index goes in as the place to start searching and comes out as the place to go on from.
    // From 0 the search skips "First", which has no instance, returns "Second" and leaves 2; from
    // 2 it finds nothing and leaves -1.
    int index = 0;
    EXPECT_STREQ("Second", manager->GetEntityName(index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(nullptr, manager->GetEntityName(index));
    EXPECT_EQ(-1, index);
    index = -4;
    EXPECT_EQ(nullptr, manager->GetEntityName(index));
    EXPECT_EQ(-1, index);
}

TEST_F(Cutscenes, ADeletedActorIsDroppedBeforeTheNextWrite) {
    auto man = Instance("Man");
    auto other = Instance("Other");
    Scene s;
    s.e = 5;
    s.entities = {{{"Man", "Bip01 Spine"}, {1, 2}}, {{"Other"}, {3}}};
    files.Add("scene", s.Write());
    manager->Start("scene", nullptr);
    ASSERT_EQ(2u, manager->GetModels().size());
    man.reset();
    manager->Update(1.0f / 30.0f); // would write into the deleted model
    EXPECT_TRUE(manager->IsPlaying());
    manager->Update(1.0f / 30.0f);
    ASSERT_EQ(1u, manager->GetModels().size());
    // Transform 3 in frame 2 has y = 10 · 3 + 2 = 32, which the swap moves to z. The surviving
    // actor keeps moving after the other is gone.
    EXPECT_NEAR(32.0f, Impl(other)->GetPosition().row[3].z, 1e-3f);
}

TEST_F(Cutscenes, ModelModeWritesTheModelAndNamesCamerasByItsCameraPoints) {
    auto man = Instance("Man");
    InternalEntityModelInfo info;
    ModelInfoBlock block;
    CameraPoint point{};
    point.bytes[0] = 2; // carried by matrix 2, "Arm01"
    block.cameras.push_back(point);
    info.blocks.push_back(block);
    Scene s;
    s.cameras = {{"unused", 0}};
    files.Add("scene", s.Write());
    manager->Start("scene", nullptr, man.get(), &info);
    ASSERT_TRUE(manager->IsPlaying());
    Vorn::ModelInstance* m = Impl(man);
    // Here transform i goes straight to matrix i and no names are matched.
    EXPECT_EQ((MathLib::Vec4f{2, 20, 0, 1}), m->GetMatrix(2).row[3]);
    EXPECT_EQ((MathLib::Vec4f{3, 30, 0, 1}), m->model[3].row[3]);
    // The name comes from the matrix that carries the camera point; the stream's own table, with
    // "unused" on transform 0, is passed over.
    EXPECT_STREQ("Arm01", manager->GetCameraName(0));
    EXPECT_EQ(0, manager->GetCameraIndex("Arm01"));
    int index = 0;
    EXPECT_EQ(nullptr, manager->GetEntityName(index));
    EXPECT_EQ(-1, index);
    MathLib::Matrix w;
    float fov = 0.0f;
    manager->GetCameraParameters(w, fov, nullptr);
    // This is transform 2 with y and z swapped, which shows that the camera point also decides the
    // camera's place.
    EXPECT_EQ((MathLib::Vec4f{2, 0, 20, 1}), w.row[3]);
    // Without model info there are no cameras.
    manager->Start("scene", nullptr, man.get(), nullptr);
    EXPECT_EQ(nullptr, manager->GetCameraName(0));
    fov = 0.5f;
    manager->GetCameraParameters(w, fov, nullptr);
    EXPECT_EQ(0.5f, fov);
}

TEST_F(Cutscenes, ModelModeRefusesAStreamWithMoreTransformsThanMatrices) {
    auto man = Instance("Man");
    Scene s;
    // Nine transforms written by index would run past the matrices of a model with four bones.
    s.e = 9;
    files.Add("scene", s.Write());
    manager->Start("scene", nullptr, man.get(), nullptr);
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_FALSE(Flag());
    // A renderable without an editable model plays in entity mode.
    Flat flat;
    Scene t;
    t.entities = {{{"Man"}, {1}}};
    files.Add("flat", t.Write());
    manager->Start("flat", nullptr, &flat, nullptr);
    ASSERT_TRUE(manager->IsPlaying());
    // The one model bound is the "Man" instance made above, found by its name; the renderable
    // passed in plays no part.
    EXPECT_EQ(1u, manager->GetModels().size());
}

} // namespace
