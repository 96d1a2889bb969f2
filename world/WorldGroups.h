// World groups (a ternary search tree keyed by group name), the world's
// R250 random generator and its world variables.
#pragma once

#include <cstdint>
#include <list>

class Entity;

// One node of the group dictionary. Characters compare as signed bytes.
class tnode {
public:
    typedef void (*Callback)(tnode*);

    tnode();
    // A node for the name's first character with the rest inserted below.
    explicit tnode(const char* name);
    ~tnode();
    tnode(const tnode&) = delete;
    tnode& operator=(const tnode&) = delete;

    // The end node of the name below this node, or null; found nodes become
    // lastplaced.
    tnode* Search(const char* name);
    // Inserts the name below `node` (made when null); returns the node.
    static tnode* Insert(tnode* node, const char* name);
    // In order: low, equal (or the callback on an end node with a list), high.
    static void Traverse(tnode* node);
    // Deletes the subtrees below the node (end nodes' lists must be gone).
    static void clean(tnode* node);
    static void SetCallback(void* callback);

    // The member list of an end node (empty when none was made).
    const std::list<Entity*>& Members() const;
    std::list<Entity*>* GetList() const { return splitchar == 0 ? members : nullptr; }
    const char* GetName() const { return name; }

    static tnode* lastplaced;
    static int count; // nodes made and not deleted
    static Callback callback;

    signed char splitchar = 0;
    tnode* lokid = nullptr;
    tnode* eqkid = nullptr;             // next character's node (split character not 0)
    std::list<Entity*>* members = nullptr; // an end node's member list
    tnode* hikid = nullptr;
    char name[256];

    friend void CleanTree(tnode* node);
};

// The empty traversal callback.
void dummy(tnode*);
// Frees an end node's member list.
void CleanTree(tnode* node);

// The next number of the world's R250 generator, in [0, 1).
float frand();

namespace WorldRandom {
constexpr int kWords = 250;
constexpr int kTapStart = 147;
// The fixed starting register (every word below 2^31).
extern const uint32_t kInitialTable[kWords];
// Restores the starting register.
void Reset();
} // namespace WorldRandom
