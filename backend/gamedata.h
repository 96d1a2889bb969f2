// The game-data object: the renderer and its default view and camera, and the
// frame's game time.
#pragma once

#include <cstdint>

class TRenderer;
class TView;
class TCamera;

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
    void* mPackageObject = nullptr;
};

extern gamedata* GameData;

// Host path of a development file: "host0:" + the host folder's prefix +
// name, or null when the result would pass 511 characters.
const char* qibPrefix(const char* name);
