// The game-data object and the host path prefix of development files.
#include "backend/gamedata.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backend/2dsprite.h"
#include "backend/baseobj.h"
#include "backend/panel.h"
#include "backend/display.h"
#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/renderer.h"
#include "backend/streammanager.h"
#include "backend/texture.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/WadArchive.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"
#include "platform/host/Console.h"

// Sets up the back end's root object, loads and unloads packages by layer, and supplies the
// ambient colour. Init has to run first, because it builds the renderer, arena and stream manager
// the package calls rely on. LoadWad picks a layer, turns the name into a path through qibPrefix
// and hands it to the stream manager, after an optional exchange with the PC file server. A
// blocking load runs the manager until idle, while a streamed one returns early and
// IsStreamManagerIdle moves it on. The background and the next automatic layer are shared state
// that unloading and resetting must keep in step.
gamedata* GameData = nullptr;

// The result points into one static buffer, so the next call overwrites it; copy the path if it
// must last longer.
const char* qibPrefix(const char* name) {
    static char buffer[512];
    if (!name) return nullptr;
    // A leading dot means the rest is used as it stands, without the title folder: ".data/x" gives
    // "data/x". Off disc, title "abc" and name "x" give "abc/ps2/x".
    if (name[0] == '.') name += 1;
    else if (!use_cd) {
        const char* title = gVornTitleName ? gVornTitleName : "";
        int n = std::snprintf(buffer, sizeof buffer, "%s/ps2/%s", title, name);
        if (n < 0 || n > 511) {
            platform::ConsoleError("qibPrefix: path for \"%s\" is longer than 511 characters\n", name);
            return nullptr;
        }
        return buffer;
    }
    if (std::strlen(name) > 511) {
        platform::ConsoleError("qibPrefix: path for \"%s\" is longer than 511 characters\n", name);
        return nullptr;
    }
    std::strcpy(buffer, name);
    return buffer;
}

// ---------------------------------------------------------------------------
// The game-data object

const char* gTitleName = nullptr;

