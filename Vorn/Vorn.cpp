// The renderer engine's start-up and the engine object behind Vorn::IVorn.
#include "Vorn/Vorn.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "Vorn/DecalManager.h"
#include "Vorn/HostRender.h"
#include "Vorn/ModelResource.h"
#include "Vorn/ObjectLightInfo.h"
#include "Vorn/PrimitiveRenderer.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBFx.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/PVS.h"
#include "Vorn/ResourceLoading.h"
#include "Vorn/Transform.h"
#include "Vorn/VornInternal.h"
#include "Vorn/WorldManager.h"
#include "core/DbgPrint.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

namespace Vorn {

// Starts, runs and stops the renderer through this one static engine object, which InitialiseVorn
// returns as an IVorn pointer. InitialiseVorn settles the platform settings, starts the back end
// when a platform block is given, then has Initialise build the managers and finish with Reset. A
// frame is Begin, Render for each camera, then End, while TriangleRenderer gathers the game's
// triangles in a buffer it registers with the back end. Resources are looked for in their pool
// first and then offered to the dependency handlers. Finalise deletes most managers but leaves
// some objects for the next start to reuse.
VornInternal theVornInternal;
IVorn* theVornEngine = &theVornInternal;

namespace {

// What LoadResource returns for a name that a dependency handler took.
struct TakenByHandler : RsrcManager::IResource {};
// Only its address matters: it tells the caller of LoadResource that a handler took the name. It
// is a static object, so it must not be deleted.
TakenByHandler g_takenByHandler;

// The engine's start-up and reset steps are reported on the render trace.
void Status(const char* message) {
    // SendStatusMessage itself prints unconditionally; the trace test applies only to messages
    // sent through here.
    if (platform::TraceOn("render")) SendStatusMessage(message);
}

} // namespace

// Each viewport is cut from the one before, so the class must declare screen, display and safeArea
// in that order, because members are initialised in declaration order. The screen's aspect factor
// is 4/3 x 480/640 = 1.
PS2Device::PS2Device(const VornInitBlock&)
    : screen(new Viewport(nullptr, 0.0f, 0.0f, 480.0f, 640.0f, 4.0f / 3.0f)),
      display(static_cast<Viewport*>(screen->CreateSubViewport(4.0f / 3.0f))),
      safeArea(static_cast<Viewport*>(display->CreateSubViewport(0.8f, 0.8f))) {}

// Sub-viewports belong to whoever made them, so all three are deleted here, each before the parent
// it points to.
PS2Device::~PS2Device() {
    delete safeArea;
    delete display;
    delete screen;
}

// Goes straight to the back end: it uses no slot of the triangle buffer and needs no Begin.
void TriangleRenderer::DrawScreenQuad(const ScreenQuad& quad) {
    QIBAddScreenQuad(quad.x0, quad.y0, quad.x1, quad.y1, quad.colour);
}

// The buffer gets its full size at once because it is filled from both ends. A negative capacity
// counts as 0, and RegisterVertex then drops every vertex.
TriangleRenderer::TriangleRenderer(int capacity) {
    info.capacity = capacity > 0 ? capacity : 0;
    Triangle blank;
    for (TriangleVertex& v : blank.v) v = TriangleVertex{MathLib::Vec3f{0, 0, 0}, 0.0f, 0.0f, Colour(1.0f, 1.0f, 1.0f, 1.0f)};
    info.triangles.assign(static_cast<size_t>(info.capacity), blank);
    Reset();
    QIBTriRendSetInfo(&info);
}

// The back end holds a pointer to info, which dies with this object. It is cleared only if it is
// still ours, so a renderer registered later keeps its place.
TriangleRenderer::~TriangleRenderer() {
    if (QIBTriRendGetInfo() == &info) QIBTriRendSetInfo(nullptr);
}

// Tries the package textures first and returns the back end's handle; otherwise returns the
// shader's index in materials, adding it on first use. Gives -1 when neither knows the name.
// GetMaterial understands only the indices.
int TriangleRenderer::FindMaterial(const RsrcManager::ResourceHandle& handle) {
    if (handle.name) {
        // A handle without a pool searches every package.
        const int packages = handle.pool ? static_cast<int>(handle.pool->packageFlags)
                                         : static_cast<int>(RsrcManager::ResourcePool::kAllPackages);
        if (const std::uint32_t texture = QIBFindTextureHandle(handle.name, packages))
            return static_cast<int>(texture);
    }
    ShaderResource* shader = FindShaderResource(handle);
    if (!shader) return -1;
    for (std::size_t i = 0; i < materials.size(); ++i)
        if (materials[i] == shader) return static_cast<int>(i);
    // Shaders are only appended, so numbers already handed out stay valid until
    // VornInternal::Reset clears the list.
    materials.push_back(shader);
    return static_cast<int>(materials.size() - 1);
}

// Leaves vertexIndex alone: End is what zeroes it. A strip begun without ending the previous one
// would go on counting from the old vertex.
void TriangleRenderer::Begin(unsigned int m, bool screen, bool isStrip) {
    material = m;
    screenSpace = screen;
    strip = isStrip;
}

void TriangleRenderer::BeginTriangleList(unsigned int m, bool screen) {
    Begin(m, screen, false);
}

void TriangleRenderer::BeginTriangleStrip(unsigned int m, bool screen) {
    Begin(m, screen, true);
}

// A triangle still short of vertices is dropped: its slot was never counted, so the next triangle
// writes over it.
void TriangleRenderer::End() {
    vertexIndex = 0;
}

IMaterial* TriangleRenderer::GetMaterial(int number) {
    if (number < 0 || static_cast<std::size_t>(number) >= materials.size()) return nullptr;
    return materials[static_cast<std::size_t>(number)];
}

// Raising the count is what commits a slot; until then the same slot is handed out again for the
// next vertex.
void TriangleRenderer::Complete(Triangle& t) {
    t.material = material;
    ++(screenSpace ? info.screenCount : info.worldCount);
}

// World triangles fill the buffer from the front and screen triangles from the back, so the two
// share one capacity and are full when their counts add up to it. Vertices that arrive then, or
// without a material, are ignored and do not advance vertexIndex.
void TriangleRenderer::RegisterVertex(const TriangleVertex& v) {
    if (material == kNoMaterial || info.worldCount + info.screenCount >= info.capacity) return;
    const int count = screenSpace ? info.screenCount : info.worldCount;
    // With capacity 100, 3 world and 2 screen triangles, the next world slot is 3 and the next
    // screen slot is 100 - 2 - 1 = 97.
    Triangle& slot = info.triangles[static_cast<size_t>(screenSpace ? info.capacity - count - 1 : count)];
    if (!strip) {
        // A list vertex after an unended strip starts a new triangle.
        if (vertexIndex >= 3) vertexIndex = 0;
        slot.v[vertexIndex] = v;
        if (++vertexIndex == 3) {
            vertexIndex = 0;
            Complete(slot);
        }
        return;
    }
    // In a strip the index runs on past 2, and its parity picks the winding. Vertices A, B, C, D,
    // E give ABC, then for D (index 3) CBD, then for E (index 4) CDE.
    const int index = vertexIndex++;
    if (index < 3) {
        slot.v[index] = v;
        if (index == 2) Complete(slot);
        return;
    }
    // Later strip vertices build on the previous triangle of this kind; with
    // none there is nothing to build on.
    if (count == 0) return;
    // Screen triangles grow downwards, so the previous one lies just above the slot: with capacity
    // 100 and a count of 2, the slot is 97 and the previous triangle 98.
    const Triangle& prev = info.triangles[static_cast<size_t>(screenSpace ? info.capacity - count : count - 1)];
    // Odd vertices (previous third, previous second, v), even ones
    // (previous first, previous third, v): both keep the strip's triangles
    // and their winding.
    const TriangleVertex a = (index & 1) ? prev.v[2] : prev.v[0];
    const TriangleVertex b = (index & 1) ? prev.v[1] : prev.v[2];
    slot.v[0] = a;
    slot.v[1] = b;
    slot.v[2] = v;
    Complete(slot);
}

// Only the counts go back to zero; old triangles stay in the buffer until overwritten. The
// materials list is kept too, so material numbers survive the Reset that End makes each frame.
void TriangleRenderer::Reset() {
    QIBClearScreenTriangles();
    info.worldCount = info.screenCount = 0;
    vertexIndex = 0;
    material = 0;
}

// Makes a new renderer on every call, and the engine keeps no pointer to it here.
IPrimitiveRenderer* VornInternal::GetPointSpriteRenderer(int count, int flags) {
    return new PointSpriteRenderer(count, flags);
}

IPrimitiveRenderer* VornInternal::GetQuadListRenderer(int count, int flags) {
    return new QuadListRenderer(count, flags);
}

// The four helpers are made once and reused by every later start; only the manager over them is
// remade. A null block means no input flags.
bool VornInternal::InitInput(const VornInitBlock* block) {
    static Ps2Input::Ps2DeviceManager* devices = nullptr;
    static InSys::SimpleControlMapGenerator* generator = nullptr;
    static InSys::SimpleConfigManager* config = nullptr;
    static InSys::SimpleControlMapper* mapper = nullptr;
    const unsigned flags = block ? block->inputFlags : 0;
    // The flags count only on the first call, since the device manager is kept afterwards.
    if (!devices) devices = new Ps2Input::Ps2DeviceManager((flags & 1) != 0, (flags & 2) != 0);
    if (!generator) generator = new InSys::SimpleControlMapGenerator;
    if (!config) config = new InSys::SimpleConfigManager(generator);
    if (!mapper) mapper = new InSys::SimpleControlMapper;
    // Finalise leaves the input manager alone, so the one from an earlier start is deleted here.
    delete inputManager;
    inputManager = new InSys::Manager(devices, config, mapper);
    return inputManager->Open();
}

// Builds the engine's managers in dependency order and can be called again: a running engine is
// finalised first. Objects that outlive Finalise are tested for null and reused instead of being
// made twice.
void VornInternal::Initialise(const VornInitBlock& block, const PlatformInitBlock& platform) {
    // A second start (tests) begins from nothing.
    if (initialised) Finalise();
    // 1.
    fileManager = block.fileManager;
    collisionManager = block.collisionManager;
    SetEngineFileManager(fileManager);
    // 2.
    InitInput(&block);
    // 3.
    SetTitleName(platform.titleName.c_str());
    // 4. The resource factories, each once.
    static ShaderResourceFactory shaders;
    // The resource manager is a singleton that outlasts a restart, so adding the factories again
    // would register them twice.
    static bool registered = false;
    if (!registered) {
        RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&shaders);
        RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&g_modelFactory);
        RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&ZULD::g_skeletonTemplateFactory);
        registered = true;
    }
    // 5.
    device = new PS2Device(block);
    dependencyManager = new DependencyManager;
    lightManager = new LightManager;
    transformManager = new TransformManager;
    worldManager = new WorldManager;
    postEffectManager = new PostEffectManager;
    postEffectRenderable = new PostEffectManagerRenderable(postEffectManager);
    // The set refers to this object from now on, so Finalise has to remove it before deleting it.
    QIBGetPostWorldRenderableSet()->Add(postEffectRenderable);
    // 7 comes first here: the scene properties read the gamma scale.
    gammaManager = new GammaManagerPlatform;
    // The scene properties outlive Finalise; a restart only points them at the new gamma manager
    // and device, so pointers the game holds to them stay valid.
    if (!sceneProperties) sceneProperties = new SceneProperties(gammaManager, device);
    else sceneProperties->Bind(gammaManager, device);
    // One triangle for each 100 of the size: 0x21000 is 135168, which gives 1351. A size of 0
    // leaves a renderer that accepts nothing. The renderer outlives Finalise, so a later start's
    // size has no effect.
    if (!triangleRenderer) triangleRenderer = new TriangleRenderer(static_cast<int>(block.immediateTriangleBufferSize / 100u));
    if (!persistentPool) persistentPool = new RsrcManager::ResourcePool;
    // 6.
    visibilityManager = nullptr;
    cellCount = 0;
    cellFlags = nullptr;
    // Render halves the viewport's vertical extent while this is set.
    fieldRendering = platform.fieldMode != 0;
    // 7. The gamma manager (made above) applies its ramp once.
    gammaManager->ApplyGammaRamp(nullptr);
    // 8.
    decalManager = new DecalManager(block.decalBufferBytes);
    objectLightInfo = IObjectLightInfo::CreateObjectLightInfo();
    // Every manager must exist by this point, because the Reset that follows resets them and also
    // creates the instance manager, without which CreateInstance returns null.
    initialised = true;
    // 9.
    Reset();
}

