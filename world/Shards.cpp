// Glass shards and their shared pools.
#include "world/Shards.h"

#include <cmath>

#include "Components/MathLib/RandKnuth.h"

TriScratch gTriScratch;
SlidingShards::SharedAllocator SlidingShards::shardAllocator;
FlyingShards::SharedAllocator FlyingShards::shardAllocator;

void TriScratch::AddRef() {
    if (refs++ == 0) tris = new Vorn::IGlass::Tri[kTris];
}

void TriScratch::Release() {
    if (refs > 0 && --refs == 0) {
        delete[] tris;
        tris = nullptr;
    }
}

namespace {

template <class Shared, class Alloc> Alloc* AddAllocatorRef(Shared& shared) {
    if (shared.refs++ == 0) shared.allocator = new Alloc;
    return shared.allocator;
}

template <class Shared> void ReleaseAllocatorRef(Shared& shared) {
    if (shared.refs > 0 && --shared.refs == 0) {
        delete shared.allocator;
        shared.allocator = nullptr;
    }
}

constexpr MathLib::Vec2f kShardUV[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};

// One triangle in the shared scratch per shard in use, in page order, as
// many as it holds; make(shard, tri) fills each.
template <class T, class Make>
void LockShards(const ShardPool<T>& pool, const Vorn::IGlass::Tri*& tris, int& count, Make make) {
    int n = 0;
    Vorn::IGlass::Tri* out = gTriScratch.tris;
    for (const auto& page : pool.pages)
        for (int i = 0; i < 16 && n < TriScratch::kTris; ++i) {
            const T& s = page.elements[i];
            if (!s.inUse) continue;
            make(s, out[n++]);
        }
    tris = out;
    count = n;
}

inline float UnitDraw() {
    return MathLib::gRandKnuth.RandUnit().x;
}

inline MathLib::Vec3f Rotate(const MathLib::Matrix& m, const MathLib::Vec3f& d) {
    return m.TransformDirection(MathLib::Vec4f{d.x, d.y, d.z, 0.0f}).Xyz();
}

// The turn by the angle 2h about the axis, normalised as four components;
// sine and cosine from the table.
MathLib::Quat SpinQuat(const MathLib::Vec3f& axis, float h) {
    const float s = MathLib::TableSin(h), c = MathLib::TableCos(h);
    MathLib::Quat q(axis.x * s, axis.y * s, axis.z * s, c);
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0.0f) {
        const float inv = 1.0f / len;
        q = MathLib::Quat(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
    }
    return q;
}

// Turns the three offsets v to v + w c + c x q with c = 2 (v x q). Each
// offset is loaded as four floats (the fourth is the next field and is
// never stored back); the cross products are done by lane shuffles with the
// operations of the scalar form in the same order.
inline __m128 CrossYZX(__m128 a, __m128 b) {
    // (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x)
    const __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(a1, b1), _mm_mul_ps(a2, b2));
}

void TurnOffsets(MathLib::Vec3f* v, const MathLib::Quat& spin) {
    const __m128 q = _mm_loadu_ps(&spin.x);
    const __m128 w = _mm_set1_ps(spin.w), two = _mm_set1_ps(2.0f);
    __m128 out[3];
    for (int k = 0; k < 3; ++k) {
        const __m128 vk = _mm_loadu_ps(&v[k].x);
        const __m128 c = _mm_mul_ps(CrossYZX(vk, q), two);
        out[k] = _mm_add_ps(_mm_add_ps(vk, _mm_mul_ps(c, w)), CrossYZX(c, q));
    }
    // In order: each store's fourth lane lands on the next offset's x,
    // which the next store writes; the last offset is stored by its three
    // floats so that the field after it stays intact.
    alignas(16) float last[4];
    _mm_store_ps(last, out[2]);
    _mm_storeu_ps(&v[0].x, out[0]);
    _mm_storeu_ps(&v[1].x, out[1]);
    v[2] = {last[0], last[1], last[2]};
}

} // namespace

// ---- sliding shards ----

SlidingShards::SlidingShards(float floor)
    : pool(AddAllocatorRef<SharedAllocator, Allocator>(shardAllocator)), floor(floor) {
    gTriScratch.AddRef();
}

SlidingShards::~SlidingShards() {
    pool.FreeAll();
    gTriScratch.Release();
    ReleaseAllocatorRef(shardAllocator);
}

