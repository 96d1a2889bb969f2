// Model records of ".qib" packages, bound and then drawn: every model the
// "models" catalogs name is placed twice (the second a per-instance copy)
// in front of a camera and drawn through the renderer, its packets sent.
#include <cstdint>
#include <cstring>
#include <vector>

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
#include "platform/hw/Bus.h"
#include "tests/fuzz/package_fuzz.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

// The display, renderer, view and dynamic heap are built once and kept for all inputs, while the
// package and its models last for one input. A package that loads has its catalogs walked by
// Models, and each model found gets two instances under a root of its own. Bones and skin are set
// up before the root is drawn; the instances' memory is given back only once the stream is idle.
// The renderer's cursors, the layer and the arena are then reset, so that one input leaves no room
// taken for the next.
struct World {
    World() {
        Display.Init(true, true, false, 16384);
        renderer = new TRenderer(32768, 16384, 4, 65536);
        renderer->Init(true);
        view.Create(renderer->mDisplay, &camera);
        game.mRenderer = renderer;
        GameData = &game;
        heapMemory = platform::hw::BusAlloc(1 << 16);
        heap = TDynamicMemoryManager::Create(heapMemory, 1 << 16);
    }
    gamedata game;
    TRenderer* renderer;
    TCamera camera;
    TView view;
    void* heapMemory;
    TDynamicMemoryManager* heap;
};

// Every entry of the layer's model catalogs.
std::vector<model*> Models(const QibLayerRecords& layer) {
    std::vector<model*> out;
    for (std::uint32_t c : layer.mModels) {
        // A catalog header is 12 bytes, with the entry count at byte 4 and the address of the
        // entries at byte 8. A null pointer means that this range cannot be reached, and the
        // catalog is skipped.
        const std::uint8_t* h = platform::hw::BusPointer(c, 12);
        if (!h) continue;
        std::int32_t count;
        std::uint32_t entries;
        std::memcpy(&count, h + 4, 4);
        std::memcpy(&entries, h + 8, 4);
        // The count comes from the package and is signed: zero or less gives no passes, and one
        // that is too large ends at the first entry without a valid pointer.
        for (std::int32_t i = 0; i < count; ++i) {
            // Entries are 8 bytes with the record's address in the second word: for i = 2 the
            // entry is at entries + 16 and the address at entries + 20.
            const std::uint8_t* e = platform::hw::BusPointer(entries + 8 * std::uint32_t(i), 8);
            if (!e) break;
            std::uint32_t record;
            std::memcpy(&record, e + 4, 4);
            if (model* m = model::At(record)) out.push_back(m);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    static CMemoryManager arena(8u << 20);
    // The skin program on vector unit 0.
    static VUCodeMgr vu0(0);
    // vu0 is static, so the global pointer stays valid for later inputs. It must be set before
    // Skin::Init, which runs only while the microcode id is still negative.
    if (!gVU0CodeMgr) gVU0CodeMgr = &vu0;
    if (Skin::fSkinMicrocodeID < 0) Skin::Init();
    if (!fuzzpkg::WorthLoading(data, size, arena)) return 0;
    QibLayerRecords layer;
    layer.mLayer = 3;
    if (QibLoadPackage("fuzz", data, size, arena, layer)) {
        TRenderer& r = *world.renderer;
        world.view.Begin(&r, false);
        for (model* m : Models(layer)) {
            // A fresh root for each model, so a draw covers just that model's two instances.
            baseobjrootnode root;
            for (int i = 0; i < 2; ++i) {
                auto* o = new animatedbaseobj(&root);
                // Asked for once per instance, and each result is given back by its own
                // DeleteSkinModel below.
                o->mModel = GetSkinModel(world.heap, m);
                o->mBoundSphere = MathLib::Vec4f{m->Sphere(0), m->Sphere(1), m->Sphere(2), m->Sphere(3)};
                // Moves the instance 200 units along z, away from the origin.
                o->mMatrix.row[3] = MathLib::Vec4f{0, 0, 200, 1};
                // A skinned record: its bones read through the bridge and its
                // skin run over bone matrices, as an instance does.
                const int bones = Vorn::QIBGetBoneCount(o);
                // The count comes from the package, so the limit of 4096 bounds the allocation and
                // the loop; a model with no bones skips the whole block.
                if (bones > 0 && bones <= 4096) {
                    o->mBoneMatrices = static_cast<MathLib::Matrix*>(
                        platform::hw::BusAlloc(std::size_t(bones) * sizeof(MathLib::Matrix), 64));
                    // The pointer is tested in the condition, so a failed allocation makes no
                    // passes.
                    for (int b = 0; o->mBoneMatrices && b < bones; ++b) {
                        o->mBoneMatrices[b] = MathLib::Matrix::_identity;
                        // Gives each bone its own height, 3.0 for bone 3, so that a mix-up of
                        // bones changes the result.
                        o->mBoneMatrices[b].row[3].y = float(b);
                        Vorn::QIBGetBoneName(o, b);
                        Vorn::QIBGetBoneParentID(o, b);
                        Vorn::QIBGetBoneOffsetMatrix(o, nullptr, b);
                    }
                    // The skin is used in place inside the loaded package, not copied, so it must
                    // not outlive the arena's contents. It is set only when there are matrices for
                    // it to work on.
                    if (o->mBoneMatrices && o->mModel->SkinAddress())
                        o->mSkin = reinterpret_cast<Skin*>(platform::hw::BusPointer(o->mModel->SkinAddress(), 4));
                    Vorn::QIBFindNamedSubObjectID(o, "Bip01 R Hand");
                    Vorn::QIBUpdateBounds(o);
                }
            }
            root.Draw(&r, MathLib::Matrix::_identity);
            r.mStream.Kick();
            // The packets may still refer to the models and matrices, so the stream must be idle
            // before the loop below frees them.
            r.mStream.BlockUntilIdle();
            for (baseobj* o = root.mFirstChild; o; o = o->mNextSibling) {
                DeleteSkinModel(o->mModel);
                Vorn::QIBFreeMatrices(o->mBoneMatrices);
                // Cleared at once, so that nothing that still reaches the instance can use the
                // freed matrices.
                o->mBoneMatrices = nullptr;
                o->mSkin = nullptr;
            }
            // Called once per model, after both instances have given their models back.
            world.heap->Update();
        }
        // Both cursors go back to their start, for matrices the start of the current bank: bank 1
        // begins MATRIX_HEAP_SIZE past mMatrixHeap. Without this each input would use up more of
        // the two buffers.
        r.mDrawLaterCursor = r.mDrawLater;
        r.mMatrixCursor = r.mMatrixHeap + MATRIX_HEAP_SIZE * r.Bank();
        fuzzpkg::Release(*world.renderer, layer);
    }
    // Also reached when the load fails, so whatever it left in the arena is dropped too.
    fuzzpkg::EmptyArena(arena);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::WriteGeoPackage(1));
}
