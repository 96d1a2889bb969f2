// Glass shards: flying shards that fall, spin and bounce, and sliding shards
// that slide on the floor and fade. Shards live in pages of 16 taken from two
// allocators shared by every pane; one triangle buffer serves every source.
#pragma once

#include <vector>

#include "Components/MathLib/matrix.h"
#include "Components/MathLib/quat.h"
#include "Vorn/Glass.h"

// The shared triangle buffer: 1,024 triangles, made with the first reference
// and freed with the last.
struct TriScratch {
    static constexpr int kTris = 1024;
    int refs = 0;
    Vorn::IGlass::Tri* tris = nullptr;
    void AddRef();
    void Release();
};
extern TriScratch gTriScratch;

template <class T> class IPagedAllocator {
public:
    virtual ~IPagedAllocator() {}
    // A page of elements, or null when every page is in use.
    virtual T* Alloc() = 0;
    // Takes a page's element pointer; any other pointer is ignored.
    virtual void Free(T* elements) = 0;
    virtual int GetNumElementsPerPage() = 0;
};

// Pages handed out in index order; elements are not cleared.
template <class T, int kElements, int kPages> class PooledPageAllocator : public IPagedAllocator<T> {
public:
    T* Alloc() override {
        for (Page& p : pages)
            if (!p.inUse) {
                p.inUse = true;
                return p.elements;
            }
        return nullptr;
    }
    void Free(T* elements) override {
        for (Page& p : pages)
            if (p.elements == elements) {
                p.inUse = false;
                return;
            }
    }
    int GetNumElementsPerPage() override { return kElements; }
    int PagesInUse() const {
        int n = 0;
        for (const Page& p : pages) n += p.inUse ? 1 : 0;
        return n;
    }

private:
    struct Page {
        bool inUse = false;
        T elements[kElements];
    };
    Page pages[kPages];
};

// A set's pages. Elements carry an inUse flag. A page is full when the
// element at its cursor is in use.
template <class T> class ShardPool {
public:
    struct Page {
        T* elements;
        int cursor;
    };
    explicit ShardPool(IPagedAllocator<T>* allocator) : allocator(allocator) {}
    ~ShardPool() { FreeAll(); }
    ShardPool(const ShardPool&) = delete;
    ShardPool& operator=(const ShardPool&) = delete;

    // An element marked in use, or null when no page has room and the
    // allocator has none left.
    T* Take() {
        const int n = allocator->GetNumElementsPerPage();
        for (Page& p : pages) {
            T& e = p.elements[p.cursor];
            if (!e.inUse) {
                p.cursor = (p.cursor + 1) % n;
                e.inUse = true;
                return &e;
            }
        }
        T* elements = allocator->Alloc();
        if (!elements) return nullptr;
        for (int i = 0; i < n; ++i) elements[i].inUse = false;
        elements[0].inUse = true;
        pages.insert(pages.begin(), Page{elements, 1 % n});
        return elements;
    }
    // Calls tick(e) for every element in use, page by page, and gives back
    // to the allocator each page that had none in use.
    template <class Tick> void TickInUse(Tick tick) {
        const int n = allocator->GetNumElementsPerPage();
        for (std::size_t p = 0; p < pages.size();) {
            T* elements = pages[p].elements;
            bool any = false;
            for (int i = 0; i < n; ++i) {
                T& e = elements[i];
                if (!e.inUse) continue;
                any = true;
                tick(e);
            }
            if (!any) {
                allocator->Free(elements);
                pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(p));
            } else {
                ++p;
            }
        }
    }
    // Gives every page back to the allocator.
    void FreeAll() {
        for (Page& p : pages) allocator->Free(p.elements);
        pages.clear();
    }

    IPagedAllocator<T>* allocator;
    std::vector<Page> pages; // list order: newest page first
};

// A fragment handed to the flying shards, in pane space.
struct FlyingShard {
    MathLib::Vec2f vertices[3]; // relative to the centre
    MathLib::Vec2f centre;
    MathLib::Vec3f velocity;
    MathLib::Vec3f spinAxis; // unit length
    float spinRate;          // radians per second
};

// A shard landed on the floor: world x and z.
struct SlidingShard {
    MathLib::Vec2f vertices[3];
    MathLib::Vec2f velocity;
};

class IFlyingShards {
public:
    virtual ~IFlyingShards() {}
    virtual void Accept(FlyingShard* shards, int count) = 0;
};

class ISlidingShards {
public:
    virtual ~ISlidingShards() {}
    virtual void Accept(SlidingShard* shards, int count) = 0;
};

class SlidingShards : public ISlidingShards, public Vorn::IGlass::ISource {
public:
    struct InternalShard {
        bool inUse;
        MathLib::Vec2f vertices[3];
        MathLib::Vec2f velocity;
        float alpha;
        float fadeRate; // alpha lost per second
    };
    using Allocator = PooledPageAllocator<InternalShard, 16, 64>;
    // The allocator shared by every sliding-shard set.
    struct SharedAllocator {
        int refs = 0;
        Allocator* allocator = nullptr;
    };
    static SharedAllocator shardAllocator;

    explicit SlidingShards(float floor);
    ~SlidingShards() override;
    void Accept(SlidingShard* shards, int count) override;
    void Tick(float dt);
    void Lock(const Vorn::IGlass::Tri*& tris, int& count) override;
    void Unlock() override {}

    ShardPool<InternalShard> pool;
    float floor;
};

class FlyingShards : public IFlyingShards, public Vorn::IGlass::ISource {
public:
    struct InternalShard {
        bool inUse;
        MathLib::Vec3f offsets[3]; // world orientation, relative to the position
        MathLib::Vec3f position;
        MathLib::Vec3f velocity;
        MathLib::Vec2f footprint[3]; // the shape left on the floor
        MathLib::Quat spin;          // the turn of one tick of spinStep seconds
        // The spin's world axis and rate: each tick turns by rate x dt. The
        // turn is made again only when the step changes.
        MathLib::Vec3f spinAxis;
        float spinRate;
        float spinStep;
    };
    using Allocator = PooledPageAllocator<InternalShard, 16, 64>;
    struct SharedAllocator {
        int refs = 0;
        Allocator* allocator = nullptr;
    };
    static SharedAllocator shardAllocator;

    // Takes ownership of the sliding shards.
    FlyingShards(float floor, const MathLib::Matrix& paneMatrix, SlidingShards* sliding);
    ~FlyingShards() override;
    void Accept(FlyingShard* shards, int count) override;
    void Tick(float dt);
    void Lock(const Vorn::IGlass::Tri*& tris, int& count) override;
    void Unlock() override {}

    float floor;
    MathLib::Matrix paneMatrix;
    SlidingShards* sliding;
    ShardPool<InternalShard> pool;
};
