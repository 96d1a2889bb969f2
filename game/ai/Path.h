// Navigation over the level's navigation nodes: A* searches (a path to a
// point, or a retreat to the first node far enough from a threat), stepped a
// few expansions a frame by the one path manager, and the walk and sight
// tests the NPCs share.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "Components/MathLib/MathLib"

class Entity;
class WorldMap;
struct WorldMapNavNode;
namespace Collision {
class MRayObject;
}

// The level map and its navigation-node table, refreshed by every path.
extern WorldMap* pWorldMap;
extern WorldMapNavNode* pWorldMapNavNodes;
extern int gWorldMapNavNodeCount;

class ASNode;

// The nodes reached from a search node: the first four held in place (a
// navigation node rarely has more connections), any number beyond.
class ASNodeChildren {
public:
    void push_back(ASNode* node) {
        if (count < kInPlace) {
            inPlace[count] = node;
        } else {
            if (count == kInPlace) more.assign(inPlace, inPlace + kInPlace);
            more.push_back(node);
        }
        ++count;
    }
    ASNode* const* begin() const { return count > kInPlace ? more.data() : inPlace; }
    ASNode* const* end() const { return begin() + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void clear() {
        count = 0;
        more.clear();
    }

private:
    static constexpr size_t kInPlace = 4;
    ASNode* inPlace[kInPlace] = {};
    size_t count = 0;
    std::vector<ASNode*> more;
};

// One search node. Searches make and free many: their memory is kept on a
// per-thread free list for the next ones.
class ASNode {
public:
    explicit ASNode(int index) : nodeIndex(index) {}
    ASNode(const ASNode&) = default;
    ASNode& operator=(const ASNode&) = default;
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size) noexcept;
    // The position of the node's navigation node ((0, 0, 0) outside the table).
    MathLib::Vec3f GetMyPos() const;

    int nodeIndex;
    ASNode* parent = nullptr;
    // Nodes reached from this one; grows as needed (a navigation node may
    // have any number of connections).
    ASNodeChildren children;
    int nextConnection = 0;
    float cost = 0.0f;     // g
    float estimate = 0.0f; // h
    float total = 0.0f;    // f
    // Order of insertion into the open list: among equal totals the newest
    // is expanded first.
    std::int64_t order = 0;
    bool open = false;
    // Place in the open list's heap (-1: not in it), and in its list's
    // member table.
    int heapIndex = -1;
    int memberIndex = -1;
};

