// The collision library: the manager, collision objects (shapes placed by a
// world matrix), rays, the contact and hit records, the broad-phase
// containers and the frame's collision pass.
#pragma once

#include <cstdint>
#include <memory>

#include "Components/MathLib/MathLib"
#include "collision/BCMesh.h"
#include "collision/BTree.h"
#include "collision/Capsule.h"
#include "collision/STree.h"
#include "core/HandleHeap.h"
#include "core/SmallAlloc.h"

namespace Collision {

using MCBitField = std::uint16_t;

class MCollisionMgr;
class MColObject;
class MRayObject;
class ICollRender;
class ObjOverlapBuffer;
class RayOverlapBuffer;

// One side of one contact or one ray hit.
struct ColDescript {
    MathLib::Vec3f point;
    MathLib::Vec3f normal;
    float depth;             // penetration depth, or distance along a ray
    std::uint16_t partId;
    std::uint16_t partIAm;
    std::uint16_t partIndex;
    std::uint8_t partKind;   // PART_TRIANGLE, PART_SPHERE, PART_MESH, PART_CAPSULE
    std::uint8_t spare;
};
enum : std::uint8_t { PART_TRIANGLE = 0, PART_SPHERE = 1, PART_MESH = 2, PART_CAPSULE = 3 };

// Shape-kind bits of an object.
enum : std::uint8_t { SHAPE_BTREE = 0x01, SHAPE_STREE = 0x02, SHAPE_MESH = 0x04, SHAPE_CAPSULES = 0x08, SHAPE_OFF = 0x80 };

// State bits of an object.
enum : std::uint16_t {
    COL_OWNS_BTREE = 0x0001,
    COL_OWNS_STREE = 0x0002,
    COL_OWNS_MESH = 0x0004,
    COL_OWNS_CAPSULES = 0x0008,
    COL_BTREE_OFF = 0x0020,
    COL_STREE_OFF = 0x0040,
    COL_MESH_OFF = 0x0080,
    COL_CAPSULES_OFF = 0x0100,
    COL_AUTO_DISPOSITION = 0x0200,
    COL_IN_UPDATE_LIST = 0x0400,
    COL_IN_DISPOSITION_LIST = 0x0800,
};

// Ray flags.
enum : std::uint32_t {
    RAY_MANUAL = 0x01,
    RAY_ANY_HIT = 0x02,
    RAY_SORTED = 0x04,
    RAY_ONE_SIDED = 0x08,
    RAY_ALL_SHAPES = 0x10,
    RAY_RESULTS_VALID = 0x20,
    RAY_NO_COHERENCE = 0x40,
    RAY_SWEPT = 0x80,
};

// World-space sphere-tree data of an object, rebuilt by its update.
struct WorldSphereBlock {
    MathLib::Vec4f previous[STree::kNodes];
    MathLib::Vec4f current[STree::kNodes];
    MathLib::Sphere4 enclosing; // model space
    std::uint16_t lookForOr;
    std::uint16_t iAmOr;
    float radii[STree::kNodes];
};

struct WorldCapsule {
    MathLib::Vec4f a, b;
    MathLib::OBBox box;
    float radius;
    float axisLength;
    float modelAxisLength;
    MathLib::Vec4f modelAxes[3];
};

struct WorldCapsuleBlock {
    MathLib::Vec4f min, max;
    TavrenMemMgt::MHPool::MHRefrence records;
    std::uint16_t lookForOr;
    std::uint16_t iAmOr;
    std::uint32_t count;
    WorldCapsule* Records() const { return static_cast<WorldCapsule*>(records.data); }
};

// A pair already tested since either party last changed.
struct CoheranceRec {
    MColObject* first;
    CoheranceRec* firstPrev;
    CoheranceRec* firstNext;
    void* second; // an object or a ray
    CoheranceRec* secondPrev;
    CoheranceRec* secondNext;
    CoheranceRec* bucketNext;
    CoheranceRec* bucketPrev;
};

// One object's side of an object-object contact.
struct MColObjRec {
    MColObjRec* prev;
    MColObjRec* next;
    MColObject* object;
    MColObjRec* objPrev;
    MColObjRec* objNext;
    MColObjRec* partner;
    std::uint16_t testRole; // 2 both test, 1 this side tests, 0 the other does
    std::uint16_t bitRole;  // 2 both parts look, 1 this side's part looks, 0 the other's
    ColDescript contact;
};

// One ray hit.
struct MRayObjRec {
    MRayObjRec* prev;
    MRayObjRec* next;
    MRayObject* ray;
    MRayObjRec* rayPrev;
    MRayObjRec* rayNext;
    MColObject* object;
    MRayObjRec* objPrev;
    MRayObjRec* objNext;
    ColDescript contact;
    std::uint32_t triData[2];
    std::uint32_t meshData;
};

class MColObject {
public:
    MathLib::Vec4f boundsMin{0, 0, 0, 0};
    MathLib::Vec4f boundsMax{0, 0, 0, 0};
    MCollisionMgr* manager = nullptr;
    // Container links: active list positions, passive tree leaf, passive
    // list neighbours.
    std::uint32_t xIndex = 0;
    std::uint32_t zIndex = 0;
    struct AABBTreeNode* leaf = nullptr;
    MColObject* listPrev = nullptr;
    MColObject* listNext = nullptr;
    WorldCapsuleBlock* capsuleBlock = nullptr;
    WorldSphereBlock* sphereBlock = nullptr;
    MColObject* dispositionLink = nullptr;
    MColObject* updateLink = nullptr;
    CoheranceRec* objCoherence = nullptr;
    CoheranceRec* rayCoherence = nullptr;
    std::uint8_t shapeKinds = 0;
    std::uint8_t disposition = 5;
    std::uint16_t state = COL_AUTO_DISPOSITION;
    std::uint32_t ownerId = 0;
    MCBitField iAm = 0;
    MCBitField collideWith = 0;
    MathLib::Matrix world = MathLib::Matrix::_identity;
    MathLib::Matrix inverse = MathLib::Matrix::_identity;
    MRayObjRec* hitList = nullptr;
    MColObjRec* contactList = nullptr;
    BTree* btree = nullptr;
    STree* stree = nullptr;
    BCMeshInstance* mesh = nullptr;
    MC_CapsuleList* capsules = nullptr;
    void* userData = nullptr;
    std::int32_t userKind = 0; // 1 entity, 0 level geometry
    // Creation number in the manager: orders pairs the same way every run.
    std::uint32_t serial = 0;

