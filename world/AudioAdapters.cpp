/*
 * Connects the sound library's file, timer and resource callbacks to the engine's own services. A
 * file opened through the server becomes a wrapper that owns the engine's file and tracks the read
 * position itself, because going back means opening the entry again. Time is derived from the
 * frame counter, and resource names are normalised in place before registration.
 */
#include "world/AudioAdapters.h"

#include <climits>
#include <cstring>

#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "backend/display.h"
#include "core/MainLoop.h"

BrondelsFileServerWrapper bfs;
GameTimer kavGameTimer;
KAVRsrcCallback kavRsrcCallback;

namespace {
Vorn::IFileManager* Files() {
    return theVorn ? theVorn->GetFileManager() : nullptr;
}
} // namespace

std::int64_t GameTimer::GetTime() const {
    // Widening first avoids overflow, and multiplying before dividing keeps precision: 90 ticks
    // give 1500, while 1000 / 60 taken first would give 1440.
    return static_cast<std::int64_t>(VTimer) * 1000 / 60;
}

BrondelsFileWrapper::BrondelsFileWrapper(Vorn::IFile* file, const char* name)
    : entry(file), size(file ? file->GetSize() : 0), fileName(name ? name : "") {}

BrondelsFileWrapper::~BrondelsFileWrapper() {
    delete entry;
}

// The last reference deletes the wrapper and with it the file, so no member may be touched after
// that.
unsigned int BrondelsFileWrapper::Release() {
    if (refs > 1) return --refs;
    delete this;
    return 0;
}

unsigned int BrondelsFileWrapper::fread(void* buffer, unsigned int itemSize, unsigned int count) {
    const std::uint64_t total = static_cast<std::uint64_t>(itemSize) * count;
    // Read takes an int, so a larger request is refused before the position moves.
    if (total > static_cast<std::uint64_t>(INT_MAX)) return 0;
    const std::uint64_t moved = static_cast<std::uint64_t>(position) + total;
    position = moved > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(moved);
    // An empty request succeeds without touching the entry.
    if (total == 0) return count;
    bool ok = entry && buffer && entry->Read(buffer, static_cast<int>(total));
    return ok ? count : 0;
}

void BrondelsFileWrapper::fseek(int offset, unsigned int origin) {
    std::int64_t target;
    if (origin == 1)
        target = static_cast<std::int64_t>(position) + offset;
    else if (origin == 0)
        target = offset;
    else if (origin == 2)
        target = static_cast<std::int64_t>(size) + offset;
    else
        return; // other origins leave the position as it is
    // Targets before the start and backward moves relative to the position are ignored.
    if (target < 0 || (origin == 1 && offset < 0)) return;
    if (target > UINT32_MAX) target = UINT32_MAX;
    if (target < position) {
        // Archive entries read forward only: open the entry again.
        Vorn::IFileManager* files = Files();
        Vorn::IFile* again = files ? files->OpenFile(fileName.c_str(), Vorn::kResourceFile) : nullptr;
        // The old entry is deleted only once the new one is open, so a failed reopen leaves file
        // and position as they were. Going from 1000 to 200 restarts at 0 and skips 200.
        if (!again) return;
        delete entry;
        entry = again;
        position = 0;
    }
    std::int64_t skip = target - position;
    while (skip > 0 && entry) {
        // Skip takes an int, so 3000000000 bytes go as 2147483647 and then 852516353.
        int step = skip > INT_MAX ? INT_MAX : static_cast<int>(skip);
        entry->Skip(step);
        skip -= step;
    }
    position = static_cast<std::uint32_t>(target);
}

const char* BrondelsFileWrapper::name() const {
    Vorn::IFileManager* files = Files();
    const char* local = files ? files->GetLocalFilename(fileName.c_str(), Vorn::kResourceFile) : nullptr;
    return local ? local : fileName.c_str();
}

KAV::ISndFile* BrondelsFileServerWrapper::OpenFile(KAV::_OBJECTDESC* desc) {
    if (!desc) return nullptr;
    Vorn::IFileManager* files = Files();
    Vorn::IFile* entry = files ? files->OpenFile(desc->name, Vorn::kResourceFile) : nullptr;
    if (!entry) return nullptr;
    return new BrondelsFileWrapper(entry, desc->name);
}

void KAVRsrcCallback::OnPreRegister(KAV::_OBJECTDESC* desc) {
    if (!desc || !(desc->flags & KAV::OBJDESC_NAME)) return;
    char work[KAV::_OBJECTDESC::kNameSize];
    // Terminates the name before it is used as a string. The copy below keeps the source and
    // destination of the normalising apart.
    desc->name[KAV::_OBJECTDESC::kNameSize - 1] = '\0';
    std::memcpy(work, desc->name, sizeof work);
    KAV::NormaliseSoundName(work, desc->name, KAV::_OBJECTDESC::kNameSize);
}