// The two sides talk through host files: ".fileserv" must read exactly "ACTIVE", the request goes
// into ".ps2_to_pc", and ".fileserv" is then polled until it reads "DONE". Nothing is returned, so
// the caller carries on the same way after a timeout.
void FileServerHandshake(const char* name, bool package) {
    if (use_cd || !name) return;
    // The request is '#'-separated: a name that could forge fields is not sent.
    for (const char* p = name; *p; ++p)
        if (*p == '#' || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return;
    std::string text;
    if (!ReadHostText(".fileserv", text) || text != "ACTIVE") return;
    const char* caller = package ? "LoadWad" : "GetFileWithFileServ";
    scePrintf("%s(%s)\n", caller, name);
    const char* title = gTitleName ? gTitleName : (gVornTitleName ? gVornTitleName : "");
    char request[700];
    // With title "T" and name "a", a package request is "#T.qib#a#PS2" and a plain file request is
    // "#T#a#PS2".
    int n = std::snprintf(request, sizeof request, package ? "#%s.qib#%s#PS2" : "#%s#%s#PS2", title, name);
    int fd = hostOpen(".ps2_to_pc", SCE_WRONLY | SCE_CREAT);
    if (fd >= 0) {
        // snprintf returns the untruncated length, so the count is capped at 699 to stay inside
        // the buffer and leave out the terminator.
        if (n > 0) sceWrite(fd, request, n < int(sizeof request) ? n : int(sizeof request) - 1);
        sceClose(fd);
    }
    scePrintf("Waiting\n");
    // The console spun without limit; the wait here polls once per vertical
    // blank and gives up after a bounded number of polls.
    for (int poll = 0; poll < kFileServerPolls; ++poll) {
        platform::WaitPoint();
        if (!ReadHostText(".fileserv", text)) continue;
        scePrintf("read '%s'\n", text.c_str());
        if (text == "DONE") {
            scePrintf("\nDone signal recieved\n");
            return;
        }
    }
    scePrintf("%s(%s): no answer from the file server\n", caller, name);
}

// Old layers are removed while the renderer and arena they were loaded with still exist; only then
// are the owners replaced.
void gamedata::Init(int arenaSize, int matrixHeapBytes, int drawLaterBytes, int segments, int segmentSize) {
    // A second start (tests) first frees every layer of the first.
    if (mStreamManager) WadReset();
    delete mStreamManager;
    mStreamManager = nullptr;
    delete mRenderer;
    mRenderer = new TRenderer(matrixHeapBytes, drawLaterBytes, segments, segmentSize);
    mRenderer->Init(Display.mFrameMode);
    mPortalCount = 0;
    mPortalFlags = nullptr;
    mBackgroundLayer = 0;
    mBackground = 0;
    delete mRootNode;
    mRootNode = new baseobjrootnode;
    delete mPanel;
    mPanel = new CPanel;
    delete gWhiteTexture;
    gWhiteTexture = nullptr;
    delete mArena;
    mArena = new CMemoryManager(static_cast<unsigned int>(arenaSize));
    mStreamManager = new CStreamManager;
    mMaps[0] = mMaps[1] = 0;
    TMap::ForgetAll();
    mFrameCount = 0;
    CreateWhiteTexture();
    delete mSpriteRenderer;
    mSpriteRenderer = new T2dSpriteRenderer;
    mNextAutoLayer = 0;
}

// The result is 0 on every path, so it says nothing about success.
int gamedata::LoadWad(const char* name, bool askServer, bool stream, unsigned int layer) {
    mLastLoadLayer = 0x7FFFFFFF;
    if (!name || !mStreamManager) return 0;
    if (askServer && !use_cd) FileServerHandshake(name);
    int l;
    if (layer == kAnyLayer) {
        // Layers still in use (the font's, after a reset of the sequence)
        // are passed over.
        l = mNextAutoLayer;
        while (l >= -16 && (mStreamManager->Section(l).mFlags & CStreamedSection::SECTION_IN_USE)) --l;
        if (l < -16) {
            platform::ConsoleError("LoadWad(%s): no free layer; not loaded\n", name);
            return 0;
        }
        mNextAutoLayer = l - 1;
    } else {
        // Negative layers arrive as large unsigned values, and this cast restores them: 0xFFFFFFFD
        // becomes -3.
        l = static_cast<int>(layer);
        if (l < -16 || l > 16) {
            platform::ConsoleError("LoadWad(%s): layer %d is outside -16...16; not loaded\n", name, l);
            return 0;
        }
    }
    DebugStreamPrint("++ LoadWad(%d) = %s\n", l, name);
    mLastLoadLayer = l;
    const char* path = qibPrefix(name);
    if (!path) return 0;
    if (stream) {
        if (mStreamManager->StreamWad(l, path)) mStreamManager->StartWad(l);
        return 0;
    }
    if (mStreamManager->StreamWad(l, path)) {
        // Reading must finish before the layer is started, and starting is then run to its end as
        // well, so the package is settled on return.
        mStreamManager->RunUntilIdle();
        if (mStreamManager->StartWad(l)) mStreamManager->RunUntilIdle();
        mStreamManager->DebugPrintLoadedLayers();
    }
    return 0;
}

// This is more than a query: each call advances the stream manager by one Update, so a wait loop
// can simply repeat it. Without a manager it reports idle, which ends such a loop.
bool gamedata::IsStreamManagerIdle() {
    if (!mStreamManager) return true;
    mStreamManager->Update();
    if (!mStreamManager->IsStreamManagerIdle()) return false;
    mStreamManager->DebugPrintLoadedLayers();
    return true;
}

void gamedata::UnloadWad(unsigned int layer) {
    DebugStreamPrint("-- UnloadWad(%d)\n", static_cast<int>(layer));
    if (mStreamManager) mStreamManager->RemoveWad(static_cast<int>(layer));
    // The background record came from this layer, so its handle is dropped along with it.
    if (mBackgroundLayer == static_cast<std::int32_t>(layer)) mBackground = 0;
}

int gamedata::WadMark(int level) {
    scePrintf("---------------WadMark-----[%d]-------------\n", level);
    return 0;
}

void gamedata::WadFreeMark(int level) {
    scePrintf("WadFreeMark [%d]!\n", level);
    // Waits for drawing before the dynamic palettes and textures are reset. No package is unloaded
    // here.
    Display.DrawWait();
    if (mRenderer) {
        mRenderer->mPaletteManager.DynamicReset();
        mRenderer->mTextureManager.DynamicReset();
    }
    if (level == 0) DeleteMapObjs();
}

// Frees no layers; LoadWad's search steps over those still in use once the sequence restarts at 0.
void gamedata::DeleteMapObjs() {
    mBackground = 0;
    mNextAutoLayer = 0;
}

void gamedata::WadReset() {
    DeleteMapObjs();
    if (!mStreamManager) return;
    for (int l = -16; l <= 16; ++l) {
        if (!mStreamManager->Section(l).mFlags) continue;
        // Each removal is run to completion before the next layer is touched.
        if (mStreamManager->RemoveWad(l)) mStreamManager->RunUntilIdle();
    }
}

void GameDataAmbientColour(float out[4]) {
    static const float kNoMap[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    if (GameData && GameData->mMaps[0]) {
        const MathLib::Vec4f a = TMap(GameData->mMaps[0]).AmbientColour();
        out[0] = a.x;
        out[1] = a.y;
        out[2] = a.z;
        out[3] = a.w;
        return;
    }
    const float* a = (GameData && GameData->mAmbientColour) ? GameData->mAmbientColour : kNoMap;
    for (int i = 0; i < 4; ++i) out[i] = a[i];
}
