// The passive containers: a tree of axis-aligned boxes over the static
// objects, rebuilt locally where it degrades, and a plain list.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Components/MathLib/RandKnuth.h"
#include "collision/Collision.h"
#include "platform/ee/Scratchpad.h"
#include "platform/host/GameWarnings.h"

namespace Collision {

using MathLib::Vec4f;

namespace {

// Holds the objects that active objects and rays are tested against, in two containers with
// matching queries. In the tree, Add and Rmv edit one leaf and fall back on Rebuild, which
// collapses a subtree into records and splits them again at the median. Update refits the boxes
// from the leaves up and then rebuilds the nodes marked on the way. These steps read the bounds
// stored in the objects, so those must be current first. Queries walk down from the root, whose
// own box is not tested.
constexpr int kLeafMax = 10; // a leaf holding this many before an add is rebuilt

// A stack or queue of node pointers in the scratchpad while it fits, in a
// grown buffer beyond.
class NodeList {
public:
    // The scratchpad stays claimed for the life of the list, so one walk has to end before another
    // that uses it begins.
    NodeList()
        : data(reinterpret_cast<AABBTreeNode**>(platform::ee::Scratchpad())),
          capacity(platform::ee::kScratchpadSize / sizeof(AABBTreeNode*)) {
        platform::ee::ClaimScratchpad("PassiveTree");
    }
    ~NodeList() { platform::ee::ReleaseScratchpad("PassiveTree"); }
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    void push(AABBTreeNode* n) {
        if (size == capacity) {
            grown.resize(capacity * 2);
            if (data != grown.data()) std::memcpy(static_cast<void*>(grown.data()), data, size * sizeof(AABBTreeNode*));
            data = grown.data();
            capacity = grown.size();
        }
        data[size++] = n;
    }
    // Callers check size first: at 0 the unsigned index would wrap.
    AABBTreeNode* pop() { return data[--size]; }
    AABBTreeNode* at(std::size_t i) const { return data[i]; }
    std::size_t size = 0;

private:
    AABBTreeNode** data;
    std::size_t capacity;
    std::vector<AABBTreeNode*> grown;
};

// Boxes that only touch count as overlapping: a maximum of 2 against a minimum of 2 gives 0, which
// passes. w plays no part.
bool Overlap(const Vec4f& amin, const Vec4f& amax, const Vec4f& bmin, const Vec4f& bmax) {
    return amax.x - bmin.x >= 0 && amax.y - bmin.y >= 0 && amax.z - bmin.z >= 0 && bmax.x - amin.x >= 0 &&
           bmax.y - amin.y >= 0 && bmax.z - amin.z >= 0;
}

bool Inside(const MColObject* o, const AABBTreeNode* n) {
    return o->boundsMin.x >= n->min.x && o->boundsMin.y >= n->min.y && o->boundsMin.z >= n->min.z &&
           o->boundsMax.x <= n->max.x && o->boundsMax.y <= n->max.y && o->boundsMax.z <= n->max.z;
}

void Grow(AABBTreeNode* n, const MColObject* o) {
    n->min = Vec4f{std::min(n->min.x, o->boundsMin.x), std::min(n->min.y, o->boundsMin.y),
                   std::min(n->min.z, o->boundsMin.z), std::min(n->min.w, o->boundsMin.w)};
    n->max = Vec4f{std::max(n->max.x, o->boundsMax.x), std::max(n->max.y, o->boundsMax.y),
                   std::max(n->max.z, o->boundsMax.z), std::max(n->max.w, o->boundsMax.w)};
}

bool ObjectPair(const MColObject* a, const MColObject* p) {
    return a->ownerId != p->ownerId && ((a->collideWith & p->iAm) || (p->collideWith & a->iAm)) &&
           Overlap(a->boundsMin, a->boundsMax, p->boundsMin, p->boundsMax);
}

// For a swept ray the box grows by the sweep radius on each side and the plain segment is tested
// against it. With radius 0.5, a side from 0 to 1 is tested as -0.5 to 1.5.
bool RayPairBox(const MRayObject* ray, const Vec4f& mn, const Vec4f& mx) {
    const float rho = (ray->flags & RAY_SWEPT) ? ray->sweepRadius : 0.0f;
    const Vec4f g{rho, rho, rho, 0};
    return SegmentCrossesBox(ray->start, ray->end, mn - g, mx + g);
}

bool RayPair(const MRayObject* ray, const MColObject* o) {
    return (ray->groupBits & o->iAm) && o->ownerId != ray->ignoreId && RayPairBox(ray, o->boundsMin, o->boundsMax);
}

float Coord(const RebuildRecord& r, int axis) { return axis == 0 ? r.x : axis == 1 ? r.y : r.z; }

} // namespace

PassiveTree::PassiveTree(TavrenMemMgt::MHPool* p, TavrenMemMgt::PageSmallAlloc* a, MCollisionMgr* m)
    : pool(p), alloc(a), manager(m) {
    root = NewNode();
    root->leafFlag = 1;
    root->first = TavrenMemMgt::NewSmallObject<std::array<MColObject*, kLeafSlots>>(alloc);
}

PassiveTree::~PassiveTree() {
    if (root) {
        // Collapsing serves here to free the nodes, and the records it gathers are dropped. It
        // reads the objects' bounds, so objects still in the tree must be alive at this point.
        recordCount = 0;
        CollapseSubTree(root);
        root = nullptr;
    }
    delete[] grown;
}

AABBTreeNode* PassiveTree::NewNode() {
    AABBTreeNode* n = TavrenMemMgt::NewSmallObject<AABBTreeNode>(alloc);
    if (!n) {
        platform::ReportToUser(platform::LineKind::Error, "collision: out of small-object memory\n");
        std::abort();
    }
    return n;
}

// leafFlag tells whether first is an object array or a child. An inner node's children must be
// released by the caller, as CollapseSubTree does.
void PassiveTree::FreeNode(AABBTreeNode* node) {
    if (node->leafFlag)
        TavrenMemMgt::DeleteSmallObject(alloc, static_cast<std::array<MColObject*, kLeafSlots>*>(node->first));
    TavrenMemMgt::DeleteSmallObject(alloc, node);
}

RebuildRecord* PassiveTree::Record(std::uint32_t i) { return &records[i]; }

void PassiveTree::AppendRecord(MColObject* obj) {
    if (!records) {
        records = static_cast<RebuildRecord*>(scratch.data);
        recordCapacity = scratch.GetAllocSize() / sizeof(RebuildRecord);
    }
    if (recordCount == recordCapacity) {
        // Past the scratch block the records move to a grown buffer.
        std::uint32_t cap = recordCapacity ? recordCapacity * 2 : 256;
        RebuildRecord* bigger = new RebuildRecord[cap];
        if (recordCount) std::memcpy(static_cast<void*>(bigger), records, recordCount * sizeof(RebuildRecord));
        // records may point into this buffer, so it is freed after the copy.
        delete[] grown;
        grown = bigger;
        grownCapacity = cap;
        records = grown;
        recordCapacity = cap;
    }
    Vec4f c = (obj->boundsMin + obj->boundsMax) * 0.5f;
    records[recordCount++] = RebuildRecord{c.x, c.y, c.z, obj};
}

void PassiveTree::Update() {
    records = static_cast<RebuildRecord*>(scratch.data);
    recordCapacity = scratch.GetAllocSize() / sizeof(RebuildRecord);
    rebuildFlag = 0;
    UpdateAndScanTree(root);
    if (rebuildFlag) PartialRebuild(&root, nullptr);
}

// Children are refitted before their parent, whose box is the union of theirs. A leaf with no
// objects keeps the box it had.
void PassiveTree::UpdateAndScanTree(AABBTreeNode* node) {
    if (node->leafFlag) {
        MColObject** objs = node->Objects();
        for (int i = 0; i < node->objectCount; ++i) {
            if (i == 0) {
                node->min = objs[0]->boundsMin;
                node->max = objs[0]->boundsMax;
            } else {
                Grow(node, objs[i]);
            }
        }
        return;
    }
    AABBTreeNode* l = node->Left();
    AABBTreeNode* r = node->second;
    UpdateAndScanTree(l);
    UpdateAndScanTree(r);
    node->min = Vec4f{std::min(l->min.x, r->min.x), std::min(l->min.y, r->min.y), std::min(l->min.z, r->min.z),
                      std::min(l->min.w, r->min.w)};
    node->max = Vec4f{std::max(l->max.x, r->max.x), std::max(l->max.y, r->max.y), std::max(l->max.z, r->max.z),
                      std::max(l->max.w, r->max.w)};
    auto extent = [](float lo1, float hi1, float lo2, float hi2) {
        // Clamped at 0, because two negative overlaps would multiply to a positive volume for
        // boxes that are apart.
        return std::max(0.0f, std::min(hi1, hi2) - std::max(lo1, lo2));
    };
    float vi = extent(l->min.x, l->max.x, r->min.x, r->max.x) * extent(l->min.y, l->max.y, r->min.y, r->max.y) *
               extent(l->min.z, l->max.z, r->min.z, r->max.z);
    float vl = (l->max.x - l->min.x) * (l->max.y - l->min.y) * (l->max.z - l->min.z);
    float vr = (r->max.x - r->min.x) * (r->max.y - r->min.y) * (r->max.z - r->min.z);
    float sum = vl + vr;
    bool flagged = sum == 0.0f || vi / sum > 0.75f;
    node->overlapFlag = flagged ? 1 : 0;
    if (flagged) rebuildFlag = 1;
}

// slot must lie outside the subtree of node, because the collapse frees that subtree before the
// new top node is stored in slot. Between the two steps the records are what holds the objects.
void PassiveTree::Rebuild(AABBTreeNode** slot, AABBTreeNode* node, AABBTreeNode* parent) {
    recordCount = 0;
    CollapseSubTree(node);
    BuildSubTree(0, static_cast<int>(recordCount), slot, parent);
}

void PassiveTree::PartialRebuild(AABBTreeNode** slot, AABBTreeNode* parent) {
    AABBTreeNode* node = *slot;
    if (node->leafFlag) return;
    // A rebuild replaces the whole subtree, so marks further down need no visit.
    if (node->overlapFlag) {
        Rebuild(slot, node, parent);
        return;
    }
    AABBTreeNode** left = reinterpret_cast<AABBTreeNode**>(&node->first);
    PartialRebuild(left, node);
    PartialRebuild(&node->second, node);
}

void PassiveTree::CollapseSubTree(AABBTreeNode* node) {
    if (node->leafFlag) {
        MColObject** objs = node->Objects();
        for (int i = 0; i < node->objectCount; ++i) AppendRecord(objs[i]);
        FreeNode(node);
        return;
    }
    CollapseSubTree(node->Left());
    CollapseSubTree(node->second);
    FreeNode(node);
}

// Builds from the records lo up to, but not including, hi. The recursive calls reorder just their
// own range, so the two halves do not disturb each other.
void PassiveTree::BuildSubTree(int lo, int hi, AABBTreeNode** slot, AABBTreeNode* parent) {
    int n = hi - lo;
    AABBTreeNode* node = NewNode();
    *slot = node;
    node->parent = parent;
    node->overlapFlag = 0;
    if (n > 0) {
        node->min = records[lo].object->boundsMin;
        node->max = records[lo].object->boundsMax;
    }
    if (n < kLeafMax) {
        auto* arr = TavrenMemMgt::NewSmallObject<std::array<MColObject*, kLeafSlots>>(alloc);
        node->first = arr;
        node->second = nullptr;
        MColObject** objs = node->Objects();
        for (int i = 0; i < n; ++i) {
            MColObject* o = records[lo + i].object;
            objs[i] = o;
            Grow(node, o);
            // Rmv finds the object's leaf through this pointer, so it is renewed whenever a leaf
            // is built.
            o->leaf = node;
        }
        node->leafFlag = 1;
        node->objectCount = static_cast<std::int16_t>(n);
        return;
    }
    node->leafFlag = 0;
    node->objectCount = 0;
    float cmin[3] = {records[lo].x, records[lo].y, records[lo].z};
    float cmax[3] = {cmin[0], cmin[1], cmin[2]};
    for (int i = lo; i < hi; ++i) {
        const RebuildRecord& r = records[i];
        for (int a = 0; a < 3; ++a) {
            cmin[a] = std::min(cmin[a], Coord(r, a));
            cmax[a] = std::max(cmax[a], Coord(r, a));
        }
        Grow(node, r.object);
    }
    float sx = cmax[0] - cmin[0], sy = cmax[1] - cmin[1], sz = cmax[2] - cmin[2];
    int m;
    // The widest spread of centres picks the axis, with ties going to z first and then to x.
    // Spreads of 5, 2 and 3 split along x; 4, 4 and 4 split along z.
    if (sy <= sx)
        m = sx <= sz ? FindMedianAndPartitionZ(lo, hi - 1) : FindMedianAndPartitionX(lo, hi - 1);
    else
        m = sy <= sz ? FindMedianAndPartitionZ(lo, hi - 1) : FindMedianAndPartitionY(lo, hi - 1);
    // m is the last index of the left half. Ten records from 0 give m = 4 and s = 5, so the halves
    // are 0 to 4 and 5 to 9. The next test asks for at least three records on each side.
    int s = m + 1;
    if (!(lo + 2 < s && s < hi - 2)) s = (lo + hi) / 2;
    node->second = nullptr;
    AABBTreeNode* left = nullptr;
    BuildSubTree(lo, s, &left, node);
    node->first = left;
    BuildSubTree(s, hi, &node->second, node);
}

int PassiveTree::FindMedianAndPartitionX(int lo, int last) { return FindMedianAndPartition(lo, last, 0); }
int PassiveTree::FindMedianAndPartitionY(int lo, int last) { return FindMedianAndPartition(lo, last, 1); }
int PassiveTree::FindMedianAndPartitionZ(int lo, int last) { return FindMedianAndPartition(lo, last, 2); }

// A quickselect: it reorders the records until the one at k is where a full sort would put it,
// with no larger key before it and no smaller key after it. Keys 5, 1, 4, 2, 3 end as 2, 1, 3, 4,
// 5 with k = 2. The halves themselves stay unsorted.
int PassiveTree::FindMedianAndPartition(int lo, int last, int axis) {
    const int k = (lo + last) / 2;
    int l = lo, r = last;
    while (l < r) {
        // Median of three of the first, middle and last record.
        int mid = (l + r) / 2;
        float a = Coord(records[l], axis), b = Coord(records[mid], axis), c = Coord(records[r], axis);
        // The pivot is a key present in the range, so the two scans below stop without a bounds
        // test.
        float pivot = (a < b) ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
        int i = l, j = r;
        while (i <= j) {
            while (Coord(records[i], axis) < pivot) ++i;
            while (Coord(records[j], axis) > pivot) --j;
            if (i <= j) {
                // Keys equal to the pivot are swapped too, so both indices move on and duplicates
                // cannot stall the loop.
                std::swap(records[i], records[j]);
                ++i;
                --j;
            }
        }
        // The range narrows to the side that holds k. When k lies between j and i, its record
        // equals the pivot and is already in place.
        if (k <= j)
            r = j;
        else if (k >= i)
            l = i;
        else
            break;
    }
    return k;
}

// A rebuild replaces a node by writing through the pointer that leads to it: the parent's first or
// second, or root when there is no parent.
AABBTreeNode** PassiveTree::SlotOf(AABBTreeNode* node) {
    AABBTreeNode* p = node->parent;
    if (!p) return &root;
    return p->first == node ? reinterpret_cast<AABBTreeNode**>(&p->first) : &p->second;
}

void PassiveTree::Add(MColObject* obj) {
    ++objectCount;
    AABBTreeNode* node = root;
    while (!node->leafFlag) {
        bool inL = Inside(obj, node->Left());
        bool inR = Inside(obj, node->second);
        if (inL && inR) {
            node = MathLib::gRandKnuth.RandUnit().x < 0.5f ? node->Left() : node->second;
        } else if (inL) {
            node = node->Left();
        } else if (inR) {
            node = node->second;
        } else {
            // Neither child's box holds the object. It is parked in the leftmost leaf just so that
            // the collapse picks it up; that leaf's box is not grown, since the whole tree is
            // built anew.
            AABBTreeNode* leftmost = node;
            while (!leftmost->leafFlag) leftmost = leftmost->Left();
            leftmost->Objects()[leftmost->objectCount++] = obj;
            obj->leaf = leftmost;
            Rebuild(&root, root, nullptr);
            return;
        }
    }
    // Taken before the add: a tenth object still fits, while an eleventh is stored first and then
    // splits the leaf. The array therefore needs at least 11 slots.
    bool full = node->objectCount >= kLeafMax;
    node->Objects()[node->objectCount++] = obj;
    obj->leaf = node;
    if (node->objectCount == 1) {
        node->min = obj->boundsMin;
        node->max = obj->boundsMax;
    } else {
        // Below the root the object already lies within the leaf's x, y and z range, so the boxes
        // further up need no change.
        Grow(node, obj);
    }
    if (full) Rebuild(SlotOf(node), node, node->parent);
}

void PassiveTree::Rmv(MColObject* obj) {
    --objectCount;
    AABBTreeNode* leaf = obj->leaf;
    if (!leaf || !leaf->leafFlag) return;
    MColObject** objs = leaf->Objects();
    int at = -1;
    for (int i = 0; i < leaf->objectCount; ++i)
        if (objs[i] == obj) at = i;
    if (at < 0) return;
    objs[at] = objs[leaf->objectCount - 1];
    objs[--leaf->objectCount] = nullptr;
    obj->leaf = nullptr;
    // A leaf left with fewer than two objects is merged with its sibling: 1 object beside a leaf
    // of 5 gives 6 records and so a single leaf. A root leaf has no sibling and may become empty.
    if (leaf->objectCount < 2 && leaf->parent) {
        AABBTreeNode* parent = leaf->parent;
        Rebuild(SlotOf(parent), parent, parent->parent);
    } else if (leaf->objectCount > 0) {
        // Just this leaf's box shrinks. Boxes further up stay larger until the next Update, which
        // costs extra visits but loses no pairs.
        leaf->min = objs[0]->boundsMin;
        leaf->max = objs[0]->boundsMax;
        for (int i = 1; i < leaf->objectCount; ++i) Grow(leaf, objs[i]);
    }
}

void PassiveTree::Collide_ActivePassive(ActiveList& active, ObjOverlapBuffer* buffer) {
    const ActiveEntry* xs = active.XArray();
    for (std::uint32_t i = 0; i < active.Count(); ++i) Collide_ObjPassive(xs[i].object, buffer);
}

void PassiveTree::Collide_ObjPassive(MColObject* obj, ObjOverlapBuffer* buffer) const {
    NodeList stack;
    stack.push(root);
    while (stack.size) {
        AABBTreeNode* n = stack.pop();
        if (n->leafFlag) {
            MColObject** objs = n->Objects();
            for (int i = 0; i < n->objectCount; ++i)
                if (ObjectPair(obj, objs[i])) buffer->Append(obj, objs[i]);
            continue;
        }
        AABBTreeNode* l = n->Left();
        if (Overlap(obj->boundsMin, obj->boundsMax, l->min, l->max)) stack.push(l);
        if (Overlap(obj->boundsMin, obj->boundsMax, n->second->min, n->second->max)) stack.push(n->second);
    }
}

void PassiveTree::Collide_RayPassive(MRayObject* ray, RayOverlapBuffer* buffer) const {
    NodeList queue;
    queue.push(root);
    // Visited nodes stay in the queue, and head is an index because push may move the buffer.
    for (std::size_t head = 0; head < queue.size; ++head) {
        AABBTreeNode* n = queue.at(head);
        if (n->leafFlag) {
            MColObject** objs = n->Objects();
            for (int i = 0; i < n->objectCount; ++i)
                if (RayPair(ray, objs[i])) buffer->Append(ray, objs[i]);
            continue;
        }
        if (RayPairBox(ray, n->Left()->min, n->Left()->max)) queue.push(n->Left());
        if (RayPairBox(ray, n->second->min, n->second->max)) queue.push(n->second);
    }
}

// ---- passive list ---------------------------------------------------------------

void PassiveList::Add(MColObject* obj) {
    obj->listPrev = nullptr;
    obj->listNext = head;
    if (head) head->listPrev = obj;
    head = obj;
    ++count;
}

void PassiveList::Rmv(MColObject* obj) {
    // An object without a previous link that is not the head is not in the list, so count stays as
    // it is. Clearing both links at the end makes a second removal take this path.
    if (obj->listPrev)
        obj->listPrev->listNext = obj->listNext;
    else if (head == obj)
        head = obj->listNext;
    else
        return;
    if (obj->listNext) obj->listNext->listPrev = obj->listPrev;
    obj->listPrev = obj->listNext = nullptr;
    --count;
}

void PassiveList::Collide_ActivePassive(ActiveList& active, ObjOverlapBuffer* buffer) const {
    const ActiveEntry* xs = active.XArray();
    // There are no boxes above the objects to cut the work short: 50 active objects against a list
    // of 200 take 10000 pair tests.
    for (MColObject* p = head; p; p = p->listNext)
        for (std::uint32_t i = 0; i < active.Count(); ++i)
            if (ObjectPair(xs[i].object, p)) buffer->Append(xs[i].object, p);
}

void PassiveList::Collide_RayPassive(MRayObject* ray, RayOverlapBuffer* buffer) const {
    for (MColObject* p = head; p; p = p->listNext)
        if (RayPair(ray, p)) buffer->Append(ray, p);
}

} // namespace Collision