// Does nothing unless the engine is started, so a repeated call is harmless. The input manager,
// scene properties, triangle renderer, instance manager and persistent pool are left for the next
// start.
void VornInternal::Finalise() {
    if (!initialised) return;
    FreeCellFlags();
    delete visibilityManager;
    visibilityManager = nullptr;
    delete worldManager;
    worldManager = nullptr;
    delete transformManager;
    transformManager = nullptr;
    delete lightManager;
    lightManager = nullptr;
    delete dependencyManager;
    dependencyManager = nullptr;
    delete device;
    device = nullptr;
    delete postEffectManager;
    postEffectManager = nullptr;
    QIBGetPostWorldRenderableSet()->Remove(postEffectRenderable);
    delete postEffectRenderable;
    postEffectRenderable = nullptr;
    // The scene properties stay, with nothing to read from.
    if (sceneProperties) sceneProperties->Bind(nullptr, nullptr);
    delete gammaManager;
    gammaManager = nullptr;
    delete decalManager;
    decalManager = nullptr;
    delete objectLightInfo;
    objectLightInfo = nullptr;
    // The game's collision hook is not kept past the engine's life.
    collisionManager = nullptr;
    initialised = false;
}

// cellCount keeps its old value, so code that walks the cells must test cellFlags as well.
void VornInternal::FreeCellFlags() {
    // The back end and the maps stop using the array before it goes.
    if (cellFlags) QIBSetPortalInfo(0, nullptr);
    delete[] cellFlags;
    cellFlags = nullptr;
}

