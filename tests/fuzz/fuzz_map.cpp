// Whole ".qib" packages holding a map: the package is loaded, its map record
// checked as a layer start checks it, and a map that passes is drawn from
// inside its first region and from outside every region, then the picture
// multiplied by the light buffer, every packet sent. A refused map is left
// out, as the layer start leaves its slot empty.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "backend/vu1setup.h"
#include "platform/hw/Vif.h"
#include "tests/fuzz/package_fuzz.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

struct World {
    World() {
        Display.Init(true, true, false, 16384);
        renderer = new TRenderer(32768, 16384, 4, 65536);
        renderer->Init(true);
        view.Create(renderer->mDisplay, &camera);
        game.mRenderer = renderer;
        game.mCamera = &camera;
        game.mView = &view;
        GameData = &game;
        // The drawing programs bound on VU1, as the start-up binds them.
        const Vu1SetupBlock& b = Vu1Setup();
        platform::hw::vif::Feed(1, reinterpret_cast<const std::uint32_t*>(b.data), std::size_t(b.qwords) * 4);
    }
    gamedata game;
    TRenderer* renderer;
    TCamera camera;
    TView view;
};

MathLib::Vec4f gLights[256];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    static CMemoryManager arena(8u << 20);
    if (!fuzzpkg::WorthLoading(data, size, arena)) return 0;
    for (MathLib::Vec4f& c : gLights) c = MathLib::Vec4f{1, 1, 1, 1};
    QibLayerRecords layer;
    layer.mLayer = 3;
    const std::uint32_t start = arena.mBottom;
    if (QibLoadPackage("fuzz", data, size, arena, layer)) {
        const std::uint32_t end = arena.mBottom;
        const char* why = nullptr;
        if (layer.mMap && end > layer.mMap &&
            TMap(layer.mMap, std::min(end - layer.mMap, TMap::kRecordBytes)).Validate(start, end, &why)) {
            TMap::Remember(layer.mMap, end - layer.mMap);
            TMap map(layer.mMap);
            TRenderer& r = *world.renderer;
            const float eyes[2][3] = {{500, 165, 700}, {-1e6f, 165, -1e6f}};
            for (const auto& e : eyes) {
                world.camera.mCameraMatrix = MathLib::Matrix::_identity;
                world.camera.mCameraMatrix.row[3] = MathLib::Vec4f{e[0], e[1], e[2], 1};
                world.camera.Update();
                r.mView = world.view;
                r.mView.Begin(&r, true);
                map.DrawMap(&r, gLights, 1.0f);
                TMap::MultiplyByLightBuffer(&r);
                r.mView.End(&r);
                r.mStream.Kick();
                r.mStream.BlockUntilIdle();
                r.mDrawLaterCursor = r.mDrawLater;
                r.mMatrixCursor = r.mMatrixHeap + MATRIX_HEAP_SIZE * r.Bank();
            }
        }
        fuzzpkg::Release(*world.renderer, layer);
    }
    fuzzpkg::EmptyArena(arena);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::WriteGeoPackage(1, false, false, true));
    seeds.push_back(tools::WriteRoomLevelPackage(tools::DemoLevel102Rooms(), 61));
    // A placed model whose immediate-list relocation entry is off by 12
    // bytes: the list keeps its raw offset, which lies outside the package.
    tools::QibWriter w;
    const std::uint32_t crate = w.AddModelRecord("crate.mdl", tools::ShapeModel(tools::BoxMesh(20, 20, 20, 0x80305880u), true));
    tools::QibWriter::MapContent map;
    tools::QibWriter::MapRegion region;
    const float planes[4][4] = {{1, 0, 0, 1000}, {-1, 0, 0, 1000}, {0, 0, 1, 1000}, {0, 0, -1, 1000}};
    std::memcpy(region.planes, planes, sizeof planes);
    region.visible = {0};
    tools::QibWriter::MapPlaced placed;
    placed.model = crate;
    region.placed.push_back(placed);
    map.regions.push_back(region);
    w.AddMapRegions(map);
    w.AddHeap(32768);
    w.corruptStreams = [crate](tools::Bytes&, tools::Bytes& relocations) {
        for (std::size_t i = 0; i + 4 <= relocations.size(); i += 4) {
            std::uint32_t word;
            std::memcpy(&word, relocations.data() + i, 4);
            if (word != crate + 80) continue;
            word += 12;
            std::memcpy(relocations.data() + i, &word, 4);
            break;
        }
    };
    seeds.push_back(w.Finish());
}