    // The owner changed the matrices, shapes, bits or owner id.
    void SignalStateHasChanged();
    // Drops every coherence, hit and contact record of the object.
    void ReleaseCoherance();
    // Places the shapes in the world and recomputes the bounds.
    void UpdateInternals(bool moved);
    void ProcessSTreeAndMCapsuleAux(bool moved);
    // The sphere tree's enclosing sphere in the tree's own space.
    bool GetSTreeEnclosingSphere(MathLib::BSphere& out) const;
};

class MRayObject {
public:
    MCollisionMgr* manager = nullptr;
    MRayObject* prev = nullptr;
    MRayObject* next = nullptr;
    MRayObject* batchLink = nullptr;
    MathLib::Vec4f direction{0, 0, 0, 0};
    float length = 0;
    CoheranceRec* coherence = nullptr;
    std::uint32_t flags = RAY_ONE_SIDED;
    MRayObjRec* hitList = nullptr;
    MathLib::Vec4f start{0, 0, 0, 0};
    MathLib::Vec4f end{0, 0, 0, 0};
    std::uint32_t ignoreId = 0;
    MCBitField groupBits = 0;
    MCBitField surfaceMask = 0;
    float sweepRadius = 0;
    bool queued = false; // in the manager's batch list

    void SignalStateHasChanged() { ReleaseCoherance(); }
    void ReleaseCoherance();
    // The nearest hit whose part I-am bits share a bit with mask.
    MRayObjRec* FindClosestCollision(MCBitField mask) const;
};

struct ActiveEntry {
    float key;
    MColObject* object;
};

// Sweep and prune over the active objects on x, then z.
class ActiveList {
public:
    ActiveList(TavrenMemMgt::MHPool* pool, MCollisionMgr* manager);
    ~ActiveList();
    ActiveList(const ActiveList&) = delete;
    ActiveList& operator=(const ActiveList&) = delete;

