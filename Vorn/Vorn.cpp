// The renderer engine's start-up and the engine object behind Vorn::IVorn.
#include "Vorn/Vorn.h"

#include "core/InSysConfig.h"
#include "core/Ps2Input.h"

namespace Vorn {

bool use_cd = false;
bool big_file = false;
bool use_dvd = false;
bool disk_boot = true;

namespace {

class VornInternal : public IVorn {
public:
    explicit VornInternal(const VornInitBlock& block) : fileManager(block.fileManager) {}
    // Builds the input library: the pad back end, the map generator, the
    // configuration manager and the mapper once per run, then a new manager
    // over them. Returns whether the manager opened.
    bool InitInput(const VornInitBlock* block);
    IInputManager* GetInputManager() override { return inputManager; }
    IFileManager* GetFileManager() override { return fileManager; }
    IVariableManager* GetVariableManager() override { return nullptr; }
    IDependencyManager* GetDependencyManager() override { return &dependencies; }

private:
    IFileManager* fileManager;
    DependencyManager dependencies;
    InSys::Manager* inputManager = nullptr;
};

bool VornInternal::InitInput(const VornInitBlock* block) {
    static Ps2Input::Ps2DeviceManager* devices = nullptr;
    static InSys::SimpleControlMapGenerator* generator = nullptr;
    static InSys::SimpleConfigManager* config = nullptr;
    static InSys::SimpleControlMapper* mapper = nullptr;
    const unsigned flags = block ? block->inputFlags : 0;
    if (!devices) devices = new Ps2Input::Ps2DeviceManager((flags & 1) != 0, (flags & 2) != 0);
    if (!generator) generator = new InSys::SimpleControlMapGenerator;
    if (!config) config = new InSys::SimpleConfigManager(generator);
    if (!mapper) mapper = new InSys::SimpleControlMapper;
    inputManager = new InSys::Manager(devices, config, mapper);
    return inputManager->Open();
}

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
    auto* engine = new VornInternal(block);
    engine->InitInput(&block);
    return engine;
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