// The first model instance of that name, in creation order.
IRenderable* VornInternal::GetInstance(const char* name) {
    return ModelInstance::GetInstance(name);
}

// The render channel lists the visible cells whenever they change.
void VornInternal::TraceVisibleCells() {
    if (!platform::TraceOn("render") || !cellFlags) return;
    std::vector<int> visible;
    for (int i = 0; i < cellCount; ++i)
        if (cellFlags[i]) visible.push_back(i);
    // Without cellsTraced, a first list that is empty would equal the empty tracedCells and never
    // be printed.
    if (cellsTraced && visible == tracedCells) return;
    std::string line = "render: visible cells";
    for (int c : visible) line += " " + std::to_string(c);
    if (visible.empty()) line += " none";
    scePrintf("%s\n", line.c_str());
    tracedCells = std::move(visible);
    cellsTraced = true;
}

// Asks the handle's pool first and offers the name to the dependency handlers only if that fails.
// A handle without a pool or a name gives null at once, with no message.
RsrcManager::IResource* VornInternal::LoadResource(const RsrcManager::ResourceHandle& handle) {
    if (!handle.pool || !handle.name) return nullptr;
    if (RsrcManager::IResource* r = handle.pool->LoadResource(handle.name)) return r;
    if (!dependencyManager) return nullptr;
    const char* dot = std::strrchr(handle.name, '.');
    const char* ext = dot ? dot : handle.name;
    const char* equals = std::strchr(ext, '=');
    // The type runs from the last dot, dot included, up to an equals sign: "b.fx=2" gives ".fx=2"
    // with length 3. Without an equals sign the length is the largest int, meaning no limit;
    // without a dot the whole name serves as the type.
    int length = equals ? static_cast<int>(equals - ext) : 0x7fffffff;
    if (dependencyManager->HandleDependency(handle.name, ext, length)) return &g_takenByHandler;
    scePrintf("User dependency manager failed to find a match for '%s'\n", handle.name);
    return nullptr;
}

