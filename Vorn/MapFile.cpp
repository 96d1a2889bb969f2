// Loading a level's map: its resource archive, back-end package, ambient
// colour and portal file.
#include <cstdio>
#include <cstring>
#include <string>

#include "Vorn/FileManager.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBLights.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PVS.h"
#include "Vorn/ResourceLoading.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "core/DbgPrint.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "platform/host/GameWarnings.h"

namespace Vorn {

namespace {

bool TraceRender() {
    return platform::TraceOn("render");
}

// The lights the loaded maps bring (directional, point and spot).
int MapLightCount() {
    if (!GameData) return 0;
    int n = 0;
    for (std::uint32_t map : GameData->mMaps)
        if (map) {
            TMap m(map);
            n += int(m.Read32(TMap::kDirectionalLightCountAt) + m.Read32(TMap::kPointLightCountAt) +
                     m.Read32(TMap::kSpotLightCountAt));
        }
    return n;
}

const char* const kKindNames[] = {"directional", "point", "spot"};

// One line per map light made: number, kind, name, colour entry, colour
// and intensity.
void TraceMapLight(int n, const MapLight& r) {
    const char* kind = r.kind >= 0 && r.kind <= 2 ? kKindNames[r.kind] : "unknown";
    scePrintf("render: light %d %s \"%s\" entry %d colour %08X intensity %.3f\n", n, kind, r.name.c_str(),
              r.colourIndex, unsigned(r.colour.Word()), double(r.intensity));
}

} // namespace

std::string PortalFileName(const char* mapName) {
    // The map's name with its last three characters (its extension) made
    // "ptl"; a shorter name has no portal file.
    const std::size_t n = mapName ? std::strlen(mapName) : 0;
    if (n < 3) return std::string();
    return std::string(mapName, n - 3) + "ptl";
}

void VornInternal::AdoptVisibility(IPVSManagerInternal* pvs) {
    FreeCellFlags();
    delete visibilityManager;
    visibilityManager = pvs;
    const int cells = pvs ? pvs->GetNumCells() : 0;
    cellCount = cells > 0 ? cells : 0;
    // Every region is drawn until a view has worked out what it sees.
    cellFlags = new bool[std::size_t(cellCount) + 1];
    for (int i = 0; i <= cellCount; ++i) cellFlags[i] = true;
    QIBSetPortalInfo(cellCount, cellFlags);
    tracedCells.clear();
    cellsTraced = false;
}

void VornInternal::LoadPortalFile(const char* mapName) {
    const std::string name = PortalFileName(mapName);
    IFile* f = (fileManager && !name.empty()) ? fileManager->OpenFile(name.c_str(), kResourceFile) : nullptr;
    PVSManager* pvs = nullptr;
    if (f) {
        pvs = IPVSManagerInternal::Create(f);
        delete f;
        if (pvs) AdoptVisibility(pvs);
    }
    // A map without its portal file, or with one no visibility is made of,
    // is drawn without visibility culling: missing or refused data, said
    // whether or not the trace is on. A file whose records are cut short
    // or name what it lacks is refused data too (a header of 0 is a file
    // that carries no visibility by design, and says nothing).
    if (!f)
        DbgReport(platform::LineKind::MissingData,
                  "Vorn: portal file %s is missing: the map is drawn without visibility culling\n",
                  name.empty() ? "(none)" : name.c_str());
    else if (!pvs)
        DbgReport(platform::LineKind::RefusedData,
                  "Vorn: portal file %s is refused: the map is drawn without visibility culling\n", name.c_str());
    if (pvs && !pvs->refusal.empty())
        DbgReport(platform::LineKind::RefusedData,
                  "Vorn: portal file %s is refused (%s): the map is drawn without visibility culling\n", name.c_str(),
                  pvs->refusal.c_str());
    if (pvs)
        for (const std::string& entry : pvs->skipped)
            DbgReport(platform::LineKind::RefusedData, "Vorn: portal file %s: %s; the entry is skipped\n", name.c_str(),
                      entry.c_str());
    if (!TraceRender()) return;
    if (!f)
        scePrintf("render: portal file %s not found\n", name.empty() ? "(none)" : name.c_str());
    else if (pvs && pvs->active)
        scePrintf("render: portal file %s: %d cells, %d portal%s\n", name.c_str(), int(pvs->cellCount),
                  int(pvs->portalCount), pvs->portalCount == 1 ? "" : "s");
    else
        scePrintf("render: portal file %s: no visibility\n", name.c_str());
}

bool VornInternal::LoadMapFile(const RsrcManager::ResourceHandle& handle) {
    RsrcManager::ResourcePool* pool = handle.pool;
    if (!pool || !handle.name || !initialised) return false;
    // 1.
    if (pool->IsThereAnAsynchronousOperationPending()) return false;
    // 2. The previous map's visibility and cell flags go.
    FreeCellFlags();
    cellCount = 0;
    delete visibilityManager;
    visibilityManager = nullptr;
    // 3.
    QIBResetMap();
    // 4. The archive, without its package.
    IWad* wad = fileManager ? fileManager->OpenWAD(handle.name, kResourceMap, kOpenWadNoPackage) : nullptr;
    if (!wad) {
        DbgReport(platform::LineKind::MissingData, "LoadMapFile: %s.wad did not open\n", handle.name);
        if (TraceRender()) scePrintf("render: map %s: archive did not open\n", handle.name);
        return false;
    }
    // 5.
    const std::string package = std::string(handle.name) + ".qib";
    QIBLoadQIBWad(package.c_str(), pool->packageFlags);
    // 6.
    const int resources = wad->GetNumDependantResources();
    wad->RegisterResources(this, pool, false);
    // 7.
    lightManager->Reset();
    // 8. The package's ambient, as the light manager's colour.
    MathLib::Vec4f* a = QIBGetAmbientColour();
    if (a) {
        const Colour c(a->x, a->y, a->z, a->w);
        a->x = float(c.Red()) / 255.0f;
        a->y = float(c.Green()) / 255.0f;
        a->z = float(c.Blue()) / 255.0f;
        lightManager->SetAmbient(c);
        QIBSetAmbientColour(*a);
    } else {
        // The level's package is missing, or loaded without its map.
        DbgReport(platform::LineKind::MissingData, "Vorn: map %s: the package %s holds no map; the map is not drawn\n",
                  handle.name, package.c_str());
    }
    if (TraceRender()) {
        scePrintf("render: map %s: package %s, %d resources registered\n", handle.name, package.c_str(), resources);
        if (a)
            scePrintf("render: ambient (%.4f, %.4f, %.4f), %d lights\n", double(a->x), double(a->y), double(a->z),
                      MapLightCount());
        else
            scePrintf("render: no map in the package, %d lights\n", MapLightCount());
    }
    // 9. The map's lights, numbered as the bridge numbers them.
    const int lights = QIBGetNumLights();
    for (int i = 0; i < lights; ++i) {
        MapLight record;
        QIBGetLight(i, record);
        lightManager->CreateMapLight(&record, i);
        if (TraceRender()) TraceMapLight(i, record);
    }
    // 10.
    LoadPortalFile(handle.name);
    // 11.
    fileManager->CloseWAD();
    return true;
}

bool VornInternal::LoadMapFileAsynchronously(const RsrcManager::ResourceHandle& handle) {
    return RsrcManager::LoadMapFileAsynchronously(handle);
}

void VornInternal::DropMapVisibility() {
    FreeCellFlags();
    cellCount = 0;
    delete visibilityManager;
    visibilityManager = nullptr;
}

void VornInternal::FinishAsynchronousMap(const char* mapName) {
    MathLib::Vec4f* a = QIBGetAmbientColour();
    if (a && lightManager) {
        // The light manager takes the package's colour; the package's own
        // vector is rescaled by 1.1/128 (w unchanged).
        const Colour c(a->x, a->y, a->z, a->w);
        const unsigned int w = ColourWord(c);
        const float scale = (1.0f / 128.0f) * 1.1f;
        a->x = float((w >> 16) & 0xFF) * scale;
        a->y = float((w >> 8) & 0xFF) * scale;
        a->z = float(w & 0xFF) * scale;
        lightManager->SetAmbient(c);
        QIBSetAmbientColour(*a);
    }
    LoadPortalFile(mapName);
}

} // namespace Vorn
