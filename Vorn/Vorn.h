// The renderer engine: its start-up blocks, the engine interface the game
// holds in theVorn, and the platform start-up below it.
#pragma once

#include <string>

#include "Vorn/CollisionManager.h"
#include "Vorn/Dependency.h"
#include "Vorn/FileManager.h"
#include "Vorn/InputManager.h"

namespace Vorn {

class IVariableManager;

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
};

// The engine. Every getter may return null; callers test it.
class IVorn {
public:
    virtual ~IVorn() {}
    virtual IInputManager* GetInputManager() = 0;
    virtual IFileManager* GetFileManager() = 0;
    virtual IVariableManager* GetVariableManager() = 0;
    virtual IDependencyManager* GetDependencyManager() = 0;
};

// Starts the renderer and the platform below it; the caller keeps the result.
IVorn* InitialiseVorn(const VornInitBlock& block);

// The platform start-up: copies the block's flags into the settings below.
void QIBStartup(const PlatformInitBlock& block, bool preview);

// Platform settings copied by QIBStartup.
extern bool use_cd;
extern bool big_file;
extern bool use_dvd;
extern bool disk_boot;

} // namespace Vorn
