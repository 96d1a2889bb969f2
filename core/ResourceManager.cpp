// The resource manager.
#include "core/ResourceManager.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "core/DbgPrint.h"
#include "core/ProfileAndTiming.h"

namespace RsrcManager {

// Keeps one object per normalised resource name and asks the registered factories in turn to make
// it on the first request. Long pool work is a task list that the pool advances step by step until
// a step asks to wait or the slice of 1/240 second, about 4.2 ms, is used up. Emptying a pool
// starts such a list and, when the pool has the full package mask, drives it to the end within the
// same call. A separate comparison orders file names regardless of case and separator style.
extern FileLoader* gFileLoaderForPools();

namespace {
constexpr double kSliceSeconds = 1.0 / 240.0;
}

bool SemiAsyncTaskList::Process(const std::string& poolName, ResourcePool* pool, bool& wait) {
    wait = false;
    switch (ProcessTask(poolName, pool, step)) {
    case 2:
        ++step;
        return true;
    case 1:
        wait = true;
        return true;
    case 3:
        return false;
    // Code 0 leaves step as it is, so the next call runs the same task again.
    default:
        return true;
    }
}

ResourcePool::ResourcePool() : fileLoader(gFileLoaderForPools()) {}

ResourcePool::~ResourcePool() {
    delete pendingLoad;
    delete pendingUnload;
}

// "Data//Tex/A.TGA" becomes "data\tex\a.tga", so different spellings of a path share one map
// entry. On false, out holds a cut-off name that must not be used as a key.
bool ResourcePool::NormaliseName(const char* name, std::string& out) {
    out.clear();
    bool lastWasSeparator = false;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (c == '/' || c == '\\') {
            if (lastWasSeparator) continue;
            lastWasSeparator = true;
            out += '\\';
        } else {
            lastWasSeparator = false;
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (out.size() >= kNameBufferSize) return false;
    }
    return true;
}

IResource* ResourcePool::LoadResource(const char* requested) {
    if (!requested) return nullptr;
    std::string key;
    if (!NormaliseName(requested, key)) {
        DbgPrint("ERROR: resource name longer than %d characters: %.64s...\n", kNameBufferSize - 1, requested);
        return nullptr;
    }
    // The entry goes in as null before any factory runs. If none of them makes the resource, the
    // null stays, and later requests for that name return it without trying again.
    auto [it, inserted] = resources.emplace(key, nullptr);
    if (!inserted) return it->second;
    if (!fileLoader) return nullptr;
    std::size_t dot = key.rfind('.');
    std::size_t start = dot == std::string::npos ? 0 : dot;
    const char* extension = key.c_str() + start;
    const char* equals = std::strchr(extension, '=');
    // For "wall.dds=2" the extension text is ".dds=2" and the length 4. Without '=' the huge
    // length means the whole text counts.
    int length = equals ? static_cast<int>(equals - extension) : 0x7fffffff;
    for (IResourceFactory* factory : ResourceMgr::GetSingleton()->Factories()) {
        it->second = factory->LoadResource(fileLoader, requested, extension, length, this);
        if (it->second) break;
    }
    return it->second;
}

double ResourcePool::GetTime() {
    ProfileAndTiming::IHighResolutionTimer* t = ProfileAndTiming::InterfaceManager::GetHighResolutionTimerInterface();
    return static_cast<double>(t->QueryPerformanceCounter()) / static_cast<double>(t->QueryPerformanceFrequency());
}

bool ResourcePool::ProcessAsynchronousOperation() {
    // A reference to the member itself, so clearing it below also ends the pending state. A
    // pending load runs before an unload.
    SemiAsyncTaskList*& list = pendingLoad ? pendingLoad : pendingUnload;
    if (!list) return true;
    double start = GetTime();
    for (;;) {
        bool wait = false;
        if (!list->Process(name, this, wait)) {
            delete list;
            list = nullptr;
            return true;
        }
        if (wait) return false;
        // Checked only after a step, so each call makes some progress and a long step can overrun
        // the slice.
        if (GetTime() - start > kSliceSeconds) return false;
    }
}

bool ResourcePool::EmptyAsynchronously() {
    if (IsThereAnAsynchronousOperationPending()) return false;
    DbgPrint("EmptyAsynchronously");
    pendingUnload = MakeUnloader();
    if (packageFlags == kAllPackages)
        while (!ProcessAsynchronousOperation()) {
        }
    return true;
}

ResourceMgr* ResourceMgr::GetSingleton() {
    static ResourceMgr* manager = new ResourceMgr;
    return manager;
}

} // namespace RsrcManager

namespace FilenameSupport {

namespace {
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}
int Lower(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}
} // namespace

int Compare(const char* a, const char* b) {
    bool aUnc = a[0] == '\\' && a[1] == '\\';
    bool bUnc = b[0] == '\\' && b[1] == '\\';
    // Collapsing separator runs would make "\\srv\a" equal to "\srv\a", so a network path is
    // compared with any other name character by character.
    if (aUnc != bUnc) return ::strcasecmp(a, b);
    if (aUnc) {
        a += 2;
        b += 2;
    }
    for (;;) {
        if (!*a) return *b ? -1 : 0;
        if (!*b) return 1;
        if (IsSeparator(*a) && IsSeparator(*b)) {
            while (IsSeparator(*a)) ++a;
            while (IsSeparator(*b)) ++b;
            continue;
        }
        int ca = Lower(*a), cb = Lower(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++a;
        ++b;
    }
}

} // namespace FilenameSupport
