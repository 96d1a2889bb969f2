// The game-data object: the renderer and its default view and camera, and the
// frame's game time.
#pragma once

#include <cstdint>

class TRenderer;
class TView;
class TCamera;
class CMemoryManager;

class gamedata {
public:
    TRenderer* mRenderer = nullptr;
    TView* mView = nullptr;
    TCamera* mCamera = nullptr;
    std::uint32_t mFrameCount = 0;
    float mFrameTime = 0.0f;
    // The ambient colour of the loaded map's light set (RGBA floats), or
    // null when no map is loaded.
    const float* mAmbientColour = nullptr;
    // Handle of the object named by the last package-object entry of a
    // package (0: none); the text printer takes its font texture there.
    std::uint32_t mPackageObject = 0;
    // The package arena.
    CMemoryManager* mArena = nullptr;
    // Background object record from a package (0: none) and its layer.
    std::uint32_t mBackground = 0;
    std::int32_t mBackgroundLayer = 0;
};

extern gamedata* GameData;

// Host path of a development file: "host0:" + the host folder's prefix +
// name, or null when the result would pass 511 characters.
const char* qibPrefix(const char* name);