// Runs at the end of every start and whenever the game empties a level. The managers are tested
// because Finalise leaves them null.
void VornInternal::Reset() {
    ResetResources();
    Status("Resource pool emptied");
    QIBReset();
    Status("QIB reset");
    if (postEffectManager) postEffectManager->Reset();
    Status("PEM reset");
    if (gammaManager) gammaManager->Reset();
    Status("GammaManager reset");
    if (triangleRenderer) {
        triangleRenderer->Reset();
        // The shaders behind the material numbers went with the resource
        // pool: numbers start again (the blob shadow's with them).
        triangleRenderer->materials.clear();
    }
    Status("Triangle renderer reset");
    if (lightManager) lightManager->Reset();
    Status("Light manager reset");
    if (decalManager) decalManager->Reset();
    gBlobShader = 0;
    // The instance factories afresh, in their order.
    if (!instanceManager) instanceManager = new InstanceManager;
    // The manager object is kept but emptied, so that adding the engine's factories again does not
    // duplicate them.
    instanceManager->Clear();
    AddEngineFactories(*instanceManager);
    FreeCellFlags();
    // With no visibility manager, Render skips its whole visibility step.
    delete visibilityManager;
    visibilityManager = nullptr;
    if (platform::TraceOn("render")) scePrintf("render: reset\n");
}

