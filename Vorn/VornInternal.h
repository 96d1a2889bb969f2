// The engine object behind Vorn::IVorn and the managers it owns.
#pragma once

#include <string>
#include <vector>

#include "Vorn/DecalManager.h"
#include "Vorn/GammaManager.h"
#include "Vorn/HostRender.h"
#include "Vorn/LightManager.h"
#include "Vorn/InstanceFactory.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PostEffects.h"
#include "Vorn/SceneProperties.h"
#include "Vorn/Transform.h"
#include "Vorn/VariableManager.h"
#include "Vorn/Vorn.h"
#include "Vorn/WorldManager.h"
#include "core/InSysConfig.h"
#include "core/ResourceManager.h"

namespace Vorn {

class IPVSManagerInternal;

// The PS2 device: the three standard viewports of the 640 x 480 screen and
// the brightness of the last measured picture.
class PS2Device : public IDevice {
public:
    explicit PS2Device(const VornInitBlock& block);
    ~PS2Device() override;
    PS2Device(const PS2Device&) = delete;
    PS2Device& operator=(const PS2Device&) = delete;
    IViewport* GetScreenViewport() override { return screen; }
    IViewport* GetDisplayViewport() override { return display; }
    IViewport* GetSafeAreaViewport() override { return safeArea; }
    PS2Device* GetPS2DeviceInterface() override { return this; }
    // The brightness of the last measured picture, 0 to 255; -1 before the
    // first measurement or after a viewport too small to measure.
    int GetAveragePixelBrightness() const override { return averagePixelBrightness; }
    // Measures the frame's read-back sample over the rendered viewport.
    void CalculateAveragePixelBrightness(const IViewport* viewport);

private:
    Viewport* screen;
    Viewport* display;
    Viewport* safeArea;
    int averagePixelBrightness = -1;
};

// The mean of the red, green and blue bytes of every second sample of every
// second row of the 32 x 32 sample (rows of 128 bytes) under the viewport
// (one sample per 20 x 15 screen pixels), clipped to the sample; -1 for a
// viewport too small to measure.
int CalculateAveragePixelBrightness(const std::uint8_t* sample, const IViewport* viewport);

// One stored triangle: its material and three vertices.
struct Triangle {
    unsigned int material = 0;
    TriangleVertex v[3];
};

// The triangle pool the bridge draws from: world triangles fill the array
// from its start, screen triangles from its end, on one capacity.
struct QIBTriInfo {
    std::vector<Triangle> triangles;
    int capacity = 0;
    int worldCount = 0;
    int screenCount = 0;
};

// The triangle renderer: complete triangles go to its pool; screen quads go
// to the bridge's screen triangles that the next QIBRender draws; Reset
// drops what is left.
class TriangleRenderer : public ITriangleRenderer {
public:
    static constexpr unsigned int kNoMaterial = 0xFFFFFFFFu;
    // Registers its pool with the bridge; the destructor lets go of it.
    explicit TriangleRenderer(int capacity = 0);
    ~TriangleRenderer() override;
    TriangleRenderer(const TriangleRenderer&) = delete;
    TriangleRenderer& operator=(const TriangleRenderer&) = delete;
    // A package texture of the name gives its handle (drawn textured);
    // otherwise the shader resource's material number (drawn untextured; the
    // same shader keeps its first number until a reset), or -1.
    int FindMaterial(const RsrcManager::ResourceHandle& handle) override;
    void BeginTriangleList(unsigned int material, bool screenSpace) override;
    void BeginTriangleStrip(unsigned int material, bool screenSpace) override;
    void RegisterVertex(const TriangleVertex& vertex) override;
    void End() override;
    void DrawScreenQuad(const ScreenQuad& quad) override;
    void Reset() override;
    IMaterial* GetMaterial(int number) override;

