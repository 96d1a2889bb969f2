// Damaged model records in a package: each is refused when the package
// binds it, or drawn (and copied per instance, and skinned) without a fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "Vorn/PS2/QIBBaseObj.h"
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
#include "backend/vu1setup.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterSkin.h"

namespace {

// Builds small packages in memory, overwrites one 32-bit word in a model's data, loads the result
// and draws whatever still binds. The damage goes in through the writer's corruptStreams hook, set
// before Finish; the loaded records then pass through GetSkinModel, Draw, a stream kick and wait,
// and DeleteSkinModel. Both tests reuse one renderer, view and copy heap across their mutants, so
// cursors, layer and heap are wound back between them. They also point globals at local objects
// and must restore them before returning. Fixed random seeds make a failing mutant repeatable.
struct Span {
    std::uint32_t begin, end;
};

// The demo's two props; the spans of their records and mesh lists.
tools::Bytes PropsPackage(Span spans[2], const std::function<void(tools::Bytes&, tools::Bytes&)>& damage) {
    tools::QibWriter w;
    const auto crate = tools::ShapeModel(tools::BoxMesh(20, 20, 20, 0x80305880u), true);
    auto barrel = tools::ShapeModel(tools::CylinderMesh(15, 25, 12, 0x80204070u), false);
    barrel.perInstance = true;
    // The barrel gets one immediate and one deferred mesh, so both lists of its record are in use,
    // and perInstance makes its second instance need a copy.
    barrel.deferred.push_back(barrel.immediate[0]);
    const std::uint32_t a = w.AddModelRecord("crate.mdl", crate);
    const std::uint32_t b = w.AddModelRecord("barrel.mdl", barrel);
    // A span is the 144-byte record plus 16 bytes per mesh record: one mesh for the crate, two for
    // the barrel.
    spans[0] = {a, a + 144 + 16};
    spans[1] = {b, b + 144 + 32};
    // The hook reads spans, so they must be filled in before Finish.
    w.corruptStreams = damage;
    return w.Finish();
}

} // namespace