IRenderable* VornInternal::CreateInstance(const RsrcManager::ResourceHandle& handle, const MathLib::Matrix& matrix,
                                          const char* name) {
    IRenderable* made = instanceManager ? instanceManager->CreateInstance(handle) : nullptr;
    if (!made) return nullptr;
    made->SetMatrix(matrix);
    made->SetInstanceName(name ? name : "");
    return made;
}

// A gamma scale of 1 stands in while there is no gamma manager. The light choice is updated here,
// once a frame, not once per camera.
void VornInternal::Begin(float timeStep) {
    QIBBegin(gammaManager ? gammaManager->GetScale() : 1.0f, timeStep);
    if (objectLightInfo) objectLightInfo->Update();
}

// Starts from all four quarters and strikes out those the rectangle misses, split at x 320 and y
// 240. A rectangle from 320 to 640 across and 0 to 240 down gives 10, then 2, the top right; one
// that crosses a middle line keeps both sides.
unsigned int VornInternal::QuartersOf(const IViewport& v) {
    unsigned int q = 15;
    if (v.GetLeft() >= 320.0f) q = 10;
    if (v.GetRight() <= 320.0f) q &= ~(2u | 8u);
    if (v.GetTop() >= 240.0f) q &= ~(1u | 2u);
    if (v.GetBottom() <= 240.0f) q &= ~(4u | 8u);
    return q;
}

// Moves request bits 4, 5 and 6 down to 0, 1 and 2, and bit 31 to 3, so 0x50 becomes 5. All other
// bits are dropped, among them bit 0, which Render tests itself for the visibility step.
unsigned int VornInternal::PassFlags(int request) {
    const unsigned r = unsigned(request);
    unsigned f = 0;
    if (r & 0x10) f |= 1;
    if (r & 0x20) f |= 2;
    if (r & 0x40) f |= 4;
    if (r & 0x80000000u) f |= 8;
    return f;
}

