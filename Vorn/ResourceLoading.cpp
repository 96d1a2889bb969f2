// The renderer's side of resource loading.
#include "Vorn/ResourceLoading.h"

#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/VornInternal.h"
#include "core/DbgPrint.h"
#include "platform/ee/kernel.h"
#include "platform/host/GameWarnings.h"

PS2FileLoader gFileLoader;

// With no file manager set this returns null, the same result callers have to handle for a file
// that cannot be opened.
Vorn::IFile* PS2FileLoader::LoadFile(const char* name, int resourceType) {
    Vorn::IFileManager* manager = Vorn::EngineFileManager();
    return manager ? manager->OpenFile(name, static_cast<Vorn::ResourceType>(resourceType)) : nullptr;
}

namespace Vorn {
namespace {
IFileManager* g_fileManager = nullptr;
}

IFileManager* EngineFileManager() {
    return g_fileManager;
}
void SetEngineFileManager(IFileManager* manager) {
    g_fileManager = manager;
}

void ResetResources() {
    RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->EmptyAsynchronously();
}

} // namespace Vorn

namespace RsrcManager {

FileLoader* gFileLoaderForPools() {
    return &gFileLoader;
}

// AsyncUnloader sets started_ once and does not clear it, so one object serves one emptying and a
// new one is made for each.
SemiAsyncTaskList* MakeUnloader() {
    return new AsyncUnloader;
}

int AsyncLoader::OpenWad(const std::string& name, ResourcePool* pool) {
    if (map_ && Vorn::theVornInternal.IsInitialised()) Vorn::theVornInternal.DropMapVisibility();
    cleared_ = 0;
    Vorn::IFileManager* manager = Vorn::EngineFileManager();
    archive_ = manager ? manager->OpenWAD(name.c_str(), map_ ? Vorn::kResourceMap : Vorn::kResourceFile,
                                          Vorn::kOpenWadNoPackage)
                       : nullptr;
    next_ = 0;
    if (!archive_) {
        // Nothing to load: straight to tidying up.
        DbgReport(platform::LineKind::MissingData, "Loading map asynchronously: %s.wad did not open\n", name.c_str());
        // Returning 2 moves on to the next step, so step is set one short of the tidy step. For a
        // map that is 4 - 1 = 3, then 4; for a plain archive 3 - 1 = 2, then 3. The package wait
        // and registration are passed over.
        step = TidyStep() - 1;
        return 2;
    }
    Vorn::QIBLoadQIBWadAsynchronously((name + ".qib").c_str(), pool->packageFlags);
    return 2;
}

// Registers one entry per call: 0 asks for the same step again, and 2 moves on once next_ reaches
// the archive's count. A null entry is still counted, so it cannot stall the load.
int AsyncLoader::RegisterResources(ResourcePool* pool) {
    if (!archive_ || next_ >= archive_->GetNumDependantResources()) return 2;
    Vorn::IWadInternal* wad = static_cast<Vorn::IWadInternal*>(archive_);
    Vorn::IDependantResource* entry = wad->GetDependantResource(next_);
    if (entry) {
        // The name is copied before the entry is deleted, because the returned pointer may go with
        // it.
        std::string name = entry->GetFilename();
        delete entry;
        Vorn::LoadResourceThroughEngine(nullptr, ResourceHandle(name.c_str(), pool));
    }
    ++next_;
    return 0;
}

int AsyncLoader::ProcessTask(const std::string& poolName, ResourcePool* pool, unsigned int step) {
    // Steps: open, wait for the package, register, [ambient and visibility
    // data], tidy up.
    const unsigned int tidy = TidyStep();
    switch (step) {
    case 0:
        return OpenWad(poolName, pool);
    case 1:
        return Vorn::IsQIBStreamManagerIdle() ? 2 : 1;
    case 2:
        return RegisterResources(pool);
    default:
        // True only for a map, at step 3 with tidy at 4. A plain archive has tidy at 3 and goes
        // directly to closing.
        if (step < tidy) {
            if (Vorn::theVornInternal.IsInitialised()) Vorn::theVornInternal.FinishAsynchronousMap(poolName.c_str());
            return 2;
        }
        if (Vorn::IFileManager* manager = Vorn::EngineFileManager()) manager->CloseWAD();
        archive_ = nullptr;
        return 3;
    }
}

int AsyncUnloader::ProcessTask(const std::string&, ResourcePool* pool, unsigned int step) {
    switch (step) {
    case 0:
        if (pool->packageFlags == ResourcePool::kAllPackages)
            Vorn::QIBReset();
        else
            Vorn::QIBUnloadQIBWad(pool->packageFlags);
        cursor_ = pool->resources.begin();
        return 2;
    case 1:
        return Vorn::IsQIBStreamManagerIdle() ? 2 : 1;
    default:
        // The first deleting call takes the cursor afresh, so no iterator from before the package
        // wait is used.
        if (!started_) {
            started_ = true;
            cursor_ = pool->resources.begin();
        }
        if (cursor_ == pool->resources.end()) {
            pool->resources.clear();
            return 3;
        }
        delete cursor_->second;
        // Names stay in the map until the end, so the deleted pointer is nulled to keep it from
        // dangling over the calls in between.
        cursor_->second = nullptr;
        ++cursor_;
        return 0;
    }
}

bool LoadMapFileAsynchronously(const ResourceHandle& handle) {
    ResourcePool* pool = handle.pool;
    // The pending check has to come before the assignments below, which would otherwise rename the
    // pool and overwrite the pointer to a running load.
    if (!pool || !handle.name || pool->IsThereAnAsynchronousOperationPending()) return false;
    scePrintf("Loading map asynchronously '%s'", handle.name);
    pool->name = handle.name;
    pool->pendingLoad = new AsyncLoader(true);
    return true;
}

} // namespace RsrcManager