    // Every material handed out so far, by number.
    std::vector<IMaterial*> materials;
    QIBTriInfo info;
    bool strip = false;
    bool screenSpace = false;
    int vertexIndex = 0;
    unsigned int material = 0;

private:
    void Begin(unsigned int m, bool screen, bool isStrip);
    void Complete(Triangle& t);
};

// The engine object lives for the whole run: its destructor only lets go of
// the title (Finalise deletes the managers).
// Managers other platforms of the engine have; this one answers null.
class IVisibilityManager;
class IShadowBufferManager;
class IVariableManagerInternal;
class IPostEffectManagerInternal;
class ISceneRoot;
class IFont;

class VornInternal : public IVorn, public IQuarterScreenFxManager {
public:

    bool LoadMapFile(const RsrcManager::ResourceHandle& handle) override;
    bool LoadMapFileAsynchronously(const RsrcManager::ResourceHandle& handle) override;
    RsrcManager::IResource* LoadResource(const RsrcManager::ResourceHandle& handle) override;
    void Reset() override;
    IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle, const MathLib::Matrix& matrix,
                                const char* name) override;
    IRenderable* GetInstance(const char* name) override;
    void Begin(float timeStep) override;
    void Render(ICamera* camera) override;
    void End() override;
    IWorldManager* GetWorldManager() override { return worldManager; }
    ILightManager* GetLightManager() override { return lightManager; }
    ILightManagerInternal* GetLightManagerInternal() { return lightManager; }
    IInputManager* GetInputManager() override { return inputManager; }
    IPostEffectManager* GetPostEffectManager() override { return postEffectManager; }
    IFileManager* GetFileManager() override { return fileManager; }
    IGammaManager* GetGammaManager() override { return gammaManager; }
    IShaderManager* GetShaderManager() override { return nullptr; }
    ITriangleRenderer* GetTriangleRenderer() override { return initialised ? triangleRenderer : nullptr; }
    // A new renderer of the capacity and hint flags; the caller owns it.
    IPrimitiveRenderer* GetPointSpriteRenderer(int count, int flags) override;
    IPrimitiveRenderer* GetQuadListRenderer(int count, int flags) override;
    IDecalManager* GetDecalManager() override { return decalManager; }
    ITransformManager* GetTransformManager() override { return transformManager; }
    IViewport* GetScreenViewport() override { return device ? device->GetScreenViewport() : nullptr; }
    IViewport* GetDisplayViewport() override { return device ? device->GetDisplayViewport() : nullptr; }
    IViewport* GetSafeAreaViewport() override { return device ? device->GetSafeAreaViewport() : nullptr; }
    ISceneProperties* GetSceneProperties() override { return initialised ? sceneProperties : nullptr; }
    // This program's engine keeps no named variables: the game skips every
    // use of the store. A development boot's -worldvariable sets the world's
    // variables (World::GetVariable) instead.
    IVariableManager* GetVariableManager() override { return nullptr; }
    IDependencyManager* GetDependencyManager() override { return dependencyManager; }
    IFullScreenEffect* GetFullScreenEffect(const RsrcManager::ResourceHandle& handle) override {
        return CreateFullScreenEffect(handle);
    }
    IQuarterScreenFxManager* GetQuarterScreenFxManager() override { return this; }
    IObjectLightInfo* GetObjectLightInfo() override { return objectLightInfo; }
    void Finalise() override;
    const char* GetTitleName() const override { return titleName.c_str(); }

