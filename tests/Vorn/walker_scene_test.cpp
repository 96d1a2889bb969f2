// The demo package's skinned walker drawn in a frame: an instance of its
// record posed through the bridge, deformed by the skin on VU0 and drawn by
// the lit program on VU1; pixel probes on its body at rest and with its
// trunk turned. A rope whose links are instances of the package's crate,
// drawn where the rope hangs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/ModelResource.h"
#include "Vorn/ZUVRope.h"
#include "backend/Skin.h"
#include "backend/VUCodeMgr.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "platform/hw/Bus.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/Vorn/SceneProbe.h"
#include "tests/Vorn/TestEngines.h"
#include "tests/common/CaptureOutput.h"
#include "tools/lib/QibWriterDemo.h"

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {

using sceneprobe::kClear;

// The root scene with the skin's VU0 program and the demo package loaded
// into a layer of its own.
struct WalkerScene : sceneprobe::RootScene {
    void SetUp() override {
        savedVu0 = gVU0CodeMgr;
        savedSkinId = Skin::fSkinMicrocodeID;
        gVU0CodeMgr = &vu0;
        Skin::Init();
        RootScene::SetUp();
        layer.mLayer = 6;
        const tools::Bytes file = tools::WriteGeoPackage(1);
        testout::Begin();
        loaded = QibLoadPackage("1-01.geo.qib", file.data(), file.size(), arena, layer);
        testout::End();
        files = std::make_unique<rigtest::MemoryArchive>();
        rigtest::AddWalker(*files);
    }
    void TearDown() override {
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(layer.mLayer, nullptr);
        RootScene::TearDown();
        // Emptying the resource pool may reset a started back end: after
        // its game data is back.
        files.reset();
        gVU0CodeMgr = savedVu0;
        Skin::fSkinMicrocodeID = savedSkinId;
    }
    // A frame of its own to the skin, which runs once a frame.
    void Frame() {
        ++r->mFrameCount;
        ++game.mFrameCount;
        RootScene::Frame();
    }

    VUCodeMgr* savedVu0 = nullptr;
    int savedSkinId = -1;
    VUCodeMgr vu0{0};
    CMemoryManager arena{1 << 20};
    QibLayerRecords layer;
    bool loaded = false;
    std::unique_ptr<rigtest::MemoryArchive> files;
};

} // namespace

TEST_F(WalkerScene, SkinnedBodyIsDrawnWhereItsBonesPutIt) {
    ASSERT_TRUE(loaded);
    model* record = model::At(QibFindInCatalogs(layer.mModels, "Walker.amf"));
    ASSERT_NE(nullptr, record);
    // The walker stands 300 in front of the eye, its trunk rising along y.
    Matrix at = Matrix::_identity;
    at.row[3] = Vec4f{0, -60, 300, 1};
    Vorn::ModelInstance walker(Vorn::ModelDesc{}, at, "Walker01", record);
    ASSERT_EQ(40, walker.GetNumSubObjects());
    ASSERT_NE(nullptr, walker.GetSkeleton());
    ASSERT_NE(nullptr, walker.object->mSkin);

    // Where a bone's origin lies in the world.
    auto boneAt = [&](int bone) {
        const Vec4f p = walker.GetSubObjectMatrix(bone, true).row[3];
        return Vec3f{p.x + at.row[3].x, p.y + at.row[3].y, p.z + at.row[3].z};
    };
    const int chunksBefore = Skin::sChunks;
    Frame();
    sceneprobe::WritePicture("walker_rest.png");
    EXPECT_GT(Skin::sChunks, chunksBefore); // the skin ran for the frame
    const Vec3f trunk = boneAt(10), head = boneAt(18);
    EXPECT_NE(kClear, PixelAt(trunk)) << "the trunk at rest";
    EXPECT_NE(kClear, PixelAt(head)) << "the top at rest";
    EXPECT_EQ(kClear, PixelAt({head.x + 60, head.y, head.z})) << "beside the top";

    // The trunk's first bone turned a quarter about the view axis: the
    // column now lies along x, where there was nothing before.
    Matrix local = walker.GetMatrix(2);
    const Vec4f t = local.row[3];
    local = Matrix(Vec4f{0, 0, -1, 0}, Vec4f{0, 1, 0, 0}, Vec4f{1, 0, 0, 0}, t);
    walker.SetMatrix(local, 2);
    walker.UpdateMatrices();
    const Vec3f turnedTop = boneAt(18);
    EXPECT_GT(std::fabs(turnedTop.x - head.x), 40.0f);
    Frame();
    sceneprobe::WritePicture("walker_turned.png");
    EXPECT_NE(kClear, PixelAt(turnedTop)) << "the top, turned";
    EXPECT_EQ(kClear, PixelAt(head)) << "where the top stood";
}

namespace {
// Makes every instance of the package's crate record.
struct CrateEngine : testengine::BareEngine {
    model* crate = nullptr;
    Vorn::IRenderable* CreateInstance(const RsrcManager::ResourceHandle&, const Matrix& m, const char*) override {
        return crate ? new Vorn::ModelInstance(Vorn::ModelDesc{}, m, "link", crate) : nullptr;
    }
};
} // namespace

TEST_F(WalkerScene, RopeLinksAreDrawnWhereTheRopeHangs) {
    ASSERT_TRUE(loaded);
    CrateEngine engine;
    engine.crate = model::At(QibFindInCatalogs(layer.mModels, "crate.mdl"));
    ASSERT_NE(nullptr, engine.crate);
    Vorn::IVorn* savedVorn = theVorn;
    theVorn = &engine;
    {
        Vorn::ZUVRope rope;
        RsrcManager::ResourceHandle link("crate.mdl", nullptr);
        // Three points 60 apart hanging from (0, 60, 300): two links.
        rope.Initialize(link, {0, 60, 300}, 60.0f, 3);
        rope.Update();
        Frame();
        sceneprobe::WritePicture("rope_links.png");
        for (int i = 0; i < 2; ++i) {
            const Vec3f p = rope.points[i].position;
            EXPECT_NE(kClear, PixelAt(p)) << "link " << i;
            EXPECT_EQ(kClear, PixelAt({p.x + 80, p.y, p.z})) << "beside link " << i;
        }
        EXPECT_EQ(kClear, PixelAt({0, 60 - 3 * 60.0f - 40.0f, 300})) << "below the rope's end";
        // Disabled links draw nothing.
        for (int i = 0; i < 2; ++i) rope.links[i]->Enable(false);
        Frame();
        EXPECT_EQ(kClear, PixelAt(rope.points[0].position));
    }
    theVorn = savedVorn;
}
