/*
 * Keeps item pointers in linked chains over a node array that is allocated once; nodes move
 * between the free chain and the list, and the items themselves are not owned. The plain list is
 * one chain, while the bucket list has a chain per bucket and links the non-empty buckets in
 * ascending order. A PassCursor walks either kind through the virtual First and After. Removal
 * must call NodeLeaving before it unlinks anything, so that running passes can still find the
 * successor.
 */
#include "world/GenericList.h"

#include <algorithm>

GenericList::GenericList(int cap) : capacity(std::max(cap, 1)), nodes(new Node[static_cast<unsigned>(capacity)]) {
    // Runs backwards so that the free chain hands out nodes[0] first.
    for (int i = capacity - 1; i >= 0; --i) {
        nodes[i] = Node{nullptr, freeChain, nullptr, 0};
        freeChain = &nodes[i];
    }
}

GenericList::~GenericList() {
    // A pass still running over a dying list ends.
    for (PassCursor* p = passes; p; p = p->outer) {
        p->current = nullptr;
        p->upcoming = nullptr;
        p->currentGone = true;
    }
    delete[] nodes;
}

GenericList::Node* GenericList::TakeFreeNode() {
    Node* n = freeChain;
    if (n) freeChain = n->next;
    return n;
}

void GenericList::ReturnNode(Node* n) {
    *n = Node{nullptr, freeChain, nullptr, 0};
    freeChain = n;
}

// Reads After(n), so the links of n and of its bucket must still be intact. With A, B, C and A in
// hand, removing A stores B as upcoming; removing B as well moves upcoming on to C. The
// currentGone flag also keeps a freed node that an insert reuses from being taken for the entry in
// hand.
void GenericList::NodeLeaving(Node* n) {
    for (PassCursor* p = passes; p; p = p->outer) {
        if (!p->currentGone && p->current == n) {
            p->currentGone = true;
            p->upcoming = After(n);
        } else if (p->currentGone && p->upcoming == n) {
            p->upcoming = After(n);
        }
    }
}

bool GenericList::Insert(void* item) {
    Node* n = TakeFreeNode();
    if (!n) return false;
    *n = Node{item, head, nullptr, 0};
    if (head) head->prev = n;
    head = n;
    ++count;
    return true;
}

void GenericList::Remove(void* item) {
    for (Node* n = head; n; n = n->next) {
        if (n->item != item) continue;
        NodeLeaving(n);
        if (n->prev) n->prev->next = n->next;
        else head = n->next;
        if (n->next) n->next->prev = n->prev;
        ReturnNode(n);
        --count;
        return;
    }
}

bool GenericList::Contains(const void* item) const {
    for (Node* n = head; n; n = n->next)
        if (n->item == item) return true;
    return false;
}

GenericList::PassCursor::PassCursor(GenericList& l) : list(l), outer(l.passes) {
    l.passes = this;
}

GenericList::PassCursor::~PassCursor() {
    // Passes are stacked with the newest first, so this one is normally at the top; the search
    // also copes with cursors destroyed in another order.
    PassCursor** p = &list.passes;
    while (*p && *p != this) p = &(*p)->outer;
    if (*p) *p = outer;
}

// The successor is read at this call, not when the current entry was handed out, so an entry
// inserted directly behind the current one is still visited. One put at the head of a plain list
// meanwhile is not. A stored null item ends the usual loop early.
void* GenericList::PassCursor::Next() {
    if (!started) {
        started = true;
        current = list.First();
    } else if (currentGone) {
        current = upcoming;
    } else if (current) {
        current = list.After(current);
    }
    currentGone = false;
    upcoming = nullptr;
    return current ? current->item : nullptr;
}

// ---- buckets ------------------------------------------------------------------

GenericBucketList::GenericBucketList(int cap, int bucketCount)
    : GenericList(cap), numBuckets(std::min(capacity, std::max(bucketCount, 1))),
      buckets(new Bucket[static_cast<unsigned>(numBuckets)]) {
    // The bucket count was limited to between 1 and the capacity: 8 buckets asked for with
    // capacity 4 gives 4.
    for (int i = 0; i < numBuckets; ++i) buckets[i] = Bucket{nullptr, nullptr, nullptr, i};
}

GenericBucketList::~GenericBucketList() {
    delete[] buckets;
}

GenericList::Node* GenericBucketList::First() const {
    return firstBucket ? firstBucket->first : nullptr;
}

GenericList::Node* GenericBucketList::After(const Node* n) const {
    if (n->next) return n->next;
    // The node's bucket number leads back to its bucket. Linked buckets are not empty, so the next
    // one has a first node.
    const Bucket* b = buckets[n->bucket].next;
    return b ? b->first : nullptr;
}

// Expects a bucket that is not linked yet. With buckets 1 and 5 linked, adding 3 stops with lower
// at 1 and takes 5 as next.
void GenericBucketList::LinkBucket(Bucket* b) {
    Bucket* lower = nullptr;
    for (Bucket* x = firstBucket; x && x->index < b->index; x = x->next) lower = x;
    b->prev = lower;
    b->next = lower ? lower->next : firstBucket;
    if (b->next) b->next->prev = b;
    if (lower) lower->next = b;
    else firstBucket = b;
    firstBucketIndex = firstBucket->index;
}

void GenericBucketList::UnlinkBucket(Bucket* b) {
    if (b->prev) b->prev->next = b->next;
    else firstBucket = b->next;
    if (b->next) b->next->prev = b->prev;
    b->next = b->prev = nullptr;
    firstBucketIndex = firstBucket ? firstBucket->index : -1;
}

bool GenericBucketList::Insert(void* item, int bucket) {
    Node* n = TakeFreeNode();
    if (!n) return false;
    if (bucket > numBuckets - 1) bucket = numBuckets - 1;
    if (bucket < 0) bucket = 0;
    Bucket* b = &buckets[bucket];
    // Must be read before the node goes in: linking a bucket that is already in the chain would
    // corrupt it.
    bool wasEmpty = b->first == nullptr;
    *n = Node{item, b->first, nullptr, bucket};
    if (b->first) b->first->prev = n;
    b->first = n;
    if (wasEmpty) LinkBucket(b);
    return true;
}

GenericList::Node* GenericBucketList::Find(const void* item) const {
    for (Node* n = First(); n; n = After(n))
        if (n->item == item) return n;
    return nullptr;
}

bool GenericBucketList::Contains(const void* item) const {
    return Find(item) != nullptr;
}

bool GenericBucketList::InsertAfter(void* anchor, void* item) {
    // Checked before a node is taken, so a failed call leaves the list as it was.
    if (!freeChain || !firstBucket) return false;
    Node* a = Find(anchor);
    if (!a) return false;
    Node* n = TakeFreeNode();
    *n = Node{item, a->next, a, a->bucket};
    if (a->next) a->next->prev = n;
    a->next = n;
    return true;
}

void GenericBucketList::Remove(void* item) {
    Node* n = Find(item);
    if (!n) return;
    NodeLeaving(n);
    Bucket* b = &buckets[n->bucket];
    if (n->prev) n->prev->next = n->next;
    else b->first = n->next;
    if (n->next) n->next->prev = n->prev;
    // Comes after NodeLeaving, which needs the bucket's next link when the last node of a bucket
    // goes.
    if (!b->first) UnlinkBucket(b);
    ReturnNode(n);
}