    void Add(MColObject* obj);
    void Rmv(MColObject* obj);
    void Update();
    void Collide_ActiveActive(ObjOverlapBuffer* buffer) const;
    void Collide_RayActive(MRayObject* ray, RayOverlapBuffer* buffer) const;

    std::uint32_t Count() const { return count; }
    std::uint32_t Capacity() const { return capacity; }
    const ActiveEntry* XArray() const { return xArray; }
    const ActiveEntry* ZArray() const { return zArray; }

    TavrenMemMgt::MHPool::MHRefrence scratch;

private:
    bool Allocate(std::uint32_t entries);

    // Work space of the z sweep, kept between passes.
    struct Work;
    std::unique_ptr<Work> work;
    TavrenMemMgt::MHPool* pool;
    TavrenMemMgt::MHPool::MHRefrence storage;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    ActiveEntry* xArray = nullptr;
    ActiveEntry* zArray = nullptr;
    [[maybe_unused]] MCollisionMgr* manager;
};

struct AABBTreeNode {
    MathLib::Vec4f min, max;
    std::uint8_t leafFlag;
    std::uint8_t overlapFlag;
    std::int16_t objectCount;
    void* first;          // leaf: MColObject* array[12]; inner node: left child
    AABBTreeNode* second; // inner node: right child
    AABBTreeNode* parent;

    MColObject** Objects() const { return static_cast<MColObject**>(first); }
    AABBTreeNode* Left() const { return static_cast<AABBTreeNode*>(first); }
};

struct RebuildRecord {
    float x, y, z;
    MColObject* object;
};

class PassiveTree {
public:
    static constexpr int kLeafSlots = 12;

    PassiveTree(TavrenMemMgt::MHPool* pool, TavrenMemMgt::PageSmallAlloc* alloc, MCollisionMgr* manager);
    ~PassiveTree();
    PassiveTree(const PassiveTree&) = delete;
    PassiveTree& operator=(const PassiveTree&) = delete;

    void Add(MColObject* obj);
    void Rmv(MColObject* obj);
    void Update();
    void UpdateAndScanTree(AABBTreeNode* node);
    void PartialRebuild(AABBTreeNode** slot, AABBTreeNode* parent);
    void CollapseSubTree(AABBTreeNode* node);
    void BuildSubTree(int lo, int hi, AABBTreeNode** slot, AABBTreeNode* parent);
    int FindMedianAndPartitionX(int lo, int last);
    int FindMedianAndPartitionY(int lo, int last);
    int FindMedianAndPartitionZ(int lo, int last);
    void Collide_ActivePassive(ActiveList& active, ObjOverlapBuffer* buffer);
    void Collide_ObjPassive(MColObject* obj, ObjOverlapBuffer* buffer) const;
    void Collide_RayPassive(MRayObject* ray, RayOverlapBuffer* buffer) const;

    AABBTreeNode* Root() const { return root; }
    std::uint32_t ObjectCount() const { return objectCount; }

    TavrenMemMgt::MHPool::MHRefrence scratch;

private:
    int FindMedianAndPartition(int lo, int last, int axis);
    RebuildRecord* Record(std::uint32_t i);
    void AppendRecord(MColObject* obj);
    void Rebuild(AABBTreeNode** slot, AABBTreeNode* node, AABBTreeNode* parent);
    AABBTreeNode** SlotOf(AABBTreeNode* node);
    AABBTreeNode* NewNode();
    void FreeNode(AABBTreeNode* node);

    [[maybe_unused]] TavrenMemMgt::MHPool* pool;
    TavrenMemMgt::PageSmallAlloc* alloc;
    std::uint32_t recordCount = 0;
    std::uint32_t recordCapacity = 0;
    RebuildRecord* records = nullptr;
    // Records beyond the scratch block.
    RebuildRecord* grown = nullptr;
    std::uint32_t grownCapacity = 0;
    std::uint32_t objectCount = 0;
    AABBTreeNode* root = nullptr;
    std::uint8_t rebuildFlag = 0;
    [[maybe_unused]] MCollisionMgr* manager;
};

class PassiveList {
public:
    void Add(MColObject* obj);
    void Rmv(MColObject* obj);
    void Collide_ActivePassive(ActiveList& active, ObjOverlapBuffer* buffer) const;
    void Collide_RayPassive(MRayObject* ray, RayOverlapBuffer* buffer) const;

