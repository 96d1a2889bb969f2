// The active list: sweep and prune over the active objects' bounds on x,
// then z, and the active objects a ray's segment crosses.
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/Collision.h"
#include "platform/ee/Scratchpad.h"

namespace Collision {

using MathLib::Vec4f;

namespace {

constexpr float kEmptyKey = 1e10f;
constexpr std::uint32_t kGrowStep = 256;
constexpr std::size_t kBlockBytes = 65536;
constexpr std::size_t kBlockHeader = 8;

// The set of objects whose interval is open during a sweep: placed where the
// layout puts it while it fits, in a grown buffer beyond.
class SweepSet {
public:
    SweepSet(ActiveEntry* area, std::size_t room) : data(area), capacity(room) {}
    std::size_t size() const { return n; }
    ActiveEntry& operator[](std::size_t i) { return data[i]; }
    void clear() { n = 0; }
    void push(ActiveEntry e) {
        if (n == capacity) {
            grown.resize(capacity ? capacity * 2 : 64);
            if (n) std::memcpy(static_cast<void*>(grown.data()), data, n * sizeof(ActiveEntry));
            data = grown.data();
            capacity = grown.size();
        }
        data[n++] = e;
    }
    void removeAt(std::size_t i) { data[i] = data[--n]; }

private:
    ActiveEntry* data;
    std::size_t capacity;
    std::size_t n = 0;
    std::vector<ActiveEntry> grown;
};

bool BoxesOverlap(const MColObject* o, const MColObject* p) {
    return o->boundsMax.x - p->boundsMin.x >= 0 && o->boundsMax.y - p->boundsMin.y >= 0 &&
           o->boundsMax.z - p->boundsMin.z >= 0 && p->boundsMax.x - o->boundsMin.x >= 0 &&
           p->boundsMax.y - o->boundsMin.y >= 0 && p->boundsMax.z - o->boundsMin.z >= 0;
}

} // namespace

bool SegmentCrossesBox(const Vec4f& a, const Vec4f& b, const Vec4f& m, const Vec4f& M) {
    const float c2[3] = {(a.x + b.x) - (M.x + m.x), (a.y + b.y) - (M.y + m.y), (a.z + b.z) - (M.z + m.z)};
    const float e2[3] = {M.x - m.x, M.y - m.y, M.z - m.z};
    const float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float ad[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    for (int i = 0; i < 3; ++i)
        if (ad[i] + e2[i] - std::fabs(c2[i]) < 0) return false;
    const float cx = std::fabs(d[1] * c2[2] - d[2] * c2[1]);
    const float cy = std::fabs(d[2] * c2[0] - d[0] * c2[2]);
    const float cz = std::fabs(d[0] * c2[1] - d[1] * c2[0]);
    if (cx > e2[1] * ad[2] + e2[2] * ad[1]) return false;
    if (cy > e2[0] * ad[2] + e2[2] * ad[0]) return false;
    if (cz > e2[0] * ad[1] + e2[1] * ad[0]) return false;
    return true;
}

ActiveList::ActiveList(TavrenMemMgt::MHPool* p, MCollisionMgr* m) : pool(p), manager(m) { Allocate(kGrowStep); }

bool ActiveList::Allocate(std::uint32_t entries) {
    std::size_t bytes = (2 * static_cast<std::size_t>(entries) + 2) * sizeof(ActiveEntry);
    TavrenMemMgt::MHPool::MHHeapBlock* block =
        bytes <= 0xFFFFFFFFu ? pool->AttemptAlloc(static_cast<unsigned>(bytes), nullptr) : nullptr;
    if (!block) return false;
    TavrenMemMgt::MHPool::MHRefrence fresh(block);
    ActiveEntry* base = static_cast<ActiveEntry*>(fresh.data);
    ActiveEntry* nx = base + 1;
    ActiveEntry* nz = base + 2 + entries;
    nx[-1] = nz[-1] = ActiveEntry{-kEmptyKey, nullptr};
    for (std::uint32_t i = 0; i < entries; ++i) {
        nx[i] = i < count ? xArray[i] : ActiveEntry{kEmptyKey, nullptr};
        nz[i] = i < count ? zArray[i] : ActiveEntry{kEmptyKey, nullptr};
    }
    storage = fresh;
    xArray = nx;
    zArray = nz;
    capacity = entries;
    return true;
}

void ActiveList::Add(MColObject* obj) {
    if (capacity < 2 * (count + 2) && !Allocate(capacity + kGrowStep)) return;
    auto insert = [this, obj](ActiveEntry* arr, float key, std::uint32_t MColObject::*index) {
        std::uint32_t i = 0;
        while (i < count && !(key <= arr[i].key)) ++i;
        for (std::uint32_t j = count; j > i; --j) {
            arr[j] = arr[j - 1];
            arr[j].object->*index = j;
        }
        arr[i] = ActiveEntry{key, obj};
        obj->*index = i;
    };
    insert(xArray, obj->boundsMin.x, &MColObject::xIndex);
    insert(zArray, obj->boundsMin.z, &MColObject::zIndex);
    ++count;
}

void ActiveList::Rmv(MColObject* obj) {
    if (count == 0) return;
    --count;
    auto remove = [this](ActiveEntry* arr, std::uint32_t at, std::uint32_t MColObject::*index) {
        for (std::uint32_t j = at; j < count; ++j) {
            arr[j] = arr[j + 1];
            arr[j].object->*index = j;
        }
        arr[count] = ActiveEntry{kEmptyKey, nullptr};
    };
    remove(xArray, obj->xIndex, &MColObject::xIndex);
    remove(zArray, obj->zIndex, &MColObject::zIndex);
}

void ActiveList::Update() {
    auto sort = [this](ActiveEntry* arr, bool zAxis, std::uint32_t MColObject::*index) {
        for (std::uint32_t i = 0; i < count; ++i)
            arr[i].key = zAxis ? arr[i].object->boundsMin.z : arr[i].object->boundsMin.x;
        for (std::uint32_t i = 1; i < count; ++i) {
            // The sentinel at -1 stops the walk.
            for (std::int64_t j = i; arr[j].key < arr[j - 1].key; --j) {
                ActiveEntry t = arr[j];
                arr[j] = arr[j - 1];
                arr[j - 1] = t;
                arr[j].object->*index = static_cast<std::uint32_t>(j);
                arr[j - 1].object->*index = static_cast<std::uint32_t>(j - 1);
            }
        }
    };
    sort(xArray, false, &MColObject::xIndex);
    sort(zArray, true, &MColObject::zIndex);
}

void ActiveList::Collide_ActiveActive(ObjOverlapBuffer* buffer) const {
    const std::uint64_t n = count;
    const std::uint64_t pairs = n > 1 ? n * (n - 1) / 2 : 0;
    const std::size_t matrixBytes = static_cast<std::size_t>((pairs / 64 + 1) * 8);
    std::uint8_t* fast = platform::ee::Scratchpad();
    std::uint8_t* block = static_cast<std::uint8_t*>(scratch.data);
    const std::size_t blockRoom = block ? scratch.GetAllocSize() - kBlockHeader : 0;
    std::uint64_t* matrix = nullptr;
    ActiveEntry* setArea = nullptr;
    std::size_t setRoom = 0;
    platform::ee::ClaimScratchpad("ActiveList");
    if (matrixBytes + 1600 < platform::ee::kScratchpadSize) {
        matrix = reinterpret_cast<std::uint64_t*>(fast);
        setArea = reinterpret_cast<ActiveEntry*>(fast + matrixBytes);
        setRoom = (platform::ee::kScratchpadSize - matrixBytes) / sizeof(ActiveEntry);
    } else if (matrixBytes < platform::ee::kScratchpadSize) {
        matrix = reinterpret_cast<std::uint64_t*>(fast);
        if (block) {
            setArea = reinterpret_cast<ActiveEntry*>(block + kBlockHeader);
            setRoom = blockRoom / sizeof(ActiveEntry);
        }
    } else if (block && matrixBytes <= blockRoom) {
        matrix = reinterpret_cast<std::uint64_t*>(block + kBlockHeader);
        setArea = reinterpret_cast<ActiveEntry*>(block + kBlockHeader + matrixBytes);
        setRoom = (blockRoom - matrixBytes) / sizeof(ActiveEntry);
    } else {
        // Beyond the block the matrix is left out: the full box test below
        // implies the x test, so the pairs and their order stay the same.
        if (block) {
            setArea = reinterpret_cast<ActiveEntry*>(block + kBlockHeader);
            setRoom = blockRoom / sizeof(ActiveEntry);
        }
    }
    auto bit = [](std::uint32_t i, std::uint32_t j) {
        std::uint64_t a = i > j ? i : j, b = i > j ? j : i;
        return b + a * (a - 1) / 2;
    };
    SweepSet set(setArea, setRoom);
    if (matrix) {
        std::memset(matrix, 0, matrixBytes);
        for (std::uint32_t k = 0; k < count; ++k) {
            const ActiveEntry& e = xArray[k];
            for (std::size_t s = 0; s < set.size();) {
                if (set[s].key < e.key) {
                    set.removeAt(s);
                    continue;
                }
                std::uint64_t b = bit(e.object->xIndex, set[s].object->xIndex);
                matrix[b / 64] |= std::uint64_t{1} << (b % 64);
                ++s;
            }
            set.push(ActiveEntry{e.object->boundsMax.x, e.object});
        }
    }
    set.clear();
    for (std::uint32_t k = 0; k < count; ++k) {
        const ActiveEntry& e = zArray[k];
        MColObject* o = e.object;
        for (std::size_t s = 0; s < set.size();) {
            if (set[s].key < e.key) {
                set.removeAt(s);
                continue;
            }
            MColObject* p = set[s].object;
            ++s;
            if (matrix) {
                std::uint64_t b = bit(o->xIndex, p->xIndex);
                if (!(matrix[b / 64] & (std::uint64_t{1} << (b % 64)))) continue;
            }
            if (o->ownerId == p->ownerId) continue;
            if (!((p->collideWith & o->iAm) || (o->collideWith & p->iAm))) continue;
            if (!BoxesOverlap(o, p)) continue;
            buffer->Append(p, o);
        }
        set.push(ActiveEntry{o->boundsMax.z, o});
    }
    platform::ee::ReleaseScratchpad("ActiveList");
}

void ActiveList::Collide_RayActive(MRayObject* ray, RayOverlapBuffer* buffer) const {
    const float rho = (ray->flags & RAY_SWEPT) ? ray->sweepRadius : 0.0f;
    const float X = std::max(ray->start.x, ray->end.x) + rho;
    const Vec4f grow{rho, rho, rho, 0};
    for (std::uint32_t k = 0; k < count; ++k) {
        MColObject* o = xArray[k].object;
        // An object moved since the last sort is culled by its current
        // minimum too, so it is not missed.
        float key = std::min(xArray[k].key, o->boundsMin.x);
        if (!(key < X)) continue;
        if (!(ray->groupBits & o->iAm)) continue;
        if (o->ownerId == ray->ignoreId) continue;
        if (!SegmentCrossesBox(ray->start, ray->end, o->boundsMin - grow, o->boundsMax + grow)) continue;
        buffer->Append(ray, o);
    }
}

} // namespace Collision
