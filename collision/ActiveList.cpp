// The active list: sweep and prune over the active objects' bounds on x,
// then z, and the active objects a ray's segment crosses.
#include <algorithm>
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
constexpr std::size_t kBlockHeader = 8;

// An open interval of a sweep: its end on the swept axis, with the x
// interval and x position of its object kept beside it so the sweep can
// pass over entries that cannot pair without reading the object.
struct SweepEntry {
    float max;
    float minX;
    float maxX;
    std::uint32_t xIndex;
    MColObject* object;
    std::uint32_t id; // the object's z position
};

// The set of open intervals: placed where the layout puts it while it fits,
// in a grown buffer beyond.
class SweepSet {
public:
    SweepSet(void* area, std::size_t bytes) : data(static_cast<SweepEntry*>(area)), capacity(bytes / sizeof(SweepEntry)) {}
    std::size_t size() const { return n; }
    SweepEntry& operator[](std::size_t i) { return data[i]; }
    void clear() { n = 0; }
    void push(const SweepEntry& e) {
        if (n == capacity) {
            grown.resize(capacity ? capacity * 2 : 64);
            if (n && data != grown.data()) std::memcpy(static_cast<void*>(grown.data()), data, n * sizeof(SweepEntry));
            data = grown.data();
            capacity = grown.size();
        }
        data[n++] = e;
    }
    void removeAt(std::size_t i) { data[i] = data[--n]; }

private:
    SweepEntry* data;
    std::size_t capacity;
    std::size_t n = 0;
    std::vector<SweepEntry> grown;
};

SweepEntry Open(MColObject* o, float max, std::uint32_t id = 0) {
    return SweepEntry{max, o->boundsMin.x, o->boundsMax.x, o->xIndex, o, id};
}

// Cells along x over the open intervals of the z sweep, so that an object
// finds the entries its x interval meets without visiting the others.
struct XCells {
    static constexpr std::uint32_t kMaxSpan = 64;
    double origin = 0, inv = 1;
    std::uint32_t cells = 1;
    std::vector<std::vector<std::uint32_t>> buckets;
    std::vector<std::uint32_t> wide; // entries spanning too many cells

    void Setup(const ActiveEntry* arr, std::uint32_t n) {
        double lo = 0, hi = 0, extent = 0;
        std::uint32_t finite = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const MColObject* o = arr[i].object;
            double a = o->boundsMin.x, b = o->boundsMax.x;
            if (!std::isfinite(a) || !std::isfinite(b)) continue;
            lo = finite ? std::min(lo, a) : a;
            hi = finite ? std::max(hi, b) : b;
            extent += b - a;
            ++finite;
        }
        double size = finite ? extent / finite : 1.0;
        if (!(size > 0)) size = 1.0;
        double range = hi - lo;
        double limit = 2.0 * n + 1;
        if (range / size > limit) size = range / limit;
        origin = lo;
        inv = 1.0 / size;
        cells = static_cast<std::uint32_t>(std::min(limit, range * inv)) + 1;
        if (buckets.size() < cells) buckets.resize(cells);
        for (std::uint32_t c = 0; c < cells; ++c) buckets[c].clear();
        wide.clear();
    }
    std::uint32_t Cell(float x) const {
        double c = (static_cast<double>(x) - origin) * inv;
        if (!(c > 0)) return 0;
        if (c >= cells - 1) return cells - 1;
        return static_cast<std::uint32_t>(c);
    }
};



bool BoxesOverlap(const MColObject* o, const MColObject* p) {
    return o->boundsMax.x - p->boundsMin.x >= 0 && o->boundsMax.y - p->boundsMin.y >= 0 &&
           o->boundsMax.z - p->boundsMin.z >= 0 && p->boundsMax.x - o->boundsMin.x >= 0 &&
           p->boundsMax.y - o->boundsMin.y >= 0 && p->boundsMax.z - o->boundsMin.z >= 0;
}

} // namespace

