// The renderer engine: its start-up blocks, the engine interface the game
// holds in theVorn, and the platform start-up below it.
#pragma once

#include <string>

#include "Vorn/CollisionManager.h"
#include "Vorn/Dependency.h"
#include "Vorn/FileManager.h"
#include "Vorn/InputManager.h"
#include "Vorn/Render.h"
#include "core/FileSystem.h"

namespace RsrcManager {
class IResource;
class ResourceHandle;
class ResourcePool;
} // namespace RsrcManager

namespace Vorn {

class IVariableManager;
class IDecalManager;
class IPostEffectManager;
class ITransformManager;
class IShaderManager;
class IPrimitiveRenderer;
class IFullScreenEffect;
class IObjectLightInfo;
class IRenderable;

// Start-up settings of the platform below the renderer.
struct PlatformInitBlock {
    unsigned int dynamicMemorySize = 786432; // the back end's dynamic heap; the game sets 0xe0000
    unsigned int gameDataSize = 20971520;    // the package arena; the game sets 0xc48000
    unsigned int gameDataBlockSize = 4096;
    unsigned char fieldMode = 0; // render in field mode (the display's frame mode is the opposite)
    std::string titleName;
    const char* hostPrefix = nullptr; // prefix of host-file-server paths
    unsigned char ttyToFile = 0;      // console output also goes to "<prefix>tty.txt"
    bool useCD = false;   // files come from the disc
    bool bigFile = false; // files come out of the disc's single archive
    bool useDVD = false;
    bool diskBoot = true; // cleared when the development host's console answers
    // The back end's settings.
    unsigned int debugLineBytes = 16384;   // 64 bytes a line
    unsigned int matrixHeapBytes = 32768;  // 128 bytes a matrix (two banks)
    unsigned int drawLaterBytes = 4096;    // 36 bytes a record; the game sets 0x4000
    unsigned char noAccumulationBuffer = 0;
    unsigned char zBuffer32 = 0;
    unsigned int pushBufferSegments = 4;
    unsigned int pushBufferSegmentSize = 0x10000;
};

// Start-up settings of the renderer.
struct VornInitBlock {
    PlatformInitBlock* platformBlock = nullptr;
    IFileManager* fileManager = nullptr; // kept, not owned
    unsigned int immediateTriangleBufferSize = 0; // the triangle renderer's buffer; the game sets 0x21000
    int decalBufferBytes = 12288;
    unsigned int inputFlags = 3; // bit 0: use multitaps, bit 1: lock analog mode
    unsigned int flags = 0x17;   // bit 2: an accumulation buffer is wanted
    std::string listFile = "Vorn.LST";
    std::string font = "fonts\\Arial_10";
    ICollisionManager* collisionManager = nullptr; // kept, not owned
};

// Split-screen quarter effects.
class IQuarterScreenFxManager {
public:
    // Quarters: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
    using QuarterBits = unsigned int;
    virtual ~IQuarterScreenFxManager() {}
    virtual void SetMultiplyBlend(QuarterBits quarters, const Colour& colour) = 0;
    virtual void SetAlphaBlend(QuarterBits quarters, const Colour& colour) = 0;
    virtual void SetGreyscaleAdditiveBlend(QuarterBits quarters, unsigned char amount) = 0;
};

// The engine. Every getter may return null; callers test it.
class IVorn {
public:
    virtual ~IVorn() {}
    // Loads a level's map now: its archive, package, resources, lights and
    // portal file. False while the pool has an asynchronous operation
    // pending or when the archive does not open.
    virtual bool LoadMapFile(const RsrcManager::ResourceHandle& handle) = 0;
    virtual bool LoadMapFileAsynchronously(const RsrcManager::ResourceHandle& handle) = 0;
    // Loads the named resource into the handle's pool; a dependency that a
    // handler took gives a non-null placeholder, anything else null.
    virtual RsrcManager::IResource* LoadResource(const RsrcManager::ResourceHandle& handle) = 0;
    // Empties resources and per-level state.
    virtual void Reset() = 0;
    // A renderable instance of a loaded resource with that matrix and name
    // ("" for null); null when no factory accepts the resource.
    virtual IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle, const MathLib::Matrix& matrix,
                                        const char* name) = 0;
    virtual IRenderable* GetInstance(const char* name) = 0;
    // One frame: Begin with the time step, Render once per camera view, End.
    virtual void Begin(float timeStep) = 0;
    virtual void Render(ICamera* camera) = 0;
    virtual void End() = 0;
    virtual IWorldManager* GetWorldManager() = 0;
    virtual ILightManager* GetLightManager() = 0;
    virtual IInputManager* GetInputManager() = 0;
    virtual IPostEffectManager* GetPostEffectManager() = 0;
    virtual IFileManager* GetFileManager() = 0;
    virtual IGammaManager* GetGammaManager() = 0;
    virtual IShaderManager* GetShaderManager() = 0;
    virtual ITriangleRenderer* GetTriangleRenderer() = 0;
    virtual IPrimitiveRenderer* GetPointSpriteRenderer(int count, int flags) = 0;
    virtual IPrimitiveRenderer* GetQuadListRenderer(int count, int flags) = 0;
    virtual IDecalManager* GetDecalManager() = 0;
    virtual ITransformManager* GetTransformManager() = 0;
    virtual IViewport* GetScreenViewport() = 0;
    virtual IViewport* GetDisplayViewport() = 0;
    virtual IViewport* GetSafeAreaViewport() = 0;
    virtual ISceneProperties* GetSceneProperties() = 0;
    virtual IVariableManager* GetVariableManager() = 0;
    virtual IDependencyManager* GetDependencyManager() = 0;
    virtual IFullScreenEffect* GetFullScreenEffect(const RsrcManager::ResourceHandle& handle) = 0;
    virtual IQuarterScreenFxManager* GetQuarterScreenFxManager() = 0;
    // Chooses and weighs the lights of every drawn model (null until started,
    // and in engines that light nothing themselves).
    virtual IObjectLightInfo* GetObjectLightInfo() { return nullptr; }
    // Deletes the managers (before the program replaces itself).
    virtual void Finalise() = 0;
    // The title name from the platform start-up block ("" while none).
    virtual const char* GetTitleName() const = 0;
};

// Starts the renderer and the platform below it; the caller keeps the result.
IVorn* InitialiseVorn(const VornInitBlock& block);

// The running engine's title name (the file system's when no engine runs).
const char* EngineTitleName();

// Prints "VornStatus:", the message and a line feed on the console.
void SendStatusMessage(const char* message);

// Shuts the running engine down (its Finalise) between two status messages;
// called only before the game program replaces itself.
void FinaliseVorn();

// A profiling scope; it measures nothing in this program.
class ProfileHandle {
public:
    ProfileHandle(const char*, bool, bool) {}
};

} // namespace Vorn

// Maps a perspective matrix onto the back end's drawing space (see
// Vorn/Transform.h).
void TransformPerspectiveMatrix(MathLib::Matrix& m);
