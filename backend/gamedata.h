// The game-data object: the back end's root. It owns the renderer, the
// package arena and stream manager, holds what loaded packages contribute
// (map slots, background, package object) and offers the package requests.
#pragma once

#include <cstdint>

class TRenderer;
class TView;
class TCamera;
class CMemoryManager;
class CStreamManager;
class baseobjrootnode;
class CPanel;
class T2dSpriteRenderer;

// The any-layer value of LoadWad.
constexpr unsigned int kAnyLayer = 0xF00;

class gamedata {
public:
    void Init(int arenaSize, int matrixHeapBytes, int drawLaterBytes, int segments, int segmentSize);
    int LoadWad(const char* name, bool askServer, bool stream, unsigned int layer);
    bool IsStreamManagerIdle();
    void UnloadWad(unsigned int layer);
    int WadMark(int level);
    void WadFreeMark(int level);
    void DeleteMapObjs();
    void WadReset();

    CStreamManager* mStreamManager = nullptr;
    // Map slots: bus addresses of the map records of started layers.
    std::uint32_t mMaps[2] = {0, 0};
    std::int32_t mPortalCount = 0;
    bool* mPortalFlags = nullptr;
    baseobjrootnode* mRootNode = nullptr;
    CPanel* mPanel = nullptr;
    T2dSpriteRenderer* mSpriteRenderer = nullptr;
    std::int32_t mNextAutoLayer = 0;
    // Host: the layer the last LoadWad used (out of range when refused).
    std::int32_t mLastLoadLayer = 0x7FFFFFFF;
    TRenderer* mRenderer = nullptr;
    TView* mView = nullptr;
    TCamera* mCamera = nullptr;
    std::uint32_t mFrameCount = 0;
    float mFrameTime = 0.0f;
    // An ambient colour (RGBA floats) for frames without a map in the first
    // map slot (tests set one); null: the no-map grey. See
    // GameDataAmbientColour.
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

// The ambient colour of the map light set, as RGBA floats in `out`: the map
// in the first map slot when that slot holds one, else the colour
// `mAmbientColour` points at, else (0.75, 0.75, 0.75, 1.0). The frame start's
// light-buffer refill and the view's clear both take it.
void GameDataAmbientColour(float out[4]);
// The game's title, set by the renderer's start-up (file-server requests).
extern const char* gTitleName;

// The development file-server handshake before a package load (or, with
// package false, before reading a plain file): skipped on disc, when
// ".fileserv" does not say "ACTIVE", or for a name holding '#' or a control
// character.
void FileServerHandshake(const char* name, bool package = true);
// Polls the handshake waits at most (one per vertical blank).
constexpr int kFileServerPolls = 1000;

// Host path of a development file: "host0:" + the host folder's prefix +
// name, or null when the result would pass 511 characters.
const char* qibPrefix(const char* name);