TEST(ModelMutants, DamagedRecordsAreRefusedOrDrawnSafely) {
    gamedata* savedGame = GameData;
    gamedata game;
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(true);
    TCamera cam;
    TView view;
    view.Create(r.mDisplay, &cam);
    game.mRenderer = &r;
    // GameData now points at a local object, so the saved pointer has to be put back before the
    // test returns.
    GameData = &game;
    // The drawing programs bound on VU1, so that the meshes are drawn.
    platform::hw::vif::Reset(1);
    platform::hw::vu::Reset(1);
    const Vu1SetupBlock& setup = Vu1Setup();
    // The block's size is in quadwords of 16 bytes while Feed is given 32-bit words, hence the
    // factor of four.
    ASSERT_TRUE(platform::hw::vif::Feed(1, reinterpret_cast<const std::uint32_t*>(setup.data),
                                        std::size_t(setup.qwords) * 4));
    void* heapMemory = platform::hw::BusAlloc(65536);
    TDynamicMemoryManager* heap = TDynamicMemoryManager::Create(heapMemory, 65536);

    std::mt19937 rng(38);
    int refused = 0, drawn = 0;
    for (int mutant = 0; mutant < 400; ++mutant) {
        Span spans[2];
        // All four numbers are drawn for every mutant, whatever the outcome, so mutant n gets the
        // same damage on each run.
        const std::uint32_t which = rng() & 1, pick = rng(), value = rng(), how = rng() % 4;
        const tools::Bytes file = PropsPackage(spans, [&](tools::Bytes& data, tools::Bytes&) {
            const Span s = spans[which];
            // The offset wraps into the span and is rounded down to a word. With pick 165 and the
            // crate's 160 bytes, 165 % 160 = 5, which becomes 4 when begin is a multiple of 4.
            const std::uint32_t at = (s.begin + pick % (s.end - s.begin)) & ~3u;
            std::uint32_t word;
            std::memcpy(&word, &data[at], 4);
            switch (how) {
            case 0: word = value; break;                        // anything
            case 1: word ^= 1u << (value % 32); break;          // one bit
            // The shift runs from -128 to +124 in steps of 4, so an aligned address stays aligned
            // but points at a neighbour. The unsigned sum wraps, which makes the negative shifts
            // work.
            case 2: word += (value % 64) * 4 - 128; break;      // a nearby place
            // All ones reads as -1 or a NaN; the lone top bit reads as the lowest signed integer
            // or as negative zero.
            default: word = value % 2 ? 0xFFFFFFFFu : 0x80000000u; break;
            }
            std::memcpy(&data[at], &word, 4);
        });
        CMemoryManager arena(1 << 20);
        QibLayerRecords layer;
        layer.mLayer = 7;
        // The matching GetCapturedStdout below tests the same variable. The two must stay paired,
        // because GoogleTest aborts on a second capture while one is open.
        if (!std::getenv("MUTANT_DEBUG")) testing::internal::CaptureStdout();
        const bool ok = QibLoadPackage("props.qib", file.data(), file.size(), arena, layer);
        if (ok) {
            view.Begin(&r, false);
            // Both props are looked up, not just the damaged one, and the counters count models. A
            // package that fails to load as a whole adds to neither counter here.
            for (const char* name : {"crate.mdl", "barrel.mdl"}) {
                model* m = model::At(QibFindInCatalogs(layer.mModels, name));
                if (!m) {
                    ++refused;
                    continue;
                }
                baseobjrootnode root;
                // The first instance can share the package's record; a second one is needed to
                // reach the copying path.
                for (int instance = 0; instance < 2; ++instance) {
                    auto* o = new animatedbaseobj(&root);
                    o->mModel = GetSkinModel(heap, m);
                    // The sphere comes straight from the record, so damaged bounds reach the draw
                    // as well.
                    o->mBoundSphere = MathLib::Vec4f{m->Sphere(0), m->Sphere(1), m->Sphere(2), m->Sphere(3)};
                    o->mMatrix.row[3] = MathLib::Vec4f{0, 0, 200, 1};
                }
                root.Draw(&r, MathLib::Matrix::_identity);
                // The packets call into the package: send them while it is there.
                r.mStream.Kick();
                r.mStream.BlockUntilIdle();
                // The models are released only after the stream is idle, since the packets sent
                // above may still be reading them.
                for (baseobj* o = root.mFirstChild; o; o = o->mNextSibling) DeleteSkinModel(o->mModel);
                heap->Update(); // the copies' frees complete at the frame's end
                ++drawn;
            }
            // Rewinds the draw-later list and the current bank's matrix heap, so that hundreds of
            // mutants don't run off the end of these buffers.
            r.mDrawLaterCursor = r.mDrawLater;
            r.mMatrixCursor = r.mMatrixHeap + MATRIX_HEAP_SIZE * r.Bank();
        }
        if (!std::getenv("MUTANT_DEBUG")) testing::internal::GetCapturedStdout();
        if (layer.mHeap) layer.mHeap->Destroy();
        // Runs for packages that failed to load too, because the next mutant uses layer 7 again.
        QibReleaseLayer(layer.mLayer, nullptr);
    }
    // Both outcomes occur: the mutants reach the binding and the drawing.
    EXPECT_GT(refused, 0);
    EXPECT_GT(drawn, 0);
    // The manager lives inside heapMemory, so it is destroyed before that memory is freed.
    heap->Destroy();
    platform::hw::BusFree(heapMemory);
    delete[] view.mBuckets;
    // Display is global and outlives the local view and renderer, so no clip-plane pointer from
    // this run may stay in it.
    Display.mLineRender->mClipPlanes = nullptr;
    GameData = savedGame;
    platform::hw::vif::Reset(1);
    platform::hw::vu::Reset(1);
    platform::hw::gif::Reset();
    platform::hw::gs::Reset();
}

