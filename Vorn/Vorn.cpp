// The renderer engine's start-up and the engine object behind Vorn::IVorn.
#include "Vorn/Vorn.h"

#include <cstring>
#include <string>

#include "Components/Zuld/Zuld.h"
#include "Vorn/HostRender.h"
#include "Vorn/PVSEngineHook.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/SceneServices.h"
#include "Vorn/ResourceLoading.h"
#include "core/CDArbiter.h"
#include "core/DbgPrint.h"
#include "core/DebugOutput.h"
#include "core/IOPModules.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"

namespace Vorn {

namespace {

// What LoadResource returns for a name that a dependency handler took.
struct TakenByHandler : RsrcManager::IResource {};
TakenByHandler g_takenByHandler;

class VornInternal;
VornInternal* g_engine = nullptr;

class VornInternal : public IVorn {
public:
    explicit VornInternal(const VornInitBlock& block)
        : fileManager(block.fileManager), titleName(block.platformBlock ? block.platformBlock->titleName : "") {
        sceneProperties.gamma = &gamma;
    }
    // A deleted engine is no longer the running one; its input manager goes
    // with it (the pad back end and the maps it was built over stay).
    ~VornInternal() override {
        if (g_engine == this) g_engine = nullptr;
        delete inputManager;
    }
    // Builds the input library: the pad back end, the map generator, the
    // configuration manager and the mapper once per run, then a new manager
    // over them. Returns whether the manager opened.
    bool InitInput(const VornInitBlock* block);
    IInputManager* GetInputManager() override { return inputManager; }
    IFileManager* GetFileManager() override { return fileManager; }
    IVariableManager* GetVariableManager() override { return nullptr; }
    IDependencyManager* GetDependencyManager() override { return &dependencies; }
    RsrcManager::IResource* LoadResource(const RsrcManager::ResourceHandle& handle) override;
    void Reset() override;
    const char* GetTitleName() const override { return titleName.c_str(); }

    IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle, const MathLib::Matrix& matrix,
                                const char* name) override {
        return CreateHostInstance(handle, matrix, name);
    }
    // What is drawn before Begin belongs to the frame too (screen text is
    // queued between frames).
    void Begin(float step) override {
        scene.Begin(step);
        if (QIBBackEndRunning()) QIBBegin(gamma.scale, step);
    }
    void Render(ICamera* camera) override {
        if (camera) background = camera->GetBackgroundColour();
        scene.Render(camera);
        PVSRenderView(camera); // visibility: Render step 4
        if (camera && QIBBackEndRunning()) RenderThroughBackEnd(*camera, frame.current, gamma.scale);
    }
    // The frame is kept as the last one shown. The wait for the vertical
    // blank is the platform's frame hook, which the caller's frame loop runs
    // once per iteration (it also ends a run after BRONDELS_FRAMES frames).
    void End() override {
        FrameRecord& f = frame.current;
        f.ambient = lights.ambient;
        f.gammaScale = gamma.scale;
        f.gammaExposure = gamma.exposure;
        f.gammaValue = gamma.gamma;
        f.gammaNegative = gamma.negative;
        f.gammaColouration = gamma.colouration;
        f.gammaAdd = gamma.add;
        f.gammaMultiply = gamma.multiply;
        f.motionBlur = scene.postEffects.motionBlur;
        if (QIBBackEndRunning()) EndThroughBackEnd(frame.current);
        frame.End(background);
    }
    IWorldManager* GetWorldManager() override { return &frame; }
    ILightManager* GetLightManager() override { return &lights; }
    IGammaManager* GetGammaManager() override { return &gamma; }
    ISceneProperties* GetSceneProperties() override { return &sceneProperties; }
    ITriangleRenderer* GetTriangleRenderer() override { return &frame; }
    IDecalManager* GetDecalManager() override { return &scene.decals; }
    IPostEffectManager* GetPostEffectManager() override { return &scene.postEffects; }
    IViewport* GetDisplayViewport() override { return &scene.display; }
    HostScene* GetHostScene() override { return &scene; }
    const FrameRecord& GetLastFrame() const override { return frame.last; }

private:
    HostFrame frame;
    HostScene scene;
    Colour background;
    HostLightManager lights;
    HostGammaManager gamma;
    HostSceneProperties sceneProperties;
    IFileManager* fileManager;
    std::string titleName;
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

RsrcManager::IResource* VornInternal::LoadResource(const RsrcManager::ResourceHandle& handle) {
    if (!handle.pool || !handle.name) return nullptr;
    if (RsrcManager::IResource* r = handle.pool->LoadResource(handle.name)) return r;
    const char* dot = std::strrchr(handle.name, '.');
    const char* ext = dot ? dot : handle.name;
    const char* equals = std::strchr(ext, '=');
    int length = equals ? static_cast<int>(equals - ext) : 0x7fffffff;
    if (dependencies.HandleDependency(handle.name, ext, length)) return &g_takenByHandler;
    DbgPrint("User dependency manager failed to find a match for '%s'\n", handle.name);
    return nullptr;
}

void VornInternal::Reset() {
    ResetResources();
    QIBReset();
    PVSForgetMap(); // visibility: Reset step 9
}

} // namespace

const FrameRecord& IVorn::GetLastFrame() const {
    static const FrameRecord none;
    return none;
}

const char* EngineTitleName() {
    return g_engine ? g_engine->GetTitleName() : gVornTitleName;
}

RsrcManager::IResource* LoadResourceThroughEngine(IVorn* engine, const RsrcManager::ResourceHandle& handle) {
    if (!engine) engine = g_engine;
    if (engine) return engine->LoadResource(handle);
    return handle.pool ? handle.pool->LoadResource(handle.name) : nullptr;
}

void QIBStartup(const PlatformInitBlock& block, bool) {
    use_cd = block.useCD;
    big_file = block.useCD;
    use_dvd = block.useDVD;
    disk_boot = block.diskBoot;
    ResetHardware();
    InitFilesystem(block.titleName.c_str(), block.hostPrefix);
    CTTYManager::Init();
    IOPLoadModules();
}

// The CD-arbiter client is opened once the modules are loaded (media 0 host,
// 1 CD, 2 DVD): the tray checker and the back end's stream manager share it.
static void StartStreamManager(const PlatformInitBlock& block) {
    if (!CFileCDA::_instance) CFileCDA::_instance = new CFileCDA;
    CFileCDA::_instance->Init(block.useCD ? (block.useDVD ? 2u : 1u) : 0u);
}

void SendStatusMessage(const char* message) {
    scePrintf("VornStatus:");
    scePrintf("%s", message ? message : "");
    scePrintf("\n");
}

void FinaliseVorn() {
    SendStatusMessage("Vorn begins finalisation");
    if (g_engine) g_engine->Finalise();
    SendStatusMessage("Vorn completes finalisation");
}

IVorn* InitialiseVorn(const VornInitBlock& block) {
    if (block.platformBlock) {
        QIBStartup(*block.platformBlock, false);
        StartStreamManager(*block.platformBlock);
        QIBStartBackEnd(*block.platformBlock, block.flags);
    }
    static ShaderFactory shaders;
    RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&shaders);
    RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&ZULD::g_skeletonTemplateFactory);
    auto* engine = new VornInternal(block);
    g_engine = engine;
    SetEngineFileManager(block.fileManager);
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
