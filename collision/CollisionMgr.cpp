// The collision manager: its memory, objects and rays, dispositions, change
// signalling, coherence records and the result store.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>

#include "collision/Collision.h"
#include "collision/ICollRender.h"
#include "core/DbgPrint.h"
#include "platform/host/GameWarnings.h"

namespace Collision {

using TavrenMemMgt::MHPool;

namespace {

constexpr unsigned kScratchBytes = 65536;

// Pages for a manager made without the program's pools (tools and tests).
// Everything still taken goes back with the manager.
class HeapPages : public TavrenMemMgt::AlignedMemAllocator {
public:
    ~HeapPages() override {
        for (void* p : taken) std::free(p);
    }
    void* Alloc(unsigned int bytes, unsigned int alignment) override {
        // aligned_alloc is given a size that is a multiple of the alignment, so the request is
        // rounded up. For 100 bytes at alignment 64, (100 + 63) / 64 * 64 gives 128.
        std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
        void* p = std::aligned_alloc(alignment, rounded);
        if (p) taken.insert(p);
        return p;
    }
    void Free(void* p) override {
        // A pointer that did not come from Alloc, or was already freed, is not in the set and is
        // ignored.
        if (taken.erase(p)) std::free(p);
    }

private:
    std::set<void*> taken;
};

// Running out of memory ends the program here, so callers use the record without a null check.
template <class T> T* NewRecord(TavrenMemMgt::PageSmallAlloc* a) {
    T* p = TavrenMemMgt::NewSmallObject<T>(a);
    if (!p) {
        platform::ReportToUser(platform::LineKind::Error, "collision: out of small-object memory\n");
        std::abort();
    }
    return p;
}

MHPool::MHRefrence PoolBlock(MHPool* pool, unsigned bytes) {
    MHPool::MHHeapBlock* block = pool->AttemptAlloc(bytes, nullptr);
    if (!block) {
        platform::ReportToUser(platform::LineKind::Error, "collision: the collision heap has no block of %u bytes\n",
                               bytes);
        std::abort();
    }
    return MHPool::MHRefrence(block);
}

} // namespace

struct MCollisionMgr::OwnMemory {
    // The order of these members matters. The destructor body deletes the pool first, then small
    // is destroyed, and pages goes last because both draw their memory from it.
    HeapPages pages;
    TavrenMemMgt::PageSmallAlloc small{&pages, 4};
    TavrenMemMgt::Normal_Mem_Pool* pool = nullptr;
    ~OwnMemory() { delete pool; }
};

// ---- manager ------------------------------------------------------------------

MCollisionMgr::MCollisionMgr(MHPool* p, TavrenMemMgt::PageSmallAlloc* s) : pool(p), smallAlloc(s) {
    static std::uint64_t made = 0;
    instance = ++made;
    // Either allocator may be passed in without the other. Only the absent one is made here, and a
    // pool made here works with whichever small allocator was chosen just before.
    if (!pool || !smallAlloc) {
        own = new OwnMemory;
        if (!smallAlloc) smallAlloc = &own->small;
        if (!pool) {
            own->pool = new TavrenMemMgt::Normal_Mem_Pool(&own->pages, smallAlloc, 4195072u * 2);
            pool = own->pool;
        }
    }
    broadScratch = PoolBlock(pool, kScratchBytes);
    narrowScratch = PoolBlock(pool, kScratchBytes);
    obj = new MCMgr_Obj(pool, this, smallAlloc);
    buf = new MCMgr_Buf;
    // Entries 0 and 1 are for the two overlap buffers, and entries 2 to 7 follow the order of the
    // nodes array below. rayBTree is nodes[1], so it takes sizes[3], which is 12288 bytes.
    // Reordering one list means reordering the other.
    const unsigned sizes[8] = {ObjOverlapBuffer::kSlots * sizeof(ObjOverlapBuffer::Entry),
                               RayOverlapBuffer::kSlots * sizeof(RayOverlapBuffer::Entry),
                               8192 * 2, 6144 * 2, 6144 * 2, 8192 * 2, 8192 * 2, 8192 * 2};
    buf->objOverlap.manager = this;
    buf->objOverlap.storage = PoolBlock(pool, sizes[0]);
    buf->rayOverlap.manager = this;
    buf->rayOverlap.storage = PoolBlock(pool, sizes[1]);
    NodeBuffer* nodes[6] = {&buf->sphBTree, &buf->rayBTree, &buf->rayExpandedBTree,
                            &buf->capsule,  &buf->sphBCMesh, &buf->rayBCMesh};
    for (int i = 0; i < 6; ++i) {
        nodes[i]->manager = this;
        nodes[i]->storage = PoolBlock(pool, sizes[2 + i]);
    }
    res = new MCMgr_Res(smallAlloc);
    // The active list and the passive tree share one scratch block, so neither can rely on its
    // contents after the other has used it.
    obj->activeList.scratch = broadScratch;
    obj->passiveTree.scratch = broadScratch;
}

MCollisionMgr::~MCollisionMgr() {
    // Deleting the ray uses both obj and res, so it has to come before either is deleted.
    if (sharedRay) Delete_MRayObject(sharedRay);
    // Freeing a result also mends the hit or contact lists of the ray and objects it names, so
    // those must still exist at this point.
    res->FreeAllMRayObjRec();
    res->FreeAllMColObjRec();
    delete res;
    delete buf;
    delete obj;
    // Members are destroyed only after this body ends, by which time own and its pool would be
    // gone. The references are therefore let go by hand before own is deleted.
    broadScratch = MHPool::MHRefrence();
    narrowScratch = MHPool::MHRefrence();
    delete render;
    delete own;
}

// The manager takes ownership of the renderer: the previous one is deleted here and the last one
// by the destructor.
void MCollisionMgr::SetCollRenderObj(ICollRender* renderer) {
    delete render;
    render = renderer;
}

MColObject* MCollisionMgr::New_MColObject() const {
    MColObject* o = NewRecord<MColObject>(smallAlloc);
    // Must be set before the signal below, which needs the manager to put the object on the update
    // list. The next UpdateAllInList then works out its internals.
    o->manager = const_cast<MCollisionMgr*>(this);
    o->serial = NextSerial();
    ++liveObjects;
    o->SignalStateHasChanged();
    return o;
}

void MCollisionMgr::Delete_MColObject(MColObject* o) const {
    if (!o) return;
    // Takes the object out of its container first, while its shapes still exist.
    SetObjDisposition(o, NONE);
    auto unlink = [](MColObject*& head, MColObject* target, MColObject* MColObject::*link) {
        for (MColObject** p = &head; *p; p = &((*p)->*link)) {
            if (*p == target) {
                *p = target->*link;
                return;
            }
        }
    };
    // These lists are singly linked, so removal walks from the head. The state bits spare the walk
    // when the object is not queued.
    if (o->state & COL_IN_UPDATE_LIST) unlink(obj->updateList, o, &MColObject::updateLink);
    if (o->state & COL_IN_DISPOSITION_LIST) unlink(obj->dispositionList, o, &MColObject::dispositionLink);
    // Coherence records, hits and contacts all point at the object and are linked into the lists
    // of others, so they go before its memory does.
    o->ReleaseCoherance();
    TavrenMemMgt::DeleteSmallObject(smallAlloc, o->sphereBlock);
    TavrenMemMgt::DeleteSmallObject(smallAlloc, o->capsuleBlock);
    // The ownership bits decide which shapes go with the object. A shape without its bit belongs
    // to someone else and is left alone.
    if (o->state & COL_OWNS_BTREE) delete o->btree;
    if (o->state & COL_OWNS_STREE) delete o->stree;
    if ((o->state & COL_OWNS_MESH) && o->mesh) {
        o->mesh->Clear();
        delete o->mesh;
    }
    if (o->state & COL_OWNS_CAPSULES) delete o->capsules;
    TavrenMemMgt::DeleteSmallObject(smallAlloc, o);
    --liveObjects;
}

MRayObject* MCollisionMgr::New_MRayObject() const {
    MRayObject* r = NewRecord<MRayObject>(smallAlloc);
    r->manager = const_cast<MCollisionMgr*>(this);
    r->next = obj->rayList;
    if (r->next) r->next->prev = r;
    obj->rayList = r;
    return r;
}

void MCollisionMgr::Delete_MRayObject(MRayObject* r) const {
    if (!r) return;
    if (r->queued) {
        // A queued ray leaves the batch list first.
        for (MRayObject** p = &obj->batchList; *p; p = &(*p)->batchLink) {
            if (*p == r) {
                *p = r->batchLink;
                break;
            }
        }
        r->queued = false;
    }
    if (r->prev)
        r->prev->next = r->next;
    else if (obj->rayList == r)
        obj->rayList = r->next;
    if (r->next) r->next->prev = r->prev;
    r->ReleaseCoherance();
    // Forgetting the shared ray here keeps the manager's destructor from deleting it a second
    // time.
    if (sharedRay == r) sharedRay = nullptr;
    TavrenMemMgt::DeleteSmallObject(smallAlloc, r);
}

void MCollisionMgr::SetObjDisposition(MColObject* o, ObjDisposition d) const {
    // Asking for the current disposition changes nothing, and the stored coherence is kept too.
    if (!o || o->disposition == d) return;
    switch (o->disposition) {
    case ACTIVE: obj->activeList.Rmv(o); break;
    case PASSIVE_TREE: obj->passiveTree.Rmv(o); break;
    case PASSIVE_LIST: obj->passiveList.Rmv(o); break;
    default: break;
    }
    // The old container was chosen by the old value, so this is set only after the removal.
    // Internals are then refreshed before the new container takes the object in.
    o->disposition = d;
    o->ReleaseCoherance();
    o->UpdateInternals(false);
    switch (d) {
    case ACTIVE: obj->activeList.Add(o); break;
    case PASSIVE_TREE: obj->passiveTree.Add(o); break;
    case PASSIVE_LIST: obj->passiveList.Add(o); break;
    default: break;
    }
}

// The state bit allows one entry per object. The actual move waits for UpdateDispositions.
void MCollisionMgr::AddToDispositionList(MColObject* o) const {
    if (o->state & COL_IN_DISPOSITION_LIST) return;
    o->state |= COL_IN_DISPOSITION_LIST;
    o->dispositionLink = obj->dispositionList;
    obj->dispositionList = o;
}

void MCollisionMgr::UpdateDispositions() const {
    while (MColObject* o = obj->dispositionList) {
        obj->dispositionList = o->dispositionLink;
        o->dispositionLink = nullptr;
        // The object is fully off the list before it moves, so it can be queued again later, even
        // if it is skipped below.
        o->state &= ~COL_IN_DISPOSITION_LIST;
        // Only objects still in one of the two automatic containers move.
        if (o->disposition == PASSIVE_TREE)
            obj->passiveTree.Rmv(o);
        else if (o->disposition == ACTIVE)
            obj->activeList.Rmv(o);
        else
            continue;
        // An object becomes active only if it looks for something and has a sphere tree, mesh or
        // capsules. One with only a triangle tree goes to the passive tree, whatever its
        // collideWith says.
        if (o->collideWith && (o->stree || o->mesh || o->capsules)) {
            o->disposition = ACTIVE;
            obj->activeList.Add(o);
        } else {
            o->disposition = PASSIVE_TREE;
            obj->passiveTree.Add(o);
        }
    }
}

void MCollisionMgr::UpdateAllInList() const {
    while (MColObject* o = obj->updateList) {
        obj->updateList = o->updateLink;
        o->updateLink = nullptr;
        o->UpdateInternals(true);
        // The bit is cleared after the update, so a change signalled for this object from within
        // UpdateInternals does not queue it again. Other objects signalled meanwhile join the list
        // and are handled by this same loop.
        o->state &= ~COL_IN_UPDATE_LIST;
    }
}

// ---- objects and rays ---------------------------------------------------------

void MColObject::SignalStateHasChanged() {
    // Done even when the object is already queued, because results gathered since the last signal
    // no longer fit its new state.
    ReleaseCoherance();
    if (state & COL_IN_UPDATE_LIST) return;
    state |= COL_IN_UPDATE_LIST;
    if (!manager) return;
    updateLink = manager->obj->updateList;
    manager->obj->updateList = this;
}

namespace {

void UnlinkBucket(CoheranceRec** table, CoheranceRec* c) {
    if (c->bucketPrev)
        c->bucketPrev->bucketNext = c->bucketNext;
    else
        table[MCMgr_Obj::Bucket(c->first, c->second)] = c->bucketNext;
    if (c->bucketNext) c->bucketNext->bucketPrev = c->bucketPrev;
}

// Unlinks c from the list of party `who` (first or second side).
void UnlinkSide(CoheranceRec*& head, CoheranceRec* c, bool firstSide) {
    // One object can be first in one record and second in the next. In B's list, (A, B) may stand
    // beside (B, C), so each neighbour must be asked which of its link pairs belongs to B.
    CoheranceRec* prev = firstSide ? c->firstPrev : c->secondPrev;
    CoheranceRec* next = firstSide ? c->firstNext : c->secondNext;
    auto sideOf = [](CoheranceRec* r, const void* party) { return r->first == party; };
    const void* party = firstSide ? static_cast<const void*>(c->first) : c->second;
    if (prev) {
        if (sideOf(prev, party))
            prev->firstNext = next;
        else
            prev->secondNext = next;
    } else {
        head = next;
    }
    if (next) {
        if (sideOf(next, party))
            next->firstPrev = prev;
        else
            next->secondPrev = prev;
    }
}


} // namespace

void MColObject::ReleaseCoherance() {
    if (!manager) return;
    MCMgr_Obj* o = manager->obj;
    TavrenMemMgt::PageSmallAlloc* a = manager->smallAlloc;
    while (CoheranceRec* c = rayCoherence) {
        // In ray records the object is always first and the ray always second, as
        // LookForCoheranceAndSetIfNone creates them.
        MRayObject* ray = static_cast<MRayObject*>(c->second);
        UnlinkSide(rayCoherence, c, true);
        UnlinkSide(ray->coherence, c, false);
        UnlinkBucket(o->rayTable, c);
        TavrenMemMgt::DeleteSmallObject(a, c);
    }
    while (CoheranceRec* c = objCoherence) {
        // Between two objects, this one may be on either side, so its side is worked out for each
        // record.
        MColObject* other = c->first == this ? static_cast<MColObject*>(c->second) : c->first;
        bool thisFirst = c->first == this;
        UnlinkSide(objCoherence, c, thisFirst);
        if (other != this) UnlinkSide(other->objCoherence, c, !thisFirst);
        UnlinkBucket(o->objTable, c);
        TavrenMemMgt::DeleteSmallObject(a, c);
    }
    while (hitList) manager->res->FreeRayRec(hitList);
    while (contactList) manager->res->FreeColRecPair(contactList);
    o->raysCurrent = 0;
}

void MRayObject::ReleaseCoherance() {
    if (!manager) return;
    MCMgr_Obj* o = manager->Objects();
    TavrenMemMgt::PageSmallAlloc* a = manager->SmallAlloc();
    while (CoheranceRec* c = coherence) {
        // Each pass takes off the head, which moves coherence on and ends the loop. The object's
        // list and the bucket are mended before the record is freed.
        UnlinkSide(coherence, c, false);
        UnlinkSide(c->first->rayCoherence, c, true);
        UnlinkBucket(o->rayTable, c);
        TavrenMemMgt::DeleteSmallObject(a, c);
    }
    while (hitList) manager->Results()->FreeRayRec(hitList);
    // With its hits gone the ray must not pass for evaluated.
    flags &= ~RAY_RESULTS_VALID;
}

MRayObjRec* MRayObject::FindClosestCollision(MCBitField mask) const {
    MRayObjRec* best = nullptr;
    for (MRayObjRec* r = hitList; r; r = r->rayNext)
        if ((r->contact.partIAm & mask) && (!best || r->contact.depth < best->contact.depth)) best = r;
    return best;
}

bool MColObject::GetSTreeEnclosingSphere(MathLib::BSphere& out) const {
    if (!sphereBlock) return false;
    const MathLib::Vec4f& s = sphereBlock->enclosing.v;
    out.centre = MathLib::Vec3f{s.x, s.y, s.z};
    // The radius is stored in w, so a w of 3 gives radius 3 and radiusSqd 9. When there is no
    // sphere block, out is left untouched.
    out.radiusSqd = s.w * s.w;
    out.radius = s.w;
    return true;
}

// ---- coherence ------------------------------------------------------------------

MCMgr_Obj::MCMgr_Obj(MHPool* pool, MCollisionMgr* m, TavrenMemMgt::PageSmallAlloc* a)
    : manager(m), activeList(pool, m), passiveTree(pool, a, m), allocator(a) {}

unsigned MCMgr_Obj::Bucket(const void* a, const void* b) {
    // 64-bit addresses are folded to 32 bits before the hash.
    std::uint64_t x = reinterpret_cast<std::uintptr_t>(a) ^ reinterpret_cast<std::uintptr_t>(b);
    std::uint32_t h = static_cast<std::uint32_t>(x ^ (x >> 32)) >> 4;
    // The result lies between 0 and 4095. If the addresses XOR to 0x12340, h is 0x1234, and 0x1234
    // ^ 1 masked to 12 bits gives 0x235. XOR makes the order of the two addresses irrelevant,
    // which lookups of object pairs rely on.
    return (h ^ (h >> 12)) & 0xFFF;
}

namespace {

CoheranceRec* NewCoherence(TavrenMemMgt::PageSmallAlloc* a, CoheranceRec** table, unsigned bucket, MColObject* first,
                           CoheranceRec*& firstHead, void* second, CoheranceRec*& secondHead) {
    // The record joins three lists: one for each party and one for the bucket. The bucket passed
    // in must be the one Bucket gives for this pair, since UnlinkBucket computes it again.
    CoheranceRec* c = NewRecord<CoheranceRec>(a);
    c->first = first;
    c->second = second;
    // c goes at the head of owner's list; the old head points back at it
    // through whichever side of it belongs to owner.
    auto pushFront = [c](CoheranceRec*& head, const void* owner, CoheranceRec* CoheranceRec::*next) {
        c->*next = head;
        if (head) {
            if (head->first == owner)
                head->firstPrev = c;
            else
                head->secondPrev = c;
        }
        head = c;
    };
    pushFront(firstHead, first, &CoheranceRec::firstNext);
    pushFront(secondHead, second, &CoheranceRec::secondNext);
    c->bucketNext = table[bucket];
    if (table[bucket]) table[bucket]->bucketPrev = c;
    table[bucket] = c;
    return c;
}

} // namespace

// The first call for a pair records it and returns false; later calls return true until the object
// or the ray releases its coherence.
bool MCMgr_Obj::LookForCoheranceAndSetIfNone(MColObject* o, MRayObject* ray) {
    unsigned b = Bucket(o, ray);
    for (CoheranceRec* c = rayTable[b]; c; c = c->bucketNext)
        if (c->first == o && c->second == ray) return true;
    NewCoherence(allocator, rayTable, b, o, o->rayCoherence, ray, ray->coherence);
    return false;
}

bool MCMgr_Obj::LookForCoheranceAndSetIfNone(MColObject* a, MColObject* b) {
    unsigned k = Bucket(a, b);
    for (CoheranceRec* c = objTable[k]; c; c = c->bucketNext)
        if ((c->first == a && c->second == b) || (c->first == b && c->second == a)) return true;
    NewCoherence(allocator, objTable, k, a, a->objCoherence, b, b->objCoherence);
    return false;
}

// ---- results --------------------------------------------------------------------

void MCMgr_Res::AddCollision(ColDescript const& da, ColDescript const& db, MColObject* a, MColObject* b,
                             MCBitField lookForA, MCBitField lookForB) {
    MColObjRec* ra = NewRecord<MColObjRec>(allocator);
    MColObjRec* rb = NewRecord<MColObjRec>(allocator);
    // Roles come in matching pairs. If both objects test each other, both records get 2; if only b
    // tests a, ra gets 0 and rb gets 1; in all other cases, including neither testing, ra gets 1
    // and rb gets 0. bitRole below follows the same scheme with the bits of the touching parts.
    bool bTestsA = b->disposition == 0 && (b->collideWith & a->iAm);
    bool aTestsB = a->disposition == 0 && (a->collideWith & b->iAm);
    if (bTestsA) {
        ra->testRole = aTestsB ? 2 : 0;
        rb->testRole = aTestsB ? 2 : 1;
    } else {
        ra->testRole = 1;
        rb->testRole = 0;
    }
    if (da.partIAm & lookForB) {
        bool both = (db.partIAm & lookForA) != 0;
        ra->bitRole = both ? 2 : 0;
        rb->bitRole = both ? 2 : 1;
    } else {
        ra->bitRole = 1;
        rb->bitRole = 0;
    }
    // Puts one record at the head of its object's list and of the store's list, and points it at
    // its partner so that the two can later be freed together.
    auto link = [this](MColObjRec* r, ColDescript const& d, MColObjRec* partner, MColObject* o) {
        r->contact = d;
        r->partner = partner;
        r->object = o;
        r->objNext = o->contactList;
        if (r->objNext) r->objNext->objPrev = r;
        o->contactList = r;
        r->next = contactList;
        if (r->next) r->next->prev = r;
        contactList = r;
    };
    link(ra, da, rb, a);
    link(rb, db, ra, b);
}

MCMgr_Res::MCMgr_Res(TavrenMemMgt::PageSmallAlloc* a) : allocator(a) {
    // These two records are in no list, so the FreeAll functions never reach them; they last as
    // long as the store.
    keepRay = TavrenMemMgt::NewSmallObject<MRayObjRec>(allocator);
    keepContact = TavrenMemMgt::NewSmallObject<MColObjRec>(allocator);
}

MCMgr_Res::~MCMgr_Res() {
    TavrenMemMgt::DeleteSmallObject(allocator, keepRay);
    TavrenMemMgt::DeleteSmallObject(allocator, keepContact);
}

MRayObjRec* MCMgr_Res::AddRayCollisionInternal(ColDescript const& d, MRayObject* ray, MColObject* obj) {
    MRayObjRec* r = NewRecord<MRayObjRec>(allocator);
    r->contact = d;
    r->ray = ray;
    if (ray->flags & RAY_SORTED) {
        MRayObjRec* before = nullptr;
        MRayObjRec* at = ray->hitList;
        // Keeps the list in rising depth, with equal depths in order of arrival. Adding 3 to 1, 3,
        // 5 puts it after the existing 3.
        while (at && !(at->contact.depth > d.depth)) {
            before = at;
            at = at->rayNext;
        }
        r->rayPrev = before;
        r->rayNext = at;
        if (before)
            before->rayNext = r;
        else
            ray->hitList = r;
        if (at) at->rayPrev = r;
    } else {
        r->rayNext = ray->hitList;
        if (r->rayNext) r->rayNext->rayPrev = r;
        ray->hitList = r;
    }
    r->object = obj;
    r->objNext = obj->hitList;
    if (r->objNext) r->objNext->objPrev = r;
    obj->hitList = r;
    r->next = hitList;
    if (r->next) r->next->prev = r;
    hitList = r;
    return r;
}

// A hit is in three lists: its ray's, its object's and the store's. Where it has no predecessor it
// is the head, so the head pointer moves on, which is what lets the loops that free a whole list
// finish.
void MCMgr_Res::FreeRayRec(MRayObjRec* r) {
    if (r->rayPrev)
        r->rayPrev->rayNext = r->rayNext;
    else if (r->ray)
        r->ray->hitList = r->rayNext;
    if (r->rayNext) r->rayNext->rayPrev = r->rayPrev;
    if (r->objPrev)
        r->objPrev->objNext = r->objNext;
    else if (r->object)
        r->object->hitList = r->objNext;
    if (r->objNext) r->objNext->objPrev = r->objPrev;
    if (r->prev)
        r->prev->next = r->next;
    else
        hitList = r->next;
    if (r->next) r->next->prev = r->prev;
    TavrenMemMgt::DeleteSmallObject(allocator, r);
}

void MCMgr_Res::FreeColRecPair(MColObjRec* r) {
    MColObjRec* recs[2] = {r, r->partner};
    // Both records are unlinked before either is freed. AddCollision places the pair next to each
    // other in the store's list, so freeing one first would leave the other's links pointing at
    // freed memory.
    for (MColObjRec* x : recs) {
        if (!x) continue;
        if (x->objPrev)
            x->objPrev->objNext = x->objNext;
        else if (x->object && x->object->contactList == x)
            x->object->contactList = x->objNext;
        if (x->objNext) x->objNext->objPrev = x->objPrev;
        if (x->prev)
            x->prev->next = x->next;
        else
            contactList = x->next;
        if (x->next) x->next->prev = x->prev;
    }
    for (MColObjRec* x : recs) TavrenMemMgt::DeleteSmallObject(allocator, x);
}

void MCMgr_Res::FreeAllMRayObjRec() {
    while (hitList) FreeRayRec(hitList);
}

void MCMgr_Res::FreeAllMColObjRec() {
    while (contactList) FreeColRecPair(contactList);
}

} // namespace Collision
