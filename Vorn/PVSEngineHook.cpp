// The engine's visibility manager for the loaded map.
#include "Vorn/PVSEngineHook.h"

#include <string>
#include <vector>

#include "Vorn/FileManager.h"
#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Render.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

namespace Vorn {

namespace {

// Keeps one visibility manager for the loaded map, plus an array of per-cell flags shared with the
// back end. Loading a map first drops the old state, then builds the manager from the portal file
// and hands the flags over with every cell on. Each view then runs the manager's walk, rewrites
// the flags in place and updates the model instances, so a load has to come before a view for
// anything to happen. The trace fields serve printing alone.
struct EngineVisibility {
    PVSManager* manager = nullptr;
    bool* cellFlags = nullptr;
    int cellCount = 0;
    std::vector<int> lastTraced; // the visible cells last printed on the render channel
    bool traced = false;
};

EngineVisibility& State() {
    static EngineVisibility state;
    return state;
}

bool Tracing() {
    return platform::TraceOn("render");
}

} // namespace

void PVSForgetMap() {
    EngineVisibility& s = State();
    // The back end is handed a null pointer before the array is deleted, so it is not left holding
    // freed memory.
    if (s.cellFlags) QIBSetPortalInfo(0, nullptr);
    delete[] s.cellFlags;
    s.cellFlags = nullptr;
    delete s.manager;
    s.manager = nullptr;
    s.lastTraced.clear();
    s.traced = false;
}

void PVSLoadMap(IFileManager* files, const char* mapName) {
    PVSForgetMap();
    if (!files || !mapName) return;
    std::string name = mapName;
    // With fewer than three characters, size() - 3 would wrap round and replace would throw. A
    // name such as town.map becomes town.ptl.
    if (name.size() < 3) return;
    name.replace(name.size() - 3, 3, "ptl");
    IFile* f = files->OpenFile(name.c_str(), kResourceFile);
    if (!f) return;
    EngineVisibility& s = State();
    s.manager = IPVSManagerInternal::Create(f);
    delete f;
    if (!s.manager) return;
    s.cellCount = s.manager->GetNumCells();
    // Every region is drawn until a view has worked out what it sees.
    s.cellFlags = new bool[s.cellCount > 0 ? s.cellCount : 1];
    // At least one flag is allocated and set, so the pointer is non-null even for a map with zero
    // cells.
    for (int i = 0; i < (s.cellCount > 0 ? s.cellCount : 1); ++i) s.cellFlags[i] = true;
    QIBSetPortalInfo(s.cellCount, s.cellFlags);
    if (Tracing()) {
        if (s.manager->active)
            scePrintf("render: portal file %s: %d cells, %d portal%s\n", name.c_str(), s.manager->cellCount,
                      s.manager->portalCount, s.manager->portalCount == 1 ? "" : "s");
        else
            scePrintf("render: portal file %s: no visibility\n", name.c_str());
    }
}

void PVSRenderView(ICamera* camera) {
    EngineVisibility& s = State();
    if (!s.manager || !camera || !(camera->GetSceneRequest() & 0x1)) return;
    const MathLib::Matrix cameraMatrix = camera->GetCameraMatrix();
    const MathLib::Matrix view = camera->GetViewMatrix();
    const MathLib::Matrix total = view * camera->GetPerspectiveMatrix();
    s.manager->Process(&cameraMatrix, &view, &total);
    // This must follow Process, because IsCellVisible reads the list that call has just built.
    for (int i = 0; i < s.cellCount; ++i) s.cellFlags[i] = s.manager->IsCellVisible(i);
    // Every entry of the global instance list is a model instance.
    for (IRenderable* r : GetModelInstanceList()) {
        ModelInstanceImpl* instance = static_cast<ModelInstanceImpl*>(r);
        // Disabled instances and those ignoring the system are skipped, so this loop leaves their
        // earlier setting alone.
        if (instance->IsEnabled() && !instance->IsIgnorePVS()) instance->SetPVSVisibility(s.manager->AmIvisible(instance));
    }
    if (Tracing() && s.manager->active) {
        std::vector<int> visible;
        for (int i = 0; i < s.cellCount; ++i)
            if (s.cellFlags[i]) visible.push_back(i);
        // The line is printed on the first traced view and then when the set changes, not on every
        // frame.
        if (!s.traced || visible != s.lastTraced) {
            std::string line = "render: visible cells";
            for (int c : visible) line += " " + std::to_string(c);
            if (visible.empty()) line += " none";
            scePrintf("%s\n", line.c_str());
            s.lastTraced = std::move(visible);
            s.traced = true;
        }
    }
}

PVSManager* GetEnginePVSManager() {
    return State().manager;
}
const bool* GetEnginePVSCellFlags() {
    return State().cellFlags;
}
int GetEnginePVSCellCount() {
    return State().cellCount;
}

} // namespace Vorn