bool SegmentCrossesBox(const Vec4f& a, const Vec4f& b, const Vec4f& m, const Vec4f& M) {
    // The separating-axis test on the three axes, then on the three cross
    // products of the segment with them, each set of three in one vector
    // step (the same operations per lane as written out per axis; the
    // fourth lane is not looked at).
    const __m128 c2 = _mm_sub_ps(_mm_add_ps(a.m(), b.m()), _mm_add_ps(M.m(), m.m()));
    const __m128 e2 = _mm_sub_ps(M.m(), m.m());
    const __m128 d = _mm_sub_ps(b.m(), a.m());
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 ad = _mm_andnot_ps(sign, d);
    const __m128 gap = _mm_sub_ps(_mm_add_ps(ad, e2), _mm_andnot_ps(sign, c2));
    if (_mm_movemask_ps(_mm_cmplt_ps(gap, _mm_setzero_ps())) & 7) return false;
    // Lanes x, y, z: |d x c2| against the box's reach across each axis.
    auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
    auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
    const __m128 cross =
        _mm_andnot_ps(sign, _mm_sub_ps(_mm_mul_ps(yzx(d), zxy(c2)), _mm_mul_ps(zxy(d), yzx(c2))));
    const __m128 reach = _mm_add_ps(_mm_mul_ps(yzx(e2), zxy(ad)), _mm_mul_ps(zxy(e2), yzx(ad)));
    return (_mm_movemask_ps(_mm_cmpgt_ps(cross, reach)) & 7) == 0;
}

struct ActiveList::Work {
    XCells xCells;
    std::vector<std::uint32_t> zPos, zSeen, zDropped, zFound;
    std::vector<std::uint8_t> zGone;
    std::vector<std::pair<float, std::uint32_t>> zHeap;
};

ActiveList::ActiveList(TavrenMemMgt::MHPool* p, MCollisionMgr* m) : work(new Work), pool(p), manager(m) {
    Allocate(kGrowStep);
}

