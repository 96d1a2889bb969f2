// The demo package's skinned walker drawn in a frame: an instance of its
// record posed through the bridge, deformed by the skin on VU0 and drawn by
// the lit program on VU1; pixel probes on its body at rest and with its
// trunk turned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/ModelResource.h"
#include "backend/Skin.h"
#include "backend/VUCodeMgr.h"
#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "platform/host/Png.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/common/CaptureOutput.h"
#include "tools/lib/QibWriterDemo.h"

namespace hw = platform::hw;
using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {

constexpr std::uint32_t kClear = 0x00010203;

struct WalkerScene : ::testing::Test {
    void SetUp() override {
        savedGame = GameData;
        savedVu0 = gVU0CodeMgr;
        savedSkinId = Skin::fSkinMicrocodeID;
        gVU0CodeMgr = &vu0;
        Skin::Init();
        Display.Init(true, true, false, 16384);
        hw::vif::Reset(1);
        hw::vu::Reset(1);
        hw::gif::Reset();
        hw::gs::Reset();
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(true);
        view.Create(r->mDisplay, &cam);
        game.mRenderer = r;
        game.mCamera = &cam;
        game.mRootNode = &root;
        game.mFrameCount = 3;
        GameData = &game;
        r->DrawBegin(1.0f); // sends the drawing programs to VU1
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
        delete r;
        delete[] view.mBuckets;
        Display.mLineRender->mClipPlanes = nullptr;
        GameData = savedGame;
        // Emptying the resource pool may reset a started back end: after
        // its game data is back.
        files.reset();
        gVU0CodeMgr = savedVu0;
        Skin::fSkinMicrocodeID = savedSkinId;
        hw::vif::Reset(1);
        hw::vu::Reset(1);
        hw::gif::Reset();
        hw::gs::Reset();
    }

    // One frame of the world: what hangs under the root node.
    void Frame() {
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) hw::gs::WritePixel(0, 0, 10, x, y, kClear);
        ++r->mFrameCount;
        ++game.mFrameCount;
        view.Begin(r, true);
        root.Draw(r, gIdentMatrix);
        view.End(r);
        r->mStream.Kick();
        r->mStream.BlockUntilIdle();
    }

    std::uint32_t PixelAt(Vec3f p) const {
        const unsigned ox = 2048 - r->mDisplay->mWidth / 2 - r->mDisplay->mXOffset;
        const unsigned oy = 2064 - r->mDisplay->mHeight / 2 - r->mDisplay->mYOffset;
        const Matrix& m = cam.mWorldToScreen;
        float h[4];
        for (int c = 0; c < 4; ++c)
            h[c] = p.x * (&m.row[0].x)[c] + p.y * (&m.row[1].x)[c] + p.z * (&m.row[2].x)[c] + (&m.row[3].x)[c];
        const int x = int(h[0] / h[3]) - int(ox), y = int(h[1] / h[3]) - int(oy);
        return hw::gs::ReadPixel(0, 0, 10, x, y) & 0xFFFFFF;
    }

    void WritePicture(const char* name) const {
        std::vector<std::uint8_t> rgba(640 * 448 * 4);
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t p = hw::gs::ReadPixel(0, 0, 10, x, y);
                for (int c = 0; c < 3; ++c) rgba[(y * 640 + x) * 4 + c] = std::uint8_t(p >> (8 * c));
                rgba[(y * 640 + x) * 4 + 3] = 255;
            }
        EXPECT_TRUE(platform::WritePng(std::string(BRONDELS_TEST_TMP) + "/" + name, rgba.data(), 640, 448));
    }

    gamedata* savedGame = nullptr;
    VUCodeMgr* savedVu0 = nullptr;
    int savedSkinId = -1;
    VUCodeMgr vu0{0};
    gamedata game;
    TRenderer* r = nullptr;
    TCamera cam;
    TView view;
    baseobjrootnode root; // declared before the instances: they unlink first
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
    WritePicture("walker_rest.png");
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
    WritePicture("walker_turned.png");
    EXPECT_NE(kClear, PixelAt(turnedTop)) << "the top, turned";
    EXPECT_EQ(kClear, PixelAt(head)) << "where the top stood";
}
