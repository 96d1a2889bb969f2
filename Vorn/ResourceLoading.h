// The renderer's side of resource loading: the file loader resource pools
// use, single resource loads, and the asynchronous loader and unloader.
#pragma once

#include <string>

#include "Vorn/FileManager.h"
#include "core/ResourceManager.h"

namespace Vorn {

// The file manager the engine was started with (set by its start-up).
IFileManager* EngineFileManager();
void SetEngineFileManager(IFileManager* manager);

// The engine's LoadResource (the running engine's when engine is null; the
// pool's own LoadResource when no engine runs).
RsrcManager::IResource* LoadResourceThroughEngine(IVorn* engine, const RsrcManager::ResourceHandle& handle);

// Empties the default resource pool (the file side of the engine's Reset).
void ResetResources();

} // namespace Vorn

class PS2FileLoader : public RsrcManager::FileLoader {
public:
    Vorn::IFile* LoadFile(const char* name, int resourceType) override;
};
extern PS2FileLoader gFileLoader;

namespace RsrcManager {

// Loads an archive's resources into a pool over several frames.
class AsyncLoader : public SemiAsyncTaskList {
public:
    AsyncLoader(bool map) : map_(map) {}
    int ProcessTask(const std::string& poolName, ResourcePool* pool, unsigned int step) override;
    unsigned int TidyStep() const { return map_ ? 4u : 3u; }

private:
    int OpenWad(const std::string& name, ResourcePool* pool);
    int RegisterResources(ResourcePool* pool);
    Vorn::IWad* archive_ = nullptr;
    int cleared_ = 0;
    int next_ = 0;
    bool map_;
};

// Empties a pool: resets the packages, waits for them, then deletes one
// resource per call in name order, and finally clears the name map.
class AsyncUnloader : public SemiAsyncTaskList {
public:
    int ProcessTask(const std::string& poolName, ResourcePool* pool, unsigned int step) override;

private:
    bool started_ = false;
    std::map<std::string, IResource*>::iterator cursor_;
};

// Starts loading the archive of that name into the pool asynchronously;
// false while the pool has an operation pending.
bool LoadMapFileAsynchronously(const ResourceHandle& handle);

} // namespace RsrcManager