// Damaged skinned records: a three-bone body whose record, bone table, bone
// records, skin batches, vertex records and runs are hit word by word. Each
// is refused at binding or drawn, skinned by two instances' bone matrices
// and queried through its bones, without a fault.
TEST(ModelMutants, DamagedSkinnedRecordsAreRefusedOrSkinnedSafely) {
    gamedata* savedGame = GameData;
    VUCodeMgr* savedVu0 = gVU0CodeMgr;
    const int savedSkinId = Skin::fSkinMicrocodeID;
    VUCodeMgr vu0(0);
    // The local manager must be installed before Skin::Init. It dies with the test, so both the
    // pointer and the saved microcode id are restored at the end.
    gVU0CodeMgr = &vu0;
    Skin::Init();
    gamedata game;
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(true);
    TCamera cam;
    TView view;
    view.Create(r.mDisplay, &cam);
    game.mRenderer = &r;
    GameData = &game;
    platform::hw::vif::Reset(1);
    platform::hw::vu::Reset(1);
    const Vu1SetupBlock& setup = Vu1Setup();
    ASSERT_TRUE(platform::hw::vif::Feed(1, reinterpret_cast<const std::uint32_t*>(setup.data),
                                        std::size_t(setup.qwords) * 4));
    void* heapMemory = platform::hw::BusAlloc(1 << 17);
    TDynamicMemoryManager* heap = TDynamicMemoryManager::Create(heapMemory, 1 << 17);

    std::vector<tools::SkinnedBone> bones(3);
    for (int i = 0; i < 3; ++i) {
        bones[std::size_t(i)].name = "Bone" + std::to_string(i);
        bones[std::size_t(i)].parent = i - 1;
        // The last row is the translation: bones 1 and 2 sit 10 up in y from their parent, which
        // puts the chain at y 0, 10 and 20.
        bones[std::size_t(i)].local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, i ? 10.0f : 0.0f, 0, 1};
    }
    const tools::SkinnedModelContent body = tools::BoneBoxBody("Body.skt", bones, 2.0f, 0x80808080u);
    std::mt19937 rng(103);
    int refused = 0, drawn = 0;
    for (int mutant = 0; mutant < 300; ++mutant) {
        const std::uint32_t pick = rng(), value = rng(), how = rng() % 4;
        tools::QibWriter w;
        const std::uint32_t rec = tools::AddSkinnedModel(w, "body.amf", body);
        ASSERT_NE(~0u, rec) << w.error;
        // Taken before Finish, so the damage falls on what AddSkinnedModel wrote from the record
        // onwards and not on anything Finish appends.
        const std::uint32_t end = std::uint32_t(w.Data().size());
        w.corruptStreams = [&](tools::Bytes& data, tools::Bytes&) {
            const std::uint32_t at = (rec + pick % (end - rec)) & ~3u;
            std::uint32_t word;
            std::memcpy(&word, &data[at], 4);
            switch (how) {
            case 0: word = value; break;
            case 1: word ^= 1u << (value % 32); break;
            case 2: word += (value % 64) * 4 - 128; break;
            default: word = value % 2 ? 0xFFFFFFFFu : 0x80000000u; break;
            }
            std::memcpy(&data[at], &word, 4);
        };
        const tools::Bytes file = w.Finish();
        CMemoryManager arena(1 << 20);
        QibLayerRecords layer;
        layer.mLayer = 7;
        if (!std::getenv("MUTANT_DEBUG")) testing::internal::CaptureStdout();
        // Unlike the props test, a package that fails to load counts as refused here.
        if (QibLoadPackage("body.qib", file.data(), file.size(), arena, layer)) {
            view.Begin(&r, false);
            model* m = model::At(QibFindInCatalogs(layer.mModels, "body.amf"));
            if (!m) {
                ++refused;
            } else {
                baseobjrootnode root;
                for (int instance = 0; instance < 2; ++instance) {
                    auto* o = new animatedbaseobj(&root);
                    o->mModel = GetSkinModel(heap, m);
                    o->mMatrix.row[3] = MathLib::Vec4f{0, 0, 200, 1};
                    const int n = Vorn::QIBGetBoneCount(o);
                    // A count outside 1 to 64 skips the matrices and skin, which also bounds the
                    // allocation below. The object stays under root and is still drawn and
                    // released.
                    if (n <= 0 || n > 64) continue;
                    o->mBoneMatrices = static_cast<MathLib::Matrix*>(
                        platform::hw::BusAlloc(std::size_t(n) * sizeof(MathLib::Matrix), 64));
                    for (int b = 0; b < n; ++b) {
                        o->mBoneMatrices[b] = MathLib::Matrix::_identity;
                        // Poses the two instances differently: x is 0, 0, 0 for the first and 0,
                        // 1, 2 for the second.
                        o->mBoneMatrices[b].row[3].x = float(instance * b);
                        // The results are dropped; the two queries are made so that damaged names
                        // and parent links get read.
                        Vorn::QIBGetBoneName(o, b);
                        Vorn::QIBGetBoneParentID(o, b);
                    }
                    if (o->mModel->SkinAddress())
                        o->mSkin = reinterpret_cast<Skin*>(platform::hw::BusPointer(o->mModel->SkinAddress(), 4));
                    Vorn::QIBUpdateBounds(o);
                }
                ++r.mFrameCount;
                root.Draw(&r, MathLib::Matrix::_identity);
                r.mStream.Kick();
                r.mStream.BlockUntilIdle();
                for (baseobj* o = root.mFirstChild; o; o = o->mNextSibling) {
                    DeleteSkinModel(o->mModel);
                    Vorn::QIBFreeMatrices(o->mBoneMatrices);
                    // The object stays under root after this loop, so it must not keep a pointer
                    // to freed matrices.
                    o->mBoneMatrices = nullptr;
                }
                heap->Update();
                ++drawn;
            }
            r.mDrawLaterCursor = r.mDrawLater;
            r.mMatrixCursor = r.mMatrixHeap + MATRIX_HEAP_SIZE * r.Bank();
        } else {
            ++refused;
        }
        if (!std::getenv("MUTANT_DEBUG")) testing::internal::GetCapturedStdout();
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(layer.mLayer, nullptr);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(drawn, 0);
    heap->Destroy();
    platform::hw::BusFree(heapMemory);
    delete[] view.mBuckets;
    Display.mLineRender->mClipPlanes = nullptr;
    GameData = savedGame;
    gVU0CodeMgr = savedVu0;
    Skin::fSkinMicrocodeID = savedSkinId;
    platform::hw::vif::Reset(1);
    platform::hw::vu::Reset(1);
    platform::hw::gif::Reset();
    platform::hw::gs::Reset();
}
