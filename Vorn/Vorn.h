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
} // namespace RsrcManager

namespace Vorn {

class IVariableManager;
class IDecalManager;
class IPostEffectManager;
class HostScene;

// Start-up settings of the platform below the renderer.
struct PlatformInitBlock {
    unsigned int dynamicMemorySize = 786432;
    unsigned int gameDataSize = 20971520;
    unsigned int gameDataBlockSize = 4096;
    std::string titleName;
    const char* hostPrefix = nullptr;
    bool useCD = false;   // files come from the disc
    bool bigFile = false; // files come out of the disc's single archive
    bool useDVD = false;
    bool diskBoot = true; // cleared when the development host's console answers
    // The back end's settings.
    unsigned int debugLineBytes = 16384;   // 64 bytes a line
    unsigned int matrixHeapBytes = 32768;  // 128 bytes a matrix (two banks)
    unsigned int drawLaterBytes = 4096;    // 36 bytes a record
    unsigned char noAccumulationBuffer = 0;
    unsigned char zBuffer32 = 0;
    unsigned int pushBufferSegments = 4;
    unsigned int pushBufferSegmentSize = 0x10000;
};

// Start-up settings of the renderer.
struct VornInitBlock {
    std::string listFile = "Vorn.LST";
    std::string font = "fonts\\Arial_10";
    PlatformInitBlock* platformBlock = nullptr;
    IFileManager* fileManager = nullptr;
    ICollisionManager* collisionManager = nullptr;
    unsigned int immediateTriangleBufferSize = 65536;
    unsigned int inputFlags = 3; // bit 0: use multitaps, bit 1: lock analog mode
    unsigned int flags = 0x17;   // bit 2: frame mode (the full-screen post-effect)
};

// The engine. Every getter may return null; callers test it.
class IVorn {
public:
    virtual ~IVorn() {}
    virtual IInputManager* GetInputManager() = 0;
    virtual IFileManager* GetFileManager() = 0;
    virtual IVariableManager* GetVariableManager() = 0;
    virtual IDependencyManager* GetDependencyManager() = 0;
    // Loads the named resource into the handle's pool; a dependency that a
    // handler took gives a non-null placeholder, anything else null.
    virtual RsrcManager::IResource* LoadResource(const RsrcManager::ResourceHandle& handle) = 0;
    // Empties the default resource pool and resets the packages.
    virtual void Reset() = 0;
    // Shuts the renderer down before the program replaces itself.
    virtual void Finalise() {}
    // Loads a level's geometry: opens its archive (the name with ".wad"
    // appended, with its paired package when present) and registers the
    // archive's entries into the handle's pool. False when it does not open.
    virtual bool LoadMapFile(const RsrcManager::ResourceHandle& handle);
    // The title name from the platform start-up block.
    virtual const char* GetTitleName() const = 0;

    // ---- drawing ----
    // Engines without a picture (tests) keep the defaults: nothing is drawn
    // and every drawing service is missing.
    // A renderable instance of a loaded resource with that matrix and name;
    // null when the resource is not loaded.
    virtual IRenderable* CreateInstance(const RsrcManager::ResourceHandle&, const MathLib::Matrix&, const char*) {
        return nullptr;
    }
    // The first model instance (in creation order) of that instance name;
    // null when none.
    virtual IRenderable* GetInstance(const char* name);
    // One rendered frame: Begin, Render through a camera, End. End presents
    // the frame and waits for the vertical blank.
    virtual void Begin(float) {}
    virtual void Render(ICamera*) {}
    virtual void End() {}
    virtual IWorldManager* GetWorldManager() { return nullptr; }
    virtual ILightManager* GetLightManager() { return nullptr; }
    virtual IGammaManager* GetGammaManager() { return nullptr; }
    virtual ISceneProperties* GetSceneProperties() { return nullptr; }
    virtual ITriangleRenderer* GetTriangleRenderer() { return nullptr; }
    virtual IDecalManager* GetDecalManager() { return nullptr; }
    virtual IPostEffectManager* GetPostEffectManager() { return nullptr; }
    // The whole display (640 x 480); null in engines without a picture.
    virtual IViewport* GetDisplayViewport() { return nullptr; }
    // The scene services and the log of this frame's Render calls (host
    // addition for tests and tools); null in engines without a picture.
    virtual HostScene* GetHostScene() { return nullptr; }
    // What the last finished frame showed (host addition for tests and tools).
    virtual const FrameRecord& GetLastFrame() const;
};

// Starts the renderer and the platform below it; the caller keeps the result.
IVorn* InitialiseVorn(const VornInitBlock& block);

// The platform start-up: copies the block's flags into the platform's
// use_cd, big_file, use_dvd and disk_boot (core/FileSystem.h), then resets
// the hardware, mounts the file system, opens the debug channels and loads
// the I/O-processor modules.
void QIBStartup(const PlatformInitBlock& block, bool preview);

// The running engine's title name (the file system's when no engine runs).
const char* EngineTitleName();

// Prints "VornStatus:", the message and a line feed on the console.
void SendStatusMessage(const char* message);

// Shuts the running engine down (its Finalise) between two status messages;
// called only before the game program replaces itself.
void FinaliseVorn();

} // namespace Vorn
