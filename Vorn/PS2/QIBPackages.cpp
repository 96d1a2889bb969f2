// The back end's package layer as the file side reaches it.
#include "Vorn/PS2/QIBPackages.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/qibobjects.h"
#include "backend/streammanager.h"
#include "core/FileSystem.h"
#include "core/ResourceManager.h"
#include "core/WadArchive.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/hw/Bus.h"

namespace Vorn {
namespace {

// The latest request and not its outcome: last and flags are set before a load is tried and stay
// after it fails. busyChecks is how many idle queries are still to be answered with "busy".
struct PackageState {
    std::string last;
    unsigned int flags = 0;
    int busyChecks = 0;
};

PackageState& State() {
    // A local static is built on the first call, so the order in which files initialise their
    // globals does not matter.
    static PackageState s;
    return s;
}

// Code behind this test uses both GameData and its stream manager without checking them again.
bool BackEndRunning() { return GameData && GameData->mStreamManager; }

// Before the back end runs: whether the package file is on the medium. On
// the disc it is looked up in the directory, not opened: the disc has one
// open file, and that is the level's archive, opened just before.
bool PackagePresent(const char* name) {
    if (big_file) return FileGetLSN(name) != 0;
    // Opened only to learn whether the file exists, then closed at once so that no descriptor
    // stays in use.
    int fd = hostOpen(name, SCE_RDONLY | SCE_NOWBDC);
    if (fd < 0) return false;
    sceClose(fd);
    return true;
}

std::uint32_t Le32(const std::uint8_t* p) {
    std::uint32_t v;
    // Copied with memcpy because p need not be aligned for a 32-bit read.
    std::memcpy(&v, p, 4);
    return v;
}

// The first entry named name in the catalogs of the layers searched.
std::uint32_t Find(const char* name, int handle, std::vector<std::uint32_t> TWadCatalogRoot::*list) {
    if (!name || !BackEndRunning()) return 0;
    CStreamManager& m = *GameData->mStreamManager;
    int first = handle == int(kAnyLayer) ? -16 : handle;
    int last = handle == int(kAnyLayer) ? 16 : handle;
    if (first < -16 || last > 16) return 0;
    for (int l = first; l <= last; ++l) {
        const CStreamedSection& s = m.Section(l);
        if (!s.mCatalogs) continue;
        if (std::uint32_t found = QibFindInCatalogs(s.mCatalogs->*list, name, FilenameSupport::Compare))
            return found;
    }
    return 0;
}

} // namespace

bool QIBLoadQIBWad(const char* name, unsigned int flags) {
    PackageState& s = State();
    s.last = name ? name : "";
    s.flags = flags;
    if (!BackEndRunning()) {
        // Without a back end nothing is loaded: true means only that the file is there.
        if (!PackagePresent(s.last.c_str())) {
            scePrintf("QIBLoadQIBWad(%s): no package, going on without it\n", s.last.c_str());
            return false;
        }
        return true;
    }
    GameData->LoadWad(s.last.c_str(), false, false, flags);
    int layer = GameData->mLastLoadLayer;
    // Success is read from the layer's section. The range test comes first so that Section is not
    // asked for a layer that does not exist.
    return layer >= -16 && layer <= 16 &&
           (GameData->mStreamManager->Section(layer).mFlags & CStreamedSection::SECTION_IN_USE);
}

void QIBLoadQIBWadAsynchronously(const char* name, unsigned int flags) {
    PackageState& s = State();
    s.last = name ? name : "";
    s.flags = flags;
    if (!BackEndRunning()) {
        // Only the presence check runs here, and its answer is dropped.
        QIBLoadQIBWad(name, flags);
        return;
    }
    GameData->LoadWad(s.last.c_str(), false, true, flags);
}

bool IsQIBStreamManagerIdle() {
    PackageState& s = State();
    // Each call uses up one forced "busy": after QIBSetBusyChecks(2), two calls return false and
    // the third gives the real state.
    if (s.busyChecks > 0) {
        --s.busyChecks;
        return false;
    }
    return BackEndRunning() ? GameData->IsStreamManagerIdle() : true;
}

// The value given without a back end lies outside the layer range, so it cannot be mistaken for a
// layer.
int QIBLastLoadLayer() { return BackEndRunning() ? GameData->mLastLoadLayer : 0x7FFFFFFF; }

void QIBUnloadQIBWad(unsigned int flags) {
    // Recorded even when there is nothing to unload; the last package name stays.
    State().flags = flags;
    if (BackEndRunning()) GameData->UnloadWad(flags);
}

void* QIBFindSingleModel(const char* name, int handle) {
    std::uint32_t a = Find(name, handle, &TWadCatalogRoot::mModels);
    return a ? platform::hw::BusPointer(a, 1) : nullptr;
}

void* QIBFindMultiModel(const char* name, int handle) {
    std::uint32_t a = Find(name, handle, &TWadCatalogRoot::mMultiModels);
    return a ? platform::hw::BusPointer(a, 1) : nullptr;
}

TTextureBase* QIBFindTexture(const char* name, int handle) {
    std::uint32_t a = Find(name, handle, &TWadCatalogRoot::mTextures);
    // A texture entry holds a 32-bit handle, which QibObject turns into the object.
    return a ? static_cast<TTextureBase*>(QibObject(Le32(platform::hw::BusPointer(a, 4)), QibFamily::Texture))
             : nullptr;
}

std::uint32_t QIBFindTextureHandle(const char* name, int handle) {
    std::uint32_t a = Find(name, handle, &TWadCatalogRoot::mTextures);
    if (!a) return 0;
    const std::uint32_t h = Le32(platform::hw::BusPointer(a, 4));
    // The handle is returned only if it still resolves to a texture, otherwise 0.
    return QibObject(h, QibFamily::Texture) ? h : 0;
}

void QIBSetPortalInfo(int count, bool* open) {
    if (!GameData) return;
    // A negative count or a missing array means no switches at all.
    if (count <= 0 || !open) {
        count = 0;
        open = nullptr;
    }
    // Kept in GameData as well as passed to the loaded maps. The array is held by pointer, so it
    // must outlive its use there.
    GameData->mPortalCount = count;
    GameData->mPortalFlags = open;
    for (std::uint32_t map : GameData->mMaps)
        if (map) TMap(map).SetPortalInfo(count, open);
}

// Replaces the remaining count; 0 or a negative number forces no busy answers.
void QIBSetBusyChecks(int n) {
    State().busyChecks = n;
}
const char* QIBLastPackage() {
    // Points into the stored string, so it is good only until the next load request or
    // QIBClearLastPackage.
    return State().last.c_str();
}
unsigned int QIBLastFlags() {
    return State().flags;
}
void QIBClearLastPackage() {
    // Only the name is cleared; the flags and the busy count stay.
    State().last.clear();
}

} // namespace Vorn
