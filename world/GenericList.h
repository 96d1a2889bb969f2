// Lists over node pools of fixed capacity: the world's run list, removal
// queue, dependency list, world entity list and deletion list. Nodes are made
// once at construction; inserting takes a free node and never allocates.
#pragma once

#include <cstdint>

class GenericList {
public:
    struct Node {
        void* item;
        Node* next;
        Node* prev;
        int bucket; // the bucket list's bucket of the node; 0 in a plain list
    };

    explicit GenericList(int capacity);
    virtual ~GenericList();
    GenericList(const GenericList&) = delete;
    GenericList& operator=(const GenericList&) = delete;

    // Puts the item at the head; false when no node is free.
    bool Insert(void* item);
    // Unlinks the first node from the head that holds the item.
    void Remove(void* item);
    bool Contains(const void* item) const;

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    // Iteration from the head (the most recently inserted item first).
    Node* Head() const { return head; }

    // A pass over the list that tolerates changes made while an entry is
    // handled: removing the current entry or any later one, and inserting
    // entries anywhere. Use as
    //   for (PassCursor c(list); void* item = c.Next();) ...
    class PassCursor {
    public:
        explicit PassCursor(GenericList& list);
        ~PassCursor();
        PassCursor(const PassCursor&) = delete;
        PassCursor& operator=(const PassCursor&) = delete;
        // The next item, taken when the current turn ends; null at the end.
        void* Next();

    private:
        friend class GenericList;
        GenericList& list;
        Node* current = nullptr;  // the entry being handled
        Node* upcoming = nullptr; // set when the current entry left meanwhile
        bool started = false;
        bool currentGone = false;
        PassCursor* outer;
    };

protected:
    virtual Node* First() const { return head; }
    virtual Node* After(const Node* n) const { return n->next; }
    Node* TakeFreeNode();
    void ReturnNode(Node* n);
    // Called before a node is unlinked so that running passes step past it.
    void NodeLeaving(Node* n);

    int capacity;
    Node* nodes;
    Node* freeChain = nullptr;
    Node* head = nullptr;
    int count = 0;
    PassCursor* passes = nullptr;
};

// A list of buckets, each its own chain; non-empty buckets are chained in
// ascending index order and iteration runs bucket by bucket.
class GenericBucketList : public GenericList {
public:
    GenericBucketList(int capacity, int buckets);
    ~GenericBucketList() override;

    // Puts the item at the front of the bucket (clamped to the last one).
    bool Insert(void* item, int bucket);
    // Puts the item directly behind the anchor, in the anchor's bucket; false
    // (nothing changed) when no node is free, the list is empty or the anchor
    // is not held.
    bool InsertAfter(void* anchor, void* item);
    void Remove(void* item);
    bool Contains(const void* item) const;
    int GetNumBuckets() const { return numBuckets; }

    Node* Begin() const { return First(); }
    Node* Following(const Node* n) const { return After(n); }

protected:
    Node* First() const override;
    Node* After(const Node* n) const override;

private:
    struct Bucket {
        Node* first;
        Bucket* next;
        Bucket* prev;
        int index;
    };
    Node* Find(const void* item) const;
    void LinkBucket(Bucket* b);
    void UnlinkBucket(Bucket* b);

    int numBuckets;
    Bucket* buckets;
    Bucket* firstBucket = nullptr;
    int firstBucketIndex = -1;
};

// The typed lists the world holds.
template <class T> class WorldList : public GenericList {
public:
    explicit WorldList(int capacity) : GenericList(capacity) {}
    ~WorldList() override {}
};

template <class T> class WorldBucketList : public GenericBucketList {
public:
    WorldBucketList(int capacity, int buckets) : GenericBucketList(capacity, buckets) {}
    ~WorldBucketList() override {}
};