// Draws one camera's view: viewport and matrices first, then visibility, then the back end's
// colour and effect settings, and the draw itself after them all. A null camera or an engine not
// started is ignored; past that test the managers are used without null checks.
void VornInternal::Render(ICamera* camera) {
    if (!camera || !initialised) return;
    const int request = camera->GetSceneRequest();
    // 1. A camera without a viewport renders to the whole display.
    IViewport* vp = camera->GetViewport();
    if (!vp) vp = device->GetDisplayViewport();
    const float s = fieldRendering ? 0.5f : 1.0f;
    // In field mode rows 0 to 480 become 0 to 240; the horizontal edges stay as they are.
    QIBSetViewport(vp->GetTop() * s, vp->GetBottom() * s, vp->GetLeft(), vp->GetRight());
    // 2.
    postEffectRenderable->viewport = vp;
    // 3.
    transformManager->SetWorldMatrix(MathLib::Matrix::_identity);
    // With the world matrix at the identity, the total comes out as view x projection, which the
    // visibility step below needs.
    transformManager->SetCameraMatrix(camera->GetCameraMatrix());
    transformManager->SetViewMatrix(camera->GetViewMatrix());
    transformManager->SetProjectionMatrix(camera->GetPerspectiveMatrix());
    transformManager->FlushChanges();
    // 4. The map's visibility for this view.
    if (visibilityManager && (request & 1)) {
        visibilityManager->Process(transformManager->GetCameraMatrix(), transformManager->GetViewMatrix(),
                                   transformManager->GetTotalMatrix());
        for (int i = 0; i < cellCount && cellFlags; ++i) cellFlags[i] = visibilityManager->IsCellVisible(i);
        // Every entry of the global instance list is a model instance.
        for (IRenderable* r : GetModelInstanceList()) {
            ModelInstance* instance = static_cast<ModelInstance*>(r);
            // Instances that are disabled or ignore the PVS are passed over, so they keep whatever
            // visibility they had.
            if (instance->IsEnabled() && !instance->IsIgnorePVS())
                instance->SetPVSVisibility(visibilityManager->IsBoxVisible(
                    instance->GetMatrix(), instance->GetBounds(), instance->GetPVSPoints()));
        }
        TraceVisibleCells();
    }
    // 5.
    MathLib::Matrix projection = camera->GetPerspectiveMatrix();
    // Works on a local copy, so the camera and the transform manager keep the unmapped matrix. It
    // has to follow QIBSetViewport, because the mapping uses the size of the last viewport set.
    TransformPerspectiveMatrix(projection);
    VornProjectionData data = camera->GetProjectionData();
    // 6. Motion blur on the quarters the viewport covers.
    if (request != 0x10) QIBFxSetMotionBlur(QuartersOf(*vp), postEffectManager->GetMotionBlurAmount());
    // 7.
    gammaManager->ApplyGammaRamp(device);
    // 8.
    const Colour background = camera->GetBackgroundColour();
    // The top byte is the alpha; only 255 there makes QIBRender clear the picture. The back end
    // wants the first and third colour bytes swapped, so 0xFF112233 is passed on as 0x332211.
    const unsigned int word = ColourWord(background);
    // 9.
    QIBSetDecolouriseAmount(1.0f - gammaManager->GetColouration());
    // 10.
    MathLib::Vec4f ambient = lightManager->GetAmbient().ToVec4f();
    QIBSetAmbientColour(ambient);
    // 11, 12. The picture is cleared only under a fully opaque background,
    // which is also what covers it while no map does.
    QIBSetBackground((word >> 16 & 0xFF) | (word & 0xFF00) | (word & 0xFF) << 16);
    QIBRender(&camera->GetCameraMatrix(), &projection, &data, (word >> 24) == 255, PassFlags(request),
              gammaManager->GetScale());
    // 13. The device measures the brightness of the picture under the viewport.
    device->GetPS2DeviceInterface()->CalculateAveragePixelBrightness(vp);
}

// Emptying the triangle renderer here means triangles last one frame and must be registered again
// for the next.
void VornInternal::End() {
    if (gammaManager) gammaManager->ApplyGammaRamp(device);
    if (triangleRenderer) triangleRenderer->Reset();
    QIBEnd();
}

void VornInternal::SetMultiplyBlend(QuarterBits quarters, const Colour& colour) {
    const unsigned int w = ColourWord(colour);
    // Each cast keeps only the low 8 bits of the shifted word: 0xFF112233 is passed as 0x11, 0x22,
    // 0x33, and the alpha is left out.
    QIBFxSetTint(quarters, char(w >> 16), char(w >> 8), char(w));
}