ActiveList::~ActiveList() = default;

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
    std::uint8_t* setArea = nullptr;
    std::size_t setRoom = 0;
    platform::ee::ClaimScratchpad("ActiveList");
    if (matrixBytes + 1600 < platform::ee::kScratchpadSize) {
        matrix = reinterpret_cast<std::uint64_t*>(fast);
        setArea = fast + matrixBytes;
        setRoom = platform::ee::kScratchpadSize - matrixBytes;
    } else if (matrixBytes < platform::ee::kScratchpadSize) {
        matrix = reinterpret_cast<std::uint64_t*>(fast);
        if (block) {
            setArea = block + kBlockHeader;
            setRoom = blockRoom;
        }
    } else if (block && matrixBytes <= blockRoom) {
        matrix = reinterpret_cast<std::uint64_t*>(block + kBlockHeader);
        setArea = block + kBlockHeader + matrixBytes;
        setRoom = blockRoom - matrixBytes;
    } else {
        // Beyond the block the matrix is left out: the full box test below
        // implies the x test, so the pairs and their order stay the same.
        if (block) {
            setArea = block + kBlockHeader;
            setRoom = blockRoom;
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
            const float key = xArray[k].key;
            const std::uint32_t xi = k;
            for (std::size_t s = 0; s < set.size();) {
                if (set[s].max < key) {
                    set.removeAt(s);
                    continue;
                }
                std::uint64_t b = bit(xi, set[s].xIndex);
                matrix[b / 64] |= std::uint64_t{1} << (b % 64);
                ++s;
            }
            set.push(Open(xArray[k].object, xArray[k].object->boundsMax.x));
        }
    }
    set.clear();
    // The z sweep. An object's step first drops the intervals that ended
    // before its key, exactly as a scan from the front of the set would
    // (a dropped entry's place takes the last entry, examined in turn), then
    // examines, in set order, only the entries whose x interval meets its
    // own: every other entry fails the x test. The pairs and their order are
    // those of the full scan.
    Work& w = *work;
    XCells& grid = w.xCells;
    grid.Setup(zArray, count);
    std::vector<std::uint32_t>& pos = w.zPos;
    std::vector<std::uint8_t>& gone = w.zGone;
    std::vector<std::uint32_t>& seenAt = w.zSeen;
    pos.assign(count, 0);
    gone.assign(count, 0);
    seenAt.assign(count, 0xFFFFFFFFu);
    std::vector<std::pair<float, std::uint32_t>>& heap = w.zHeap;
    heap.clear();
    auto later = [](const std::pair<float, std::uint32_t>& a, const std::pair<float, std::uint32_t>& b) {
        return a.first > b.first;
    };
    std::vector<std::uint32_t>& dropped = w.zDropped;
    std::vector<std::uint32_t>& found = w.zFound;
    for (std::uint32_t k = 0; k < count; ++k) {
        MColObject* o = zArray[k].object;
        const float key = zArray[k].key;
        dropped.clear();
        while (!heap.empty() && heap.front().first < key) {
            std::pop_heap(heap.begin(), heap.end(), later);
            std::uint32_t id = heap.back().second;
            heap.pop_back();
            gone[id] = 1;
            dropped.push_back(pos[id]);
        }
        // A NaN end never compares below a key: such entries stay, as in a scan.
        std::sort(dropped.begin(), dropped.end());
        for (std::uint32_t p : dropped) {
            while (p < set.size() && gone[set[p].id]) {
                set.removeAt(p);
                if (p < set.size()) pos[set[p].id] = p;
            }
        }
        const float oMinX = o->boundsMin.x, oMaxX = o->boundsMax.x;
        const std::uint32_t oxi = o->xIndex;
        found.clear();
        auto consider = [&](std::vector<std::uint32_t>& bucket) {
            std::size_t keep = 0;
            for (std::uint32_t id : bucket) {
                if (gone[id]) continue;
                bucket[keep++] = id;
                if (seenAt[id] == k) continue;
                seenAt[id] = k;
                const SweepEntry& e = set[pos[id]];
                if (e.maxX - oMinX < 0 || oMaxX - e.minX < 0) continue;
                found.push_back(pos[id]);
            }
            bucket.resize(keep);
        };
        const std::uint32_t c0 = grid.Cell(oMinX), c1 = grid.Cell(oMaxX);
        if (!(c0 <= c1) || c1 - c0 >= XCells::kMaxSpan) {
            for (std::size_t p = 0; p < set.size(); ++p) {
                const SweepEntry& e = set[p];
                if (!(e.maxX - oMinX < 0 || oMaxX - e.minX < 0)) found.push_back(static_cast<std::uint32_t>(p));
            }
        } else {
            for (std::uint32_t c = c0; c <= c1; ++c) consider(grid.buckets[c]);
            consider(grid.wide);
            std::sort(found.begin(), found.end());
        }
        for (std::uint32_t p : found) {
            const SweepEntry& e = set[p];
            if (matrix) {
                std::uint64_t b = bit(oxi, e.xIndex);
                if (!(matrix[b / 64] & (std::uint64_t{1} << (b % 64)))) continue;
            }
            MColObject* q = e.object;
            if (o->ownerId == q->ownerId) continue;
            if (!((q->collideWith & o->iAm) || (o->collideWith & q->iAm))) continue;
            if (!BoxesOverlap(o, q)) continue;
            buffer->Append(q, o);
        }
        // Open o's interval.
        pos[k] = static_cast<std::uint32_t>(set.size());
        set.push(Open(o, o->boundsMax.z, k));
        heap.emplace_back(o->boundsMax.z, k);
        std::push_heap(heap.begin(), heap.end(), later);
        const std::uint32_t e0 = grid.Cell(oMinX), e1 = grid.Cell(oMaxX);
        if (!(e0 <= e1) || e1 - e0 >= XCells::kMaxSpan) {
            grid.wide.push_back(k);
        } else {
            for (std::uint32_t c = e0; c <= e1; ++c) grid.buckets[c].push_back(k);
        }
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
