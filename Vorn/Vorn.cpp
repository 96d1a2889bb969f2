// The renderer engine's start-up and the engine object behind Vorn::IVorn.
#include "Vorn/Vorn.h"

namespace Vorn {

bool use_cd = false;
bool big_file = false;
bool use_dvd = false;
bool disk_boot = true;

namespace {

class VornEngine : public IVorn {
public:
    explicit VornEngine(const VornInitBlock& block) : fileManager(block.fileManager) {}
    IInputManager* GetInputManager() override { return nullptr; }
    IFileManager* GetFileManager() override { return fileManager; }
    IVariableManager* GetVariableManager() override { return nullptr; }
    IDependencyManager* GetDependencyManager() override { return &dependencies; }

private:
    IFileManager* fileManager;
    DependencyManager dependencies;
};

} // namespace

void QIBStartup(const PlatformInitBlock& block, bool) {
    use_cd = block.useCD;
    big_file = block.useCD;
    use_dvd = block.useDVD;
    disk_boot = block.diskBoot;
    // The platform start-up steps (hardware reset, file system, debug
    // channels, I/O-processor modules) are added here with the disc layer.
}

IVorn* InitialiseVorn(const VornInitBlock& block) {
    if (block.platformBlock) QIBStartup(*block.platformBlock, false);
    return new VornEngine(block);
}

void DependencyManager::AddDependencyHandler(IDependencyHandler* handler) {
    if (!handler) return;
    for (IDependencyHandler* h : handlers)
        if (h == handler) return;
    handlers.push_back(handler);
}

void DependencyManager::RemoveDependencyHandler(IDependencyHandler* handler) {
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        if (*it == handler) {
            handlers.erase(it);
            return;
        }
    }
}

bool DependencyManager::HandleDependency(const char* fileName, const char* type, int typeLength) {
    for (IDependencyHandler* h : handlers)
        if (h->HandleDependency(fileName, type, typeLength)) return true;
    return false;
}

} // namespace Vorn
