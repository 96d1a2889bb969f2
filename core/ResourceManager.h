// The resource manager: named resources kept once per pool, the factories
// that load them, and long pool operations run a time slice at a time.
#pragma once

#include <map>
#include <set>
#include <string>

namespace Vorn {
class IFile;
}

namespace RsrcManager {

class ResourcePool;

class IResource {
public:
    virtual ~IResource() {}
};

// Opens the files resources are made from.
class FileLoader {
public:
    virtual ~FileLoader() {}
    virtual Vorn::IFile* LoadFile(const char* name, int resourceType) = 0;
};

class IResourceFactory {
public:
    virtual ~IResourceFactory() {}
    virtual IResource* LoadResource(FileLoader* loader, const char* name, const char* extension, int extensionLength,
                                    ResourcePool* pool) = 0;
};

class ResourceHandle {
public:
    ResourceHandle(const char* name, ResourcePool* pool) : name(name), pool(pool) {}
    const char* name; // the caller's text, not copied
    ResourcePool* pool;
};

// A long operation run one step at a time. ProcessTask returns 0 (call again
// at once), 1 (wait for the next frame), 2 (next step) or 3 (finished).
class SemiAsyncTaskList {
public:
    virtual ~SemiAsyncTaskList() {}
    virtual int ProcessTask(const std::string& poolName, ResourcePool* pool, unsigned int step) = 0;
    // Runs one step; false once the list has finished.
    bool Process(const std::string& poolName, ResourcePool* pool, bool& wait);
    unsigned int step = 0;
};

class ResourcePool {
public:
    static constexpr int kNameBufferSize = 1024;
    static constexpr unsigned int kAllPackages = 0xF00;

    ResourcePool();
    ~ResourcePool();
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    IResource* LoadResource(const char* name);
    bool IsThereAnAsynchronousOperationPending() const { return pendingLoad || pendingUnload; }
    bool ProcessAsynchronousOperation();
    bool EmptyAsynchronously();
    static double GetTime();

    // Normalises a name the way the pool keys it; false when it does not fit
    // the 1,024-byte buffer.
    static bool NormaliseName(const char* name, std::string& out);

    std::map<std::string, IResource*> resources;
    FileLoader* fileLoader;
    unsigned int packageFlags = kAllPackages;
    std::string name;
    SemiAsyncTaskList* pendingLoad = nullptr;
    SemiAsyncTaskList* pendingUnload = nullptr;
};

class ResourceMgr {
public:
    static ResourceMgr* GetSingleton();
    ResourcePool* GetDefaultResourcePool() { return &defaultPool_; }
    void AddResourceFactory(IResourceFactory* factory) { factories_.insert(factory); }
    void RemoveResourceFactory(IResourceFactory* factory) { factories_.erase(factory); } // tests
    const std::set<IResourceFactory*>& Factories() const { return factories_; }

private:
    ResourcePool defaultPool_;
    std::set<IResourceFactory*> factories_;
};

// Makes the renderer's unloader for a pool (its pending unload).
SemiAsyncTaskList* MakeUnloader();

} // namespace RsrcManager

namespace FilenameSupport {
// Orders names case-insensitively with '/' and '\' equal and runs of
// separators counted as one.
int Compare(const char* a, const char* b);
} // namespace FilenameSupport
