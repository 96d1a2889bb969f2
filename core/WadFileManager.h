// The game's archive file manager and the renderer hooks the start-up hands
// to the engine: ray tests and sound dependencies.
#pragma once

#include <string>

#include "Vorn/CollisionManager.h"
#include "Vorn/Dependency.h"
#include "Vorn/WADFileManager.h"

class WadFileManager : public Vorn::WADFileManager {
public:
    ~WadFileManager() override {}
    // 1 (disc) while runningFromCD is set, else 3 (host).
    int GetMediaType() const override;
    const char* GetTitleName() const override { return "Brondels"; }
    // Null while the prefix is empty (it is never set).
    const char* GetHostFilePrefix() const override { return hostFilePrefix.empty() ? nullptr : hostFilePrefix.c_str(); }

private:
    std::string hostFilePrefix;
};

class BrondelsVornCollisionManager : public Vorn::ICollisionManager {
public:
    // True when the collision library's immediate ray cast hits something.
    bool RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to) override;
};

class AudioDependencyHandler : public Vorn::IDependencyHandler {
public:
    // ".WAV" and ".AMP" dependencies load as world sounds.
    bool HandleDependency(const char* fileName, const char* type, int typeLength) override;
};

extern WadFileManager wadFileMan;
extern BrondelsVornCollisionManager theVornCollisionManager;
extern AudioDependencyHandler theAudioDependencyHandler;