// A list of search nodes: found by navigation-node index at once (a table
// indexed by it), and for the open list kept in a heap ordered by
// (lowest total, newest first), which is the order in which a scan from the
// front of a front-inserted list with a strict less-than picks them. A total
// that is not a number (damaged level positions) sorts after every other.
class ASNodeList {
public:
    ASNodeList() = default;
    ASNodeList(const ASNodeList&) = delete;
    ASNodeList& operator=(const ASNodeList&) = delete;
    ASNode* Find(int index) const {
        return index >= 0 && static_cast<size_t>(index) < byIndex.size() ? byIndex[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    void AddFront(ASNode* node, bool ordered);
    bool Remove(ASNode* node);
    // Changes a node's total, keeping the order right.
    void SetTotal(ASNode* node, float total);
    ASNode* Best() const { return heap.empty() ? nullptr : heap.front().node; }
    bool Empty() const { return members.empty(); }
    int Size() const { return static_cast<int>(members.size()); }
    void DeleteAll();
    // Makes room for nodes of indices below `count`.
    void Reserve(int count) {
        if (count > 0 && static_cast<size_t>(count) > byIndex.size()) byIndex.resize(static_cast<size_t>(count), nullptr);
    }

private:
    // A heap entry holds its node's key, so that ordering reads no node.
    struct Entry {
        float total;
        std::int64_t order;
        ASNode* node;
    };
    // True when a is taken before b.
    static bool Before(const Entry& a, const Entry& b);
    // Children of a heap entry (a wide heap is shallower: fewer moves).
    static constexpr size_t kArity = 4;
    void SiftUp(size_t at);
    void SiftDown(size_t at);
    void Place(size_t at, const Entry& entry) {
        heap[at] = entry;
        entry.node->heapIndex = static_cast<int>(at);
    }
    void Forget(ASNode* node);

    std::vector<ASNode*> byIndex;
    std::vector<ASNode*> members; // every node of the list, in no order
    std::vector<Entry> heap;      // open list only
    std::int64_t nextOrder = 0;
};

enum PathStatus : int { PATH_FAILED = 0, PATH_CREATED = 1, PATH_SEARCHING = 2, PATH_COMPLETE = 3 };

class Path {
public:
    Path(int entityId, MathLib::Vec3f start, MathLib::Vec3f end);
    virtual ~Path();
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    virtual bool IsPathComplete(int nodeIndex);
    virtual float EstimateCostToGoal(int nodeIndex);
    virtual bool IsRetreat() { return false; }

    // One search step: the status afterwards (3 when this step completed the
    // search, 0 when it failed).
    int PathRun();
    // Moves the route cursor one node on when the node under it can be
    // walked to from the position.
    void PathHelper(const MathLib::Vec3f& position, unsigned short ignoreId);

    ASNode* GetBestNode();
    bool GetNextChild(ASNode* node, int& child);
    ASNode* CreateAndLinkNode(int nodeIndex, ASNode* parent);
    void UpdateChildren(ASNode* node);
    float GetCost(int a, int b) const;
    static ASNode* CheckList(const ASNodeList& list, int nodeIndex) { return list.Find(nodeIndex); }
    void AddToList(ASNodeList& list, ASNode* node) { list.AddFront(node, &list == &openList); }
    static bool RemoveFromList(ASNodeList& list, ASNode* node) { return list.Remove(node); }
    static void DeleteList(ASNodeList& list) { list.DeleteAll(); }
    void FinishPath();

    int GetStatus() const { return status; }
    const std::list<ASNode*>& Route() const { return route; }
    // Sum of the distances along the route.
    float RouteCost() const;
    // Expansions (steps that took a child) so far.
    int Expansions() const { return expansions; }
    // Search nodes made so far.
    int NodesMade() const { return nodesMade; }
    // Calls of PathRun so far.
    int Steps() const { return steps; }

    int entityId;
    Entity* entity = nullptr;
    MathLib::Vec3f startPoint;
    MathLib::Vec3f endPoint;
    MathLib::Vec3f startNodePos{0, 0, 0};
    MathLib::Vec3f endNodePos{0, 0, 0};
    ASNode* startNode = nullptr;
    ASNode* goalNode = nullptr;
    int status = PATH_CREATED;
    std::list<ASNode*> route;
    std::list<ASNode*>::iterator routeCursor;
    ASNodeList openList;
    ASNodeList closedList;

protected:
    // For a retreat: the search is set up by its own constructor.
    struct NoSearch {};
    Path(int entityId, MathLib::Vec3f start, NoSearch);
    // The entity's model collision id (0xffff: none).
    unsigned short IgnoreId() const;
    void StartSearch();

    int expansions = 0;
    int nodesMade = 0;
    int steps = 0;
};

class Retreat : public Path {
public:
    Retreat(int entityId, MathLib::Vec3f threat, float distance);
    bool IsPathComplete(int nodeIndex) override;
    float EstimateCostToGoal(int nodeIndex) override;
    bool IsRetreat() override { return true; }

    MathLib::Vec3f threatPoint;
    float retreatDistance;
};

class PathManager {
public:
    PathManager();
    ~PathManager();
    PathManager(const PathManager&) = delete;
    PathManager& operator=(const PathManager&) = delete;

    bool AddPath(Path* path);
    void RemovePath(Path* path);
    bool PathManagerUpdate();
    void Update() { PathManagerUpdate(); }
    bool Holds(const Path* path) const;
    int Count() const { return static_cast<int>(paths.size()); }

    // The rays of the walk and sight tests, kept for the manager's life.
    Collision::MRayObject* walkRays[2] = {nullptr, nullptr};
    Collision::MRayObject* sightRay = nullptr;

private:
    std::list<Path*> paths;
    std::list<Path*>::iterator cursor;
};

extern PathManager* ThePathManager;

// The nearest navigation node that can be walked to (or else seen) from the
// point; with `second` non-zero the first qualifying one is passed over.
WorldMapNavNode* FindClosestVisibleNavNode(const MathLib::Vec3f& point, unsigned short ignoreId, int second);
// A corridor 50 wide between the two points is free.
bool CanWalkPointToPoint(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short ignoreId);
// A sight ray that ignores people: true when blocked (the distance to the
// first hit in *hitDistance when given).
bool IgnoreHumansRayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short ignoreId,
                         float* hitDistance = nullptr, int extra = 0);