    MColObject* head = nullptr;
    std::uint32_t count = 0;
};

// Pair buffers of the pass.
class ObjOverlapBuffer {
public:
    static constexpr std::uint32_t kSlots = 512;
    static constexpr std::uint32_t kFlushAt = 511;
    struct Entry {
        MColObject* a;
        MColObject* b;
    };
    void Append(MColObject* a, MColObject* b);
    void ProcessAllOverlaps();

    MCollisionMgr* manager = nullptr;
    TavrenMemMgt::MHPool::MHRefrence storage;
    std::uint32_t count = 0;
    // Pairs handed to the shape tests (coherent pairs are not counted).
    std::uint64_t processed = 0;
    // Sees every appended pair in order (tests and benchmarks); with
    // observeOnly the pair is not buffered.
    void (*observer)(void* context, MColObject* a, MColObject* b) = nullptr;
    void* observerContext = nullptr;
    bool observeOnly = false;
};

class RayOverlapBuffer {
public:
    static constexpr std::uint32_t kSlots = 512;
    struct Entry {
        MRayObject* ray;
        MColObject* object;
    };
    void Append(MRayObject* ray, MColObject* obj);
    void ProcessAllOverlaps();

    MCollisionMgr* manager = nullptr;
    TavrenMemMgt::MHPool::MHRefrence storage;
    std::uint32_t count = 0;
};

// The node buffers of the shape pairs that gather work items; entries start
// at slot 1.
class NodeBuffer {
public:
    static constexpr std::uint32_t kSlots = 512;
    void ProcessAllCollisions() { next = 1; }

    MCollisionMgr* manager = nullptr;
    TavrenMemMgt::MHPool::MHRefrence storage;
    std::uint32_t next = 1;
};
class SphBTreeNodeBuffer : public NodeBuffer {};
class RayBTreeNodeBuffer : public NodeBuffer {};
class RayExpandedBTreeNodeBuffer : public NodeBuffer {};
class CapsuleNodeBuffer : public NodeBuffer {};
class SphBCMeshBuffer : public NodeBuffer {};
class RayBCMeshBuffer : public NodeBuffer {};

struct MCMgr_Buf {
    ObjOverlapBuffer objOverlap;
    RayOverlapBuffer rayOverlap;
    SphBTreeNodeBuffer sphBTree;
    RayBTreeNodeBuffer rayBTree;
    RayExpandedBTreeNodeBuffer rayExpandedBTree;
    CapsuleNodeBuffer capsule;
    SphBCMeshBuffer sphBCMesh;
    RayBCMeshBuffer rayBCMesh;
};

class MCMgr_Obj {
public:
    static constexpr int kBuckets = 4096;
    MCMgr_Obj(TavrenMemMgt::MHPool* pool, MCollisionMgr* manager, TavrenMemMgt::PageSmallAlloc* allocator);

    bool LookForCoheranceAndSetIfNone(MColObject* obj, MRayObject* ray);
    bool LookForCoheranceAndSetIfNone(MColObject* a, MColObject* b);
    static unsigned Bucket(const void* a, const void* b);

    MCollisionMgr* manager;
    ActiveList activeList;
    PassiveTree passiveTree;
    PassiveList passiveList;
    MRayObject* rayList = nullptr;
    MRayObject* batchList = nullptr;
    MColObject* dispositionList = nullptr;
    MColObject* updateList = nullptr;
    std::uint8_t raysCurrent = 0;
    CoheranceRec* rayTable[kBuckets] = {};
    CoheranceRec* objTable[kBuckets] = {};
    TavrenMemMgt::PageSmallAlloc* allocator;
};

class MCMgr_Res {
public:
    explicit MCMgr_Res(TavrenMemMgt::PageSmallAlloc* a);
    ~MCMgr_Res();
    MCMgr_Res(const MCMgr_Res&) = delete;
    MCMgr_Res& operator=(const MCMgr_Res&) = delete;
    void AddCollision(ColDescript const& da, ColDescript const& db, MColObject* a, MColObject* b,
                      MCBitField lookForA, MCBitField lookForB);
    MRayObjRec* AddRayCollisionInternal(ColDescript const& d, MRayObject* ray, MColObject* obj);
    void FreeAllMRayObjRec();
    void FreeAllMColObjRec();
    void FreeRayRec(MRayObjRec* rec);
    void FreeColRecPair(MColObjRec* rec);