void SlidingShards::Accept(SlidingShard* shards, int count) {
    for (int i = 0; i < count; ++i) {
        InternalShard* e = pool.Take();
        if (!e) return;
        e->velocity = shards[i].velocity;
        float u = 0.0f;
        for (int v = 0; v < 3; ++v) {
            e->vertices[v] = shards[i].vertices[v];
            u = UnitDraw();
        }
        e->fadeRate = (u + 0.1f) * 0.3f;
        e->alpha = 1.0f;
        e->inUse = true;
    }
}

void SlidingShards::Tick(float dt) {
    const float f = 4.0f * dt < 0.99f ? 4.0f * dt : 0.99f;
    pool.TickInUse([&](InternalShard& s) {
        s.alpha -= s.fadeRate * dt;
        if (s.alpha < 0.0f) {
            s.inUse = false;
            return;
        }
        for (MathLib::Vec2f& v : s.vertices) {
            v.x += s.velocity.x * dt;
            v.y += s.velocity.y * dt;
        }
        s.velocity.x -= s.velocity.x * f;
        s.velocity.y -= s.velocity.y * f;
    });
}

void SlidingShards::Lock(const Vorn::IGlass::Tri*& tris, int& count) {
    LockShards(pool, tris, count, [&](const InternalShard& s, Vorn::IGlass::Tri& t) {
        for (int v = 0; v < 3; ++v) t.v[v] = {{s.vertices[v].x, floor, s.vertices[v].y}, kShardUV[v]};
        t.alpha = s.alpha;
    });
}

// ---- flying shards ----

FlyingShards::FlyingShards(float floor, const MathLib::Matrix& paneMatrix, SlidingShards* sliding)
    : floor(floor), paneMatrix(paneMatrix), sliding(sliding),
      pool(AddAllocatorRef<SharedAllocator, Allocator>(shardAllocator)) {
    gTriScratch.AddRef();
}

FlyingShards::~FlyingShards() {
    delete sliding;
    sliding = nullptr;
    pool.FreeAll();
    gTriScratch.Release();
    ReleaseAllocatorRef(shardAllocator);
}

void FlyingShards::Accept(FlyingShard* shards, int count) {
    for (int i = 0; i < count; ++i) {
        InternalShard* e = pool.Take();
        if (!e) return;
        const FlyingShard& in = shards[i];
        e->position = paneMatrix.TransformPoint(MathLib::Vec3f{in.centre.x, in.centre.y, 0.0f});
        e->velocity = Rotate(paneMatrix, in.velocity);
        // A shard keeps its fragment's size in flight and on the floor:
        // the pieces of a pane cover no more than the pane did (enlarged,
        // the pieces of a large pane carpeted the floor around it).
        for (int v = 0; v < 3; ++v) {
            e->footprint[v] = {in.vertices[v].x, in.vertices[v].y};
            e->offsets[v] = Rotate(paneMatrix, MathLib::Vec3f{in.vertices[v].x, in.vertices[v].y, 0.0f});
        }
        e->spinAxis = Rotate(paneMatrix, in.spinAxis);
        e->spinRate = in.spinRate;
        e->spin = SpinQuat(e->spinAxis, in.spinRate / 30.0f * 0.5f);
        e->spinStep = 1.0f / 30.0f;
        e->inUse = true;
    }
}

void FlyingShards::Tick(float dt) {
    pool.TickInUse([&](InternalShard& s) {
        s.velocity.y -= 1200.0f * dt;
        // The turn of this tick: the shard's rate times the step.
        if (dt != s.spinStep) {
            s.spin = SpinQuat(s.spinAxis, s.spinRate * dt * 0.5f);
            s.spinStep = dt;
        }
        TurnOffsets(s.offsets, s.spin);
        s.position = s.position + s.velocity * dt;
        if (s.position.y < floor) {
            const float u = UnitDraw();
            if (s.velocity.y < -100.0f * u) {
                const float u2 = UnitDraw();
                s.velocity.y = -s.velocity.y * 0.3f * u2;
                s.position.y = floor + 1.0f;
            } else {
                s.inUse = false;
                SlidingShard landed;
                for (int v = 0; v < 3; ++v)
                    landed.vertices[v] = {s.position.x + s.footprint[v].x, s.position.z + s.footprint[v].y};
                landed.velocity = {s.velocity.x, s.velocity.z};
                if (sliding) sliding->Accept(&landed, 1);
            }
        }
    });
}

void FlyingShards::Lock(const Vorn::IGlass::Tri*& tris, int& count) {
    LockShards(pool, tris, count, [](const InternalShard& s, Vorn::IGlass::Tri& t) {
        for (int v = 0; v < 3; ++v) t.v[v] = {s.position + s.offsets[v], kShardUV[v]};
        t.alpha = 1.0f;
    });
}
