// The game's archive file manager and renderer hooks.
#include "core/WadFileManager.h"

#include <strings.h>

#include "collision/RayCast.h"
#include "core/Main.h"
#include "world/World.h"

// Connects the engine to the game: the media type follows runningFromCD, ray tests go to the
// collision library and sound dependencies go to the current world.
WadFileManager wadFileMan;
BrondelsVornCollisionManager theVornCollisionManager;
AudioDependencyHandler theAudioDependencyHandler;

int WadFileManager::GetMediaType() const {
    return runningFromCD ? 1 : 3;
}

bool BrondelsVornCollisionManager::RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to) {
    return ::RayCast(from, to, 1, 0xffff, 0x21ffff, nullptr) != nullptr;
}

bool AudioDependencyHandler::HandleDependency(const char* fileName, const char* type, int typeLength) {
    if (!type || typeLength <= 0) return false;
    std::size_t n = static_cast<std::size_t>(typeLength);
    if (strncasecmp(type, ".WAV", n) != 0 && strncasecmp(type, ".AMP", n) != 0) return false;
    // With no world the sound is not loaded, yet the dependency still counts as handled.
    if (theWorld) theWorld->LoadSound(fileName);
    return true;
}