    TavrenMemMgt::PageSmallAlloc* allocator;
    MRayObjRec* hitList = nullptr;
    MColObjRec* contactList = nullptr;

private:
    // One slot of each record kind taken for the store's life: the page its
    // records come from then never empties when a cast or a pass frees its
    // last record, so it is not handed back and chained afresh for the next.
    MRayObjRec* keepRay = nullptr;
    MColObjRec* keepContact = nullptr;
};

class MCollisionMgr {
public:
    enum ObjDisposition : std::uint8_t { ACTIVE = 0, PASSIVE_TREE = 3, PASSIVE_LIST = 4, NONE = 5 };

    // Null pool or allocator: the manager makes its own over the C heap.
    MCollisionMgr(TavrenMemMgt::MHPool* pool, TavrenMemMgt::PageSmallAlloc* smallAlloc);
    ~MCollisionMgr();
    MCollisionMgr(const MCollisionMgr&) = delete;
    MCollisionMgr& operator=(const MCollisionMgr&) = delete;

    MColObject* New_MColObject() const;
    void Delete_MColObject(MColObject* obj) const;
    MRayObject* New_MRayObject() const;
    void Delete_MRayObject(MRayObject* ray) const;
    void SetObjDisposition(MColObject* obj, ObjDisposition d) const;
    void AddToDispositionList(MColObject* obj) const;
    void UpdateDispositions() const;
    void UpdateAllInList() const;
    void SetCollRenderObj(ICollRender* renderer);

    void CollideAll() const;
    void ForceCollide(MRayObject* ray) const;
    void AddRayToBatchForceCollideList(MRayObject* ray) const;
    void BatchForceCollideRays() const;

    MColObjRec* GetColList() const { return res->contactList; }
    // Objects made and not yet deleted.
    int NumObjects() const { return liveObjects; }

    // Shape-pair tests.
    void CollideSTreeWithSTree(MColObject* a, MColObject* b) const;
    void CollideSTreeWithBTree(MColObject* s, MColObject* t) const;
    void CollideSTreeWithBCMesh(MColObject* s, MColObject* m) const;
    void CollideSTreeWithMCapsule(MColObject* s, MColObject* c) const;
    void CollideMCapsuleWithMCapsule(MColObject* a, MColObject* b) const;
    void CollideMCapsuleWithBTree(MColObject* c, MColObject* t) const;
    void CollideRayWithSTree(MRayObject* ray, MColObject* obj) const;
    void CollideRayWithExpandedSTree(MRayObject* ray, MColObject* obj) const;
    void CollideRayWithBTree(MRayObject* ray, MColObject* obj) const;
    void CollideRayWithExpandedBTree(MRayObject* ray, MColObject* obj) const;
    void CollideRayWithBCMesh(MRayObject* ray, MColObject* obj) const;
    void CollideRayWithExpandedBCMesh(MRayObject* ray, MColObject* obj) const;
    void CollideRayWithMCapsule(MRayObject* ray, MColObject* obj) const;
    void CollideRayWithExpandedMCapsule(MRayObject* ray, MColObject* obj) const;

    TavrenMemMgt::MHPool* Pool() const { return pool; }
    TavrenMemMgt::PageSmallAlloc* SmallAlloc() const { return smallAlloc; }
    MCMgr_Obj* Objects() const { return obj; }
    MCMgr_Buf* Buffers() const { return buf; }
    MCMgr_Res* Results() const { return res; }
    ICollRender* CollRender() const { return render; }
    std::uint8_t* NarrowScratch() const { return static_cast<std::uint8_t*>(narrowScratch.data); }
    // True while a pass, cast or batch runs (their buffers are shared).
    bool Busy() const { return busy; }
    static void ReportNested();