void VornInternal::SetAlphaBlend(QuarterBits quarters, const Colour& colour) {
    const unsigned int w = ColourWord(colour);
    // Unlike the tint, the fade also passes the alpha byte, last.
    QIBFxSetFade(quarters, char(w >> 16), char(w >> 8), char(w), char(w >> 24));
}

void VornInternal::SetGreyscaleAdditiveBlend(QuarterBits quarters, unsigned char amount) {
    QIBFxSetWhiteAdd(quarters, char(amount));
}

// InitialiseVorn sets the engine's title early, but it is returned from here only once Initialise
// has finished its managers, and no longer after Finalise.
const char* EngineTitleName() {
    return theVornInternal.IsInitialised() ? theVornInternal.GetTitleName() : gVornTitleName;
}

// A null engine is replaced by the running one. If none runs, the pool loads the resource
// directly, and no dependency handler is asked.
RsrcManager::IResource* LoadResourceThroughEngine(IVorn* engine, const RsrcManager::ResourceHandle& handle) {
    if (!engine && theVornInternal.IsInitialised()) engine = &theVornInternal;
    if (engine) return engine->LoadResource(handle);
    return handle.pool ? handle.pool->LoadResource(handle.name) : nullptr;
}

void SendStatusMessage(const char* message) {
    scePrintf("VornStatus:");
    // The message goes through "%s", so percent signs in it are printed as they are.
    scePrintf("%s", message ? message : "");
    scePrintf("\n");
}

void FinaliseVorn() {
    // Sent directly rather than through Status, so these two messages appear even without the
    // render trace.
    SendStatusMessage("Vorn begins finalisation");
    theVornInternal.Finalise();
    SendStatusMessage("Vorn completes finalisation");
}

// Returns true only when it had to change something. Both arguments are altered in place: flags of
// 0x17 become 0x13, and the caller's platform block is left in field mode.
bool SettleDepthBuffer(PlatformInitBlock& p, unsigned int& renderFlags) {
    if (!(p.zBuffer32 && (renderFlags & 4) && !p.fieldMode)) return false;
    scePrintf("WARNING - Accumulation buffer and 32Bit Z Buffer unsupported in frame rendering mode, "
                "switching to field mode and disabling accumulation buffer.\n");
    p.fieldMode = 1;
    renderFlags &= ~4u;
    return true;
}

IVorn* InitialiseVorn(const VornInitBlock& block) {
    // 1. Without a platform block (tests) the platform and the back end are
    // not started: the engine runs over whatever already runs.
    static PlatformInitBlock defaults;
    PlatformInitBlock& p = block.platformBlock ? *block.platformBlock : defaults;
    // A copy, because the block is const and the depth-buffer step may clear bit 2. That step has
    // to run before the back end and Initialise read the settings.
    unsigned int flags = block.flags;
    // 2.
    SettleDepthBuffer(p, flags);
    // 3.
    Status("Vorn begins initialisation");
    // 4.
    theVornInternal.SetTitleName(p.titleName.c_str());
    // 5.
    if (block.platformBlock) QIBStartup(&p, (flags & 4) != 0);
    // 6.
    theVornInternal.Initialise(block, p);
    // 7.
    Status("Vorn completes initialisation");
    return theVornEngine;
}

// Null and repeated handlers are ignored, so each is asked once, in the order they were added.
void DependencyManager::AddDependencyHandler(IDependencyHandler* handler) {
    if (!handler) return;
    for (IDependencyHandler* h : handlers)
        if (h == handler) return;
    handlers.push_back(handler);
}

void DependencyManager::RemoveDependencyHandler(IDependencyHandler* handler) {
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        if (*it == handler) {
            // Returning at once avoids using the iterator that erase has invalidated; one match is
            // enough, as the list holds no duplicates.
            handlers.erase(it);
            return;
        }
    }
}

// The first handler to accept the file ends the search, so earlier ones take precedence.
bool DependencyManager::HandleDependency(const char* fileName, const char* type, int typeLength) {
    for (IDependencyHandler* h : handlers)
        if (h->HandleDependency(fileName, type, typeLength)) return true;
    return false;
}

} // namespace Vorn
