// The demo package's skinned walker drawn in a frame: an instance of its
// record posed through the bridge, deformed by the skin on VU0 and drawn by
// the lit program on VU1; pixel probes on its body at rest and with its
// trunk turned. A rope whose links are instances of the package's crate,
// drawn where the rope hangs. The people's bodies told apart by colour.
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
#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "platform/hw/Bus.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/Vorn/SceneProbe.h"
#include "tests/Vorn/TestEngines.h"
#include "tests/common/CaptureOutput.h"
#include "game/ai/NPC_Civilian.h"
#include "game/ai/NPC_StreetGang1.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/MultiplayerLevels.h"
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

namespace {
// The mean colour of the picture's pixels that are not the clear colour,
// and how many there are.
struct MeanColour {
    double rgb[3] = {0, 0, 0};
    int pixels = 0;
};
MeanColour MeanOfDrawn() {
    MeanColour m;
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t c = platform::hw::gs::ReadPixel(0, 0, 10, x, y) & 0xFFFFFF;
            if (c == (kClear & 0xFFFFFF)) continue;
            for (int k = 0; k < 3; ++k) m.rgb[k] += double((c >> (8 * k)) & 0xFF);
            ++m.pixels;
        }
    for (double& v : m.rgb) v /= m.pixels ? m.pixels : 1;
    return m;
}
} // namespace

// A player can tell people apart: the player's body, an agent's (the squad's
// players in the multiplayer levels), an enemy's and a civilian's, each
// drawn alone at the same spot from a level package, have mean colours at
// least 60 apart.
TEST_F(WalkerScene, PeopleOfEachKindAreToldApartByColour) {
    const tools::Bytes file = tools::WriteMultiplayerLevelPackage(tools::DemoMultiplayerRooms(false), 41,
                                                                  tools::DemoMultiplayerBodyNames());
    QibLayerRecords people;
    people.mLayer = 7;
    CMemoryManager peopleArena{4 << 20};
    testout::Begin();
    const bool ok = QibLoadPackage("40-01.geo.qib", file.data(), file.size(), peopleArena, people);
    testout::End();
    ASSERT_TRUE(ok);
    const struct {
        const char* who;
        std::string model;
    } bodies[] = {
        {"the player", tools::HumanoidRig::kModelName},
        {"an agent", tools::DemoMultiplayerBodyNames().front()},
        {"an enemy", kNPC_StreetGang1Info.model},
        {"a civilian", kNPC_CivilianInfo.model},
    };
    // A white ambient light and no other, at the level that shows a lit
    // textured mesh's texels as they stand (the lit program's colour 0x80
    // and the texture's modulation each take half).
    auto* mapBlock = static_cast<std::uint8_t*>(platform::hw::BusAlloc(512, 64));
    std::memset(mapBlock, 0, 512);
    TMap map(platform::hw::BusAddress(mapBlock), TMap::kRecordBytes);
    for (int at : {16, 20, 24}) map.WriteFloat(at, 2.0f);
    map.WriteFloat(28, 1.0f);
    game.mMaps[0] = platform::hw::BusAddress(mapBlock);
    std::vector<MeanColour> means;
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.who);
        model* record = model::At(QibFindInCatalogs(people.mModels, b.model.c_str()));
        ASSERT_NE(nullptr, record) << b.model;
        // Standing 300 in front of the eye, its feet below the view's middle.
        Matrix at(Vec4f{1, 0, 0, 0}, Vec4f{0, 0, 1, 0}, Vec4f{0, 1, 0, 0}, Vec4f{0, -90, 300, 1});
        Vorn::ModelInstance body(Vorn::ModelDesc{}, at, "body", record);
        Frame();
        sceneprobe::WritePicture((std::string("people_") + std::to_string(means.size()) + ".png").c_str());
        means.push_back(MeanOfDrawn());
        EXPECT_GT(means.back().pixels, 2000) << "the body fills part of the view";
    }
    for (std::size_t i = 0; i < means.size(); ++i)
        for (std::size_t j = i + 1; j < means.size(); ++j) {
            double d2 = 0;
            for (int k = 0; k < 3; ++k) d2 += (means[i].rgb[k] - means[j].rgb[k]) * (means[i].rgb[k] - means[j].rgb[k]);
            EXPECT_GE(std::sqrt(d2), 60.0) << bodies[i].who << " and " << bodies[j].who;
        }
    game.mMaps[0] = 0;
    platform::hw::BusFree(mapBlock);
    if (people.mHeap) people.mHeap->Destroy();
    QibReleaseLayer(people.mLayer, nullptr);
}