    // The next collision id handed to a collidable entity.
    std::uint16_t collisionIdCounter = 1;

private:
    friend class ObjOverlapBuffer;
    bool Enter() const;
    void Leave() const { busy = false; }
    void PrepareRay(MRayObject* ray) const;
    void CastPrepared(MRayObject* ray) const;
    void ProcessRayBuffers() const;

    struct OwnMemory;
    OwnMemory* own = nullptr;
    TavrenMemMgt::MHPool* pool;
    TavrenMemMgt::PageSmallAlloc* smallAlloc;
    TavrenMemMgt::MHPool::MHRefrence broadScratch;
    TavrenMemMgt::MHPool::MHRefrence narrowScratch;
    MCMgr_Obj* obj = nullptr;
    MCMgr_Buf* buf = nullptr;
    MCMgr_Res* res = nullptr;
    ICollRender* render = nullptr;
    mutable std::uint32_t nextSerial = 1;
    mutable bool busy = false;
    mutable int liveObjects = 0;
    friend class MColObject;

public:
    // The manager's shared ray for casts without a ray of their own.
    mutable MRayObject* sharedRay = nullptr;
    std::uint32_t NextSerial() const { return nextSerial++; }
    // Ray casts run since the manager was made (one a ray a cast or batch).
    std::uint64_t RaysCast() const { return raysCast; }
    // A number no other manager of this run has had: tells a manager made
    // at the address of a deleted one from it.
    std::uint64_t Instance() const { return instance; }

private:
    mutable std::uint64_t raysCast = 0;
    std::uint64_t instance;
};

// The world's collision manager: the one the world hands over with
// SetWorldCollisionMgr (null takes it back), else one of the library's own.
MCollisionMgr& WorldCollisionMgr();
void SetWorldCollisionMgr(MCollisionMgr* mgr);
// The collision heap: the program's, or the world manager's own where the
// program has none (tools and tests).
TavrenMemMgt::MHPool* CollisionHeap();

// Mean scale of a transform from its inverse's first three rows.
float MeanScale(const MathLib::Matrix& inverse);

// Segment a-b against the box [m, M] (separating axes on doubled values).
bool SegmentCrossesBox(const MathLib::Vec4f& a, const MathLib::Vec4f& b, const MathLib::Vec4f& m,
                       const MathLib::Vec4f& M);

// The collision tolerances and quantisation, recomputed from one scale.
extern float gEpsilon, gSmallEps, gRayCastEspilon;
extern float gPkdBT_Gridation, gPkdBT_OOGridation, gPkdBT_MaxBoxSize;
extern double gPkdBT_AdjMaxBoxSize;
extern float gPkdBT_HalfMaxBoxSize, gPkdBT_QuarterMaxBoxSize, gPkdBT_OffsetGrid;
extern MathLib::Vec4f gGridVec;
extern MathLib::Matrix gGridMat;
extern double gRT_MinTriArea, gRT_MergeT, gRT_CutFudge, gRT_AltFudge, gRT_MinPartitionLen, gRT_MinAxisLen,
    gRT_MaxSliceLen, gRT_RTBadDist, gRT_MinSArea, gRT_ConvexDist, gRT_minCycleArea, gRT_OnPlaneT, gRT_CoLinearT,
    gRT_MinEdgeLen, gRT_ClassifyT, gRT_InTriT, gRT_SmallDist;
extern float gRT_SpanFudge, gRT_SafeCutFudgeA, gRT_SafeCutFudgeB;
extern float gEpsilon_btree, gRT_OnPlaneT_btree, gScaleEps_btree, gSphTreeEpsilon_btree, gRCEps_btree;
void SetCollisionScale(double scale);

struct BTreeNode {
    static MathLib::Vec4f gConversionFactor;
};

} // namespace Collision

// A manual ray of the world's manager, cast only on request.
Collision::MRayObject* GetRay();
// Deletes a ray object; null is ignored.
void FreeRay(Collision::MRayObject* ray);

// A ray of unit direction against a sphere: the entry point (the exit from
// inside) and its squared distance.
bool RaySphereIntersect(const MathLib::Vec3f& origin, const MathLib::Vec3f& direction, const MathLib::Vec3f& centre,
                        float radiusSquared, float& distanceSquared, MathLib::Vec3f& point);