    void Initialise(const VornInitBlock& block, const PlatformInitBlock& platform);
    InstanceManager* GetInstanceManager() { return instanceManager; }
    IDevice* GetDevice() { return device; }
    ICollisionManager* GetCollisionManager() { return collisionManager; }
    RsrcManager::ResourcePool* GetPersistantResourcePool() { return persistentPool; }
    void SetTitleName(const char* name) { titleName = name ? name : ""; }
    // The engine operations with fixed answers on this platform: no
    // visibility manager of that kind (maps bring their portal file, see
    // GetPVSManager), shadow buffers, variables, internal post-effect
    // manager, scene root or font, and a time of 0.
    IVisibilityManager* GetVisibilityManager() { return nullptr; }
    IShadowBufferManager* GetShadowBufferManager() { return nullptr; }
    IVariableManagerInternal* GetVariableManagerInternal() { return nullptr; }
    IPostEffectManagerInternal* GetPostEffectManagerInternal() { return nullptr; }
    ISceneRoot* GetSceneRoot() { return nullptr; }
    float GetTime() const { return 0.0f; }
    IFont* GetFont() { return nullptr; }
    bool IsInitialised() const { return initialised; }
    // The map's visibility and its cell flags (null without a map).
    IPVSManagerInternal* GetPVSManager() { return visibilityManager; }
    int GetCellCount() const { return cellCount; }
    // Makes a map's visibility the current one: one cell flag per cell,
    // handed to the back end as its portal switches.
    void AdoptVisibility(IPVSManagerInternal* pvs);
    // The asynchronous map load's share: forgetting the previous map's
    // visibility when it starts, the ambient and the portal file at its end.
    void DropMapVisibility();
    void FinishAsynchronousMap(const char* mapName);
    const bool* GetCellFlags() const { return cellFlags; }

    void SetMultiplyBlend(QuarterBits quarters, const Colour& colour) override;
    void SetAlphaBlend(QuarterBits quarters, const Colour& colour) override;
    void SetGreyscaleAdditiveBlend(QuarterBits quarters, unsigned char amount) override;

    // The screen quarters a viewport covers, and the render pass flags of a
    // scene request.
    static unsigned int QuartersOf(const IViewport& viewport);
    static unsigned int PassFlags(int sceneRequest);

private:
    bool InitInput(const VornInitBlock* block);
    // Hands the back end no portal switches, then frees the cell flags.
    void FreeCellFlags();
    // The map's portal file, when there is one, makes its visibility.
    void LoadPortalFile(const char* mapName);
    void TraceVisibleCells();

    std::string titleName;
    InSys::Manager* inputManager = nullptr;
    IFileManager* fileManager = nullptr;
    GammaManagerPlatform* gammaManager = nullptr;
    LightManager* lightManager = nullptr;
    PS2Device* device = nullptr;
    TransformManager* transformManager = nullptr;
    WorldManager* worldManager = nullptr;
    IPVSManagerInternal* visibilityManager = nullptr;
    DependencyManager* dependencyManager = nullptr;
    TriangleRenderer* triangleRenderer = nullptr;
    RsrcManager::ResourcePool* persistentPool = nullptr;
    PostEffectManager* postEffectManager = nullptr;
    PostEffectManagerRenderable* postEffectRenderable = nullptr;
    SceneProperties* sceneProperties = nullptr;
    DecalManager* decalManager = nullptr;
    ICollisionManager* collisionManager = nullptr;
    IObjectLightInfo* objectLightInfo = nullptr;
    InstanceManager* instanceManager = nullptr;
    int cellCount = 0;
    bool* cellFlags = nullptr;
    std::vector<int> tracedCells; // the visible cells last traced
    bool cellsTraced = false;
    bool fieldRendering = false;
    bool initialised = false;
};

extern VornInternal theVornInternal;

// A 32-bit depth buffer cannot go with an accumulation buffer in frame
// rendering: says so, then renders in fields without accumulation (the
// render flags' bit 4). True when it changed the settings.
bool SettleDepthBuffer(PlatformInitBlock& platform, unsigned int& renderFlags);

// The portal file of a map: its name with the last three characters made
// "ptl" ("" for a name shorter than three characters).
std::string PortalFileName(const char* mapName);
// The engine's own pointer to itself, set when the engine unit is built. The
// game keeps the pointer InitialiseVorn hands back in the global `theVorn`
// (core/MainLoop.h), null until start-up; the two names never stand for one
// another.
extern IVorn* theVornEngine;

} // namespace Vorn
