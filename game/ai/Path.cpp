// A* over the level's navigation nodes, time-sliced by the path manager,
// and the walk and sight tests of the NPCs.
#include "game/ai/Path.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "Components/EntityLibs/Collisionable.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AIMath.h"
#include "game/ai/AITrace.h"
#include "world/World.h"

WorldMap* pWorldMap = nullptr;
WorldMapNavNode* pWorldMapNavNodes = nullptr;
int gWorldMapNavNodeCount = 0;
PathManager* ThePathManager = nullptr;

namespace {

// The rays of the walk and sight tests are the path manager's (the
// collision manager they come from lives with the world); without a
// manager, rays are taken and given back on each use.
Collision::MRayObject* WalkRay(int k) {
    return ThePathManager ? ThePathManager->walkRays[k] : nullptr;
}
Collision::MRayObject* SightRay() {
    return ThePathManager ? ThePathManager->sightRay : nullptr;
}

// The three globals are set together, so that the count always matches the table pointer; without
// a world they become null, null and 0, which NavNode and NavIndex answer with null and -1.
void RefreshGlobals() {
    if (!theWorld) {
        pWorldMap = nullptr;
        pWorldMapNavNodes = nullptr;
        gWorldMapNavNodeCount = 0;
        return;
    }
    pWorldMap = &theWorld->GetWorldMap();
    gWorldMapNavNodeCount = pWorldMap->GetNumNavNodes();
    // Taken through the reader: the AI only reads the nodes, and taking the
    // writable node tells the map its nodes may move (its node grid would be
    // made again at every search).
    const WorldMap& map = *pWorldMap;
    pWorldMapNavNodes = gWorldMapNavNodeCount > 0 ? const_cast<WorldMapNavNode*>(map.GetMapNavNode(0)) : nullptr;
}

// The one bounds check for node indices: connections read from the level may name nodes outside
// the table, and those come back as null.
const WorldMapNavNode* NavNode(int index) {
    if (!pWorldMapNavNodes || index < 0 || index >= gWorldMapNavNodeCount) return nullptr;
    return &pWorldMapNavNodes[index];
}

MathLib::Vec3f NavPos(int index) {
    const WorldMapNavNode* n = NavNode(index);
    return n ? n->position : MathLib::Vec3f{0, 0, 0};
}

int NearestNavNodeWithin(const MathLib::Vec3f& point, float reach) {
    // A point that is not finite is no finite distance from any node.
    if (!pWorldMap || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return -1;
    return pWorldMap->FindNearestNavNodeWithin(point, reach);
}

// The index comes from pointer subtraction, so the node must lie in the current table.
int NavIndex(const WorldMapNavNode* node) {
    return node && pWorldMapNavNodes ? static_cast<int>(node - pWorldMapNavNodes) : -1;
}

// The flag is tested first because the static_cast below holds only for collisionable entities.
// 0xffff stands for no id.
unsigned short ModelCollisionId(const Entity* e) {
    if (!e || !(e->flagsA & ENTITY_COLLISIONABLE)) return 0xffff;
    unsigned short id = 0xffff;
    if (static_cast<const ENTITYcollisionable*>(e)->MyModelCollisionID(id)) return id;
    return 0xffff;
}

} // namespace

// ---- search nodes and lists ----

namespace {

// Freed search nodes' memory, kept for the next nodes of this thread (up to
// a bound; the rest goes back to the allocator). Builds with the address
// sanitizer free each node at once so that use after free stays visible.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptNodes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kKeptNodes = 0;
#else
constexpr size_t kKeptNodes = 8192;
#endif
#else
constexpr size_t kKeptNodes = 8192;
#endif

// Owns raw memory, not live nodes: the destructors have already run, so at thread end the blocks
// only go back to the allocator.
struct FreeNodes {
    std::vector<void*> kept;
    FreeNodes() = default;
    FreeNodes(const FreeNodes&) = delete;
    FreeNodes& operator=(const FreeNodes&) = delete;
    ~FreeNodes() {
        for (void* p : kept) ::operator delete(p);
    }
};

FreeNodes& KeptNodes() {
    thread_local FreeNodes nodes;
    return nodes;
}

} // namespace

// Only requests of exactly ASNode's size take a kept block; a larger derived class would not fit
// in one.
void* ASNode::operator new(size_t size) {
    auto& kept = KeptNodes().kept;
    if (size == sizeof(ASNode) && !kept.empty()) {
        void* p = kept.back();
        kept.pop_back();
        return p;
    }
    return ::operator new(size);
}

void ASNode::operator delete(void* memory, size_t size) noexcept {
    if (!memory) return;
    auto& kept = KeptNodes().kept;
    if (size == sizeof(ASNode) && kept.size() < kKeptNodes) {
        // Growing the vector may throw, and this function is noexcept: on failure the block goes
        // to the allocator instead.
        try {
            kept.push_back(memory);
            return;
        } catch (...) {
        }
    }
    ::operator delete(memory);
}

MathLib::Vec3f ASNode::GetMyPos() const {
    return NavPos(nodeIndex);
}

// Orders by lowest total, then newest: of two entries with total 5, the one with order 7 comes
// before the one with order 3. NaN is settled first because it compares false with everything,
// which would break the heap's ordering.
bool ASNodeList::Before(const Entry& a, const Entry& b) {
    const bool aNumber = !std::isnan(a.total), bNumber = !std::isnan(b.total);
    if (aNumber != bNumber) return aNumber;
    if (aNumber && a.total != b.total) return a.total < b.total;
    return a.order > b.order;
}

// The entry is held as a copy while larger parents move down into the gap, and is written once at
// the end. With four children to an entry, the parent of slot 6 is (6 - 1) / 4 = 1.
void ASNodeList::SiftUp(size_t at) {
    const Entry entry = heap[at];
    while (at > 0) {
        const size_t up = (at - 1) / kArity;
        if (!Before(entry, heap[up])) break;
        Place(at, heap[up]);
        at = up;
    }
    Place(at, entry);
}

// The best of up to four children moves up until none comes before the entry. Slot 1 has its
// children at 5 to 8, cut short at the heap's end.
void ASNodeList::SiftDown(size_t at) {
    const Entry entry = heap[at];
    const size_t size = heap.size();
    for (;;) {
        const size_t first = kArity * at + 1;
        if (first >= size) break;
        size_t child = first;
        const size_t last = std::min(first + kArity, size);
        for (size_t k = first + 1; k < last; ++k)
            if (Before(heap[k], heap[child])) child = k;
        if (!Before(heap[child], entry)) break;
        Place(at, heap[child]);
        at = child;
    }
    Place(at, entry);
}

// A node can be in one list at a time, since its member index, heap index and open flag are single
// fields that the list writes here. Only an ordered (open) list puts it in the heap; a closed list
// leaves heapIndex at -1.
void ASNodeList::AddFront(ASNode* node, bool ordered) {
    if (node->nodeIndex < 0) return; // never made: nodes come from the level's table
    const auto index = static_cast<size_t>(node->nodeIndex);
    if (index >= byIndex.size()) byIndex.resize(index + 1, nullptr);
    // A node of the same index already listed is replaced.
    if (byIndex[index]) Forget(byIndex[index]);
    byIndex[index] = node;
    node->memberIndex = static_cast<int>(members.size());
    members.push_back(node);
    node->order = nextOrder++;
    node->open = ordered;
    node->heapIndex = -1;
    if (ordered) {
        heap.push_back({node->total, node->order, node});
        SiftUp(heap.size() - 1);
    }
}

// Unlinks the node without freeing it. The last member fills the gap, so removal takes constant
// time and the member table keeps no order. The node's own indices are reset only at the end,
// because the last member may be the node itself.
void ASNodeList::Forget(ASNode* node) {
    byIndex[static_cast<size_t>(node->nodeIndex)] = nullptr;
    if (node->memberIndex >= 0) {
        ASNode* last = members.back();
        members[static_cast<size_t>(node->memberIndex)] = last;
        last->memberIndex = node->memberIndex;
        members.pop_back();
    }
    if (node->open && node->heapIndex >= 0) {
        const auto at = static_cast<size_t>(node->heapIndex);
        const Entry last = heap.back();
        heap.pop_back();
        // The entry moved into the gap may come from another branch of the heap, so it may have to
        // go either up or down. SiftDown starts from heapIndex, since SiftUp may have moved the
        // entry.
        if (last.node != node) {
            Place(at, last);
            SiftUp(at);
            SiftDown(static_cast<size_t>(last.node->heapIndex));
        }
    }
    node->memberIndex = -1;
    node->heapIndex = -1;
    node->open = false;
}

// The pointer is compared as well as the index: a different node with the same index is left alone
// and false is returned.
bool ASNodeList::Remove(ASNode* node) {
    if (Find(node->nodeIndex) != node) return false;
    Forget(node);
    return true;
}

// The heap entry has its own copy of the total, so both are written before the entry is moved. For
// a closed node only the node's total changes.
void ASNodeList::SetTotal(ASNode* node, float total) {
    node->total = total;
    if (node->open && node->heapIndex >= 0) {
        const auto at = static_cast<size_t>(node->heapIndex);
        heap[at].total = total;
        SiftUp(at);
        SiftDown(static_cast<size_t>(node->heapIndex));
    }
}

// Frees every member, so pointers to them held in parents, children or elsewhere are dead
// afterwards. Only the used slots of the index table are cleared, and the table keeps its size.
void ASNodeList::DeleteAll() {
    for (ASNode* node : members) {
        byIndex[static_cast<size_t>(node->nodeIndex)] = nullptr;
        delete node;
    }
    members.clear();
    heap.clear();
}

// ---- the path ----

Path::Path(int id, MathLib::Vec3f start, NoSearch) : entityId(id), startPoint(start), endPoint(start) {
    RefreshGlobals();
    entity = EntityFromWorld(id);
    status = PATH_CREATED;
    routeCursor = route.end();
}

// Each end is snapped to a navigation node and the search runs between those two nodes. If either
// has none the path is already failed on return, so callers must look at the status.
Path::Path(int id, MathLib::Vec3f start, MathLib::Vec3f end) : Path(id, start, NoSearch{}) {
    endPoint = end;
    const WorldMapNavNode* s = FindClosestVisibleNavNode(startPoint, IgnoreId(), 0);
    if (!s) {
        DbgPrint("PATH: Error! No start node seen\n");
        AITrace("path for %d failed: no start node", entityId);
        status = PATH_FAILED;
        return;
    }
    startNode = new ASNode(NavIndex(s));
    ++nodesMade;
    startNodePos = s->position;
    const WorldMapNavNode* e = FindClosestVisibleNavNode(endPoint, IgnoreId(), 0);
    if (!e) {
        DbgPrint("PATH: Error! No end node seen\n");
        AITrace("path for %d failed: no end node", entityId);
        delete startNode;
        startNode = nullptr;
        status = PATH_FAILED;
        return;
    }
    AITrace("path for %d made: nodes %d to %d", entityId, startNode->nodeIndex, NavIndex(e));
    // Both ends share a node: the route is that single node, complete at once, and the manager
    // never sees the path.
    if (NavIndex(e) == startNode->nodeIndex) {
        goalNode = startNode;
        endNodePos = e->position;
        route.push_back(goalNode);
        FinishPath();
        return;
    }
    goalNode = new ASNode(NavIndex(e));
    ++nodesMade;
    endNodePos = e->position;
    StartSearch();
}

// Expects startNode and goalNode to be made. From here the open list owns the start node and the
// route owns the goal node, which enters neither search list. Without a manager the path is not
// queued, and PathRun has to be called directly.
void Path::StartSearch() {
    openList.Reserve(gWorldMapNavNodeCount);
    closedList.Reserve(gWorldMapNavNodeCount);
    startNode->cost = 0.0f;
    startNode->estimate = EstimateCostToGoal(startNode->nodeIndex);
    startNode->total = startNode->estimate;
    AddToList(openList, startNode);
    route.push_back(goalNode);
    if (ThePathManager) ThePathManager->AddPath(this);
    status = PATH_SEARCHING;
}

Path::~Path() {
    // The manager holds plain pointers to paths, so this one must leave its list before it dies.
    if (ThePathManager) ThePathManager->RemovePath(this);
    // The start node may be the goal (then it sits in the route only).
    DeleteList(openList);
    DeleteList(closedList);
    for (ASNode* n : route) delete n;
    route.clear();
}

unsigned short Path::IgnoreId() const {
    return ModelCollisionId(entity);
}

bool Path::IsPathComplete(int nodeIndex) {
    return goalNode && nodeIndex == goalNode->nodeIndex;
}

// The sum of the axis distances can exceed the straight line that GetCost measures: an offset of
// (3, 0, 4) gives 7 against a cost of 5. The search therefore leans towards the goal, and its
// route need not be the shortest.
float Path::EstimateCostToGoal(int nodeIndex) {
    const MathLib::Vec3f p = NavPos(nodeIndex);
    return std::fabs(p.x - endNodePos.x) + std::fabs(p.y - endNodePos.y) + std::fabs(p.z - endNodePos.z);
}

float Path::GetCost(int a, int b) const {
    return (NavPos(a) - NavPos(b)).Magnitude();
}

ASNode* Path::GetBestNode() {
    return openList.Best();
}

// Hands out one connection per call. The place is kept in nextConnection, so a node can be left
// for a better one and taken up again later. With connections 2, 9999 and 5, parent 2 and a table
// of 100 nodes, the first call skips two and gives 5, and the next returns false.
bool Path::GetNextChild(ASNode* node, int& child) {
    const WorldMapNavNode* nav = NavNode(node->nodeIndex);
    if (!nav) return false;
    const int count = nav->GetTotalConnectionCount();
    bool skippedParent = false;
    while (node->nextConnection < count) {
        const int c = nav->GetConnection(node->nextConnection);
        // A connection outside the level's table is skipped.
        if (!NavNode(c)) {
            ++node->nextConnection;
            continue;
        }
        if (node != startNode && node->parent && c == node->parent->nodeIndex) {
            if (!skippedParent) {
                skippedParent = true;
                ++node->nextConnection;
                continue;
            }
            DbgPrint("Multiply defined links for nav node");
        }
        ++node->nextConnection;
        child = c;
        return true;
    }
    return false;
}

// The open list owns the new node; parent and children are plain links. With a parent cost of 10,
// an edge of 5 and an estimate of 7, the node gets cost 15 and total 22.
ASNode* Path::CreateAndLinkNode(int nodeIndex, ASNode* parent) {
    auto* node = new ASNode(nodeIndex);
    ++nodesMade;
    node->parent = parent;
    parent->children.push_back(node);
    node->cost = GetCost(parent->nodeIndex, nodeIndex) + parent->cost;
    node->estimate = EstimateCostToGoal(nodeIndex);
    node->total = node->cost + node->estimate;
    AddToList(openList, node);
    return node;
}

// Carries a lowered cost breadth first to the nodes reached through this one, closed ones
// included, since closed nodes are not opened again. Only a strictly lower cost queues a node, so
// the spread comes to an end.
void Path::UpdateChildren(ASNode* node) {
    std::deque<ASNode*> queue{node};
    while (!queue.empty()) {
        ASNode* current = queue.front();
        queue.pop_front();
        for (ASNode* c : current->children) {
            const float g = GetCost(current->nodeIndex, c->nodeIndex) + current->cost;
            if (g < c->cost) {
                c->cost = g;
                // The node is now reached through this one: without the new
                // parent a later relaxation could close a cycle of parents.
                c->parent = current;
                (c->open ? openList : closedList).SetTotal(c, g + c->estimate);
                queue.push_back(c);
            }
        }
    }
}

// One step takes a single connection of the best open node, or closes that node when it has none
// left. A path that has failed or completed only reports its status again.
int Path::PathRun() {
    ++steps;
    if (status == PATH_FAILED) return PATH_FAILED;
    if (status != PATH_SEARCHING) return status;
    ASNode* best = GetBestNode();
    // An empty open list means that every node reachable from the start has been expanded without
    // meeting the goal.
    if (!best) {
        status = PATH_FAILED;
        AITrace("path for %d failed: no route", entityId);
        return PATH_FAILED;
    }
    int child = -1;
    if (!GetNextChild(best, child)) {
        // Removal has to come first: adding to the closed list overwrites the indices by which the
        // open list finds the node.
        RemoveFromList(openList, best);
        AddToList(closedList, best);
        return status;
    }
    ++expansions;
    // The goal is tested when a child is reached, not when it becomes the best open node, so the
    // first link to it ends the search.
    if (IsPathComplete(child)) {
        // A retreat has no goal node in advance: its goalNode was made with the start node's index
        // and takes on the index found here.
        if (IsRetreat()) {
            goalNode->nodeIndex = child;
            endPoint = NavPos(child);
        }
        goalNode->parent = best;
        FinishPath();
        return status;
    }
    ASNode* known = CheckList(openList, child);
    if (!known) known = CheckList(closedList, child);
    if (known) {
        // Linked even when this way is no cheaper now: should best's cost drop later,
        // UpdateChildren can then reach the known node through it.
        best->children.push_back(known);
        const float g = GetCost(best->nodeIndex, child) + best->cost;
        if (g < known->cost) {
            known->parent = best;
            known->cost = g;
            known->estimate = EstimateCostToGoal(child);
            (known->open ? openList : closedList).SetTotal(known, g + known->estimate);
            UpdateChildren(known);
        }
    } else {
        CreateAndLinkNode(child, best);
    }
    return status;
}

// Turns the chain of parents into the route. The chain's nodes belong to the search lists, which
// are freed below, so the route gets copies followed by the goal node itself.
void Path::FinishPath() {
    status = PATH_COMPLETE;
    if (ThePathManager) ThePathManager->RemovePath(this);
    // Copies of the goal's parents, start first. A parent chain longer than
    // the nodes made can only be a cycle: the path fails.
    int walked = 0;
    bool looped = false;
    std::list<ASNode*> copies;
    for (ASNode* p = goalNode ? goalNode->parent : nullptr; p; p = p->parent) {
        // A chain without a cycle visits each node at most once: with 4 nodes made, a fifth step
        // proves a cycle.
        if (++walked > nodesMade) {
            looped = true;
            break;
        }
        // The copy still has the original's parent and children pointers; they are replaced below,
        // before the originals are freed.
        copies.push_front(new ASNode(*p));
    }
    if (looped) {
        for (ASNode* n : copies) delete n;
        status = PATH_FAILED;
        AITrace("path for %d failed: parent cycle", entityId);
    } else {
        // The copies point at each other, never at the nodes freed below.
        ASNode* previous = nullptr;
        for (ASNode* n : copies) {
            n->parent = previous;
            n->children.clear();
            previous = n;
        }
        if (goalNode) {
            goalNode->parent = previous;
            goalNode->children.clear();
        }
        // Splicing moves the copies in front of the goal already in the route, giving start to
        // goal order, and leaves the local list empty.
        route.splice(route.begin(), copies);
    }
    // The start node may be the goal itself (kept in the route).
    if (startNode == goalNode) RemoveFromList(openList, startNode);
    DeleteList(openList);
    DeleteList(closedList);
    // The start node has been freed with its list or lives on as the goal, so this pointer is
    // dropped.
    startNode = nullptr;
    routeCursor = route.begin();
    if (status == PATH_COMPLETE)
        AITrace("path for %d complete: %d nodes, cost %.1f", entityId, static_cast<int>(route.size()), RouteCost());
}

// Measured between neighbouring nodes only: the stretches from startPoint and to endPoint are not
// counted, and a route of one node costs 0.
float Path::RouteCost() const {
    float sum = 0.0f;
    const ASNode* previous = nullptr;
    for (const ASNode* n : route) {
        if (previous) sum += (n->GetMyPos() - previous->GetMyPos()).Magnitude();
        previous = n;
    }
    return sum;
}

// Moves on by at most one node a call, and does nothing once the cursor is past the last node.
void Path::PathHelper(const MathLib::Vec3f& position, unsigned short ignoreId) {
    if (routeCursor == route.end()) return;
    if (CanWalkPointToPoint(position, (*routeCursor)->GetMyPos(), ignoreId)) ++routeCursor;
}

// ---- the retreat ----

Retreat::Retreat(int id, MathLib::Vec3f threat, float distance)
    : Path(id, EntityFromWorld(id) ? EntityFromWorld(id)->matrix.row[3].Xyz() : MathLib::Vec3f{0, 0, 0}, NoSearch{}),
      threatPoint(threat), retreatDistance(distance) {
    // The set-up is done here rather than in Path's constructor because virtual calls made there
    // would reach Path's own goal test and estimate, with threatPoint not yet set.
    const WorldMapNavNode* s = FindClosestVisibleNavNode(startPoint, IgnoreId(), 0);
    if (!s) {
        DbgPrint("PATH: Error! No start node seen\n");
        AITrace("retreat for %d failed: no start node", entityId);
        status = PATH_FAILED;
        return;
    }
    startNode = new ASNode(NavIndex(s));
    ++nodesMade;
    startNodePos = s->position;
    AITrace("retreat for %d made from node %d", entityId, startNode->nodeIndex);
    if (IsPathComplete(startNode->nodeIndex)) {
        goalNode = startNode;
        endPoint = s->position;
        route.push_back(goalNode);
        FinishPath();
        return;
    }
    // A second node with the start's index, to be given its real index when PathRun finds a far
    // enough node. It must be separate from startNode, which the open list will own.
    goalNode = new ASNode(startNode->nodeIndex);
    ++nodesMade;
    StartSearch();
}

// The distance must be exceeded: with retreatDistance 1000, a node 1200 from the threat gives -200
// and ends the search, while one at exactly 1000 gives 0 and does not.
bool Retreat::IsPathComplete(int nodeIndex) {
    return EstimateCostToGoal(nodeIndex) < 0.0f;
}

// Falls as nodes lie farther from the threat, which draws the search away from it.
float Retreat::EstimateCostToGoal(int nodeIndex) {
    return retreatDistance - (threatPoint - NavPos(nodeIndex)).Magnitude();
}

// ---- the manager ----

PathManager::PathManager() {
    cursor = paths.end();
    ThePathManager = this;
    walkRays[0] = GetRay();
    walkRays[1] = GetRay();
    sightRay = GetRay();
}

PathManager::~PathManager() {
    // The paths are not owned: they are dropped from the list, not deleted.
    paths.clear();
    cursor = paths.end();
    for (auto*& r : walkRays) {
        if (r) FreeRay(r);
        r = nullptr;
    }
    if (sightRay) FreeRay(sightRay);
    sightRay = nullptr;
    // The global is cleared only if it still names this manager, as a later one may have taken it
    // over.
    if (ThePathManager == this) ThePathManager = nullptr;
}

// One path per entity: when the entity already has one queued, the list stays as it was and false
// is returned. A new path goes to the front and gets the next step.
bool PathManager::AddPath(Path* path) {
    for (Path* p : paths)
        if (p->entityId == path->entityId) return false;
    paths.push_front(path);
    cursor = paths.begin();
    return true;
}

// Erasing may invalidate the cursor, so it restarts at the front. A path that is not listed is no
// error, which lets FinishPath and the destructor call this freely.
void PathManager::RemovePath(Path* path) {
    auto it = std::find(paths.begin(), paths.end(), path);
    if (it != paths.end()) paths.erase(it);
    cursor = paths.begin();
}

bool PathManager::Holds(const Path* path) const {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Ten steps are shared among all paths in turn, not given to each: three long searches get 4, 3
// and 3. Finished and failed paths leave the list but are not deleted.
bool PathManager::PathManagerUpdate() {
    for (int k = 0; k < 10 && !paths.empty(); ++k) {
        if (cursor == paths.end()) cursor = paths.begin();
        Path* p = *cursor;
        const int r = p->PathRun();
        if (r == PATH_FAILED) {
            DbgPrint("PATH: path %p returned an error.\n", static_cast<void*>(p));
            RemovePath(p);
        } else if (r == PATH_COMPLETE) {
            RemovePath(p);
        }
        // PathRun may have emptied the list by way of FinishPath, and an end iterator must not be
        // advanced.
        if (paths.empty()) break;
        ++cursor;
        if (cursor == paths.end()) cursor = paths.begin();
    }
    return true;
}

// ---- walk and sight tests ----

WorldMapNavNode* FindClosestVisibleNavNode(const MathLib::Vec3f& point, unsigned short ignoreId, int second) {
    RefreshGlobals();
    if (gWorldMapNavNodeCount <= 0) {
        // The message is printed once per run of the program, not at every search.
        static bool told = false;
        if (!told) DbgPrint("No NavNodes in map foo\n");
        told = true;
        return nullptr;
    }
    // Most often the nearest node can be walked to: it is found without
    // ordering the others.
    const int nearest = NearestNavNodeWithin(point, 2000.0f);
    const bool nearestWalkable =
        nearest >= 0 && CanWalkPointToPoint(point, pWorldMapNavNodes[nearest].position, ignoreId);
    // A caller that wants the second node needs the ordered candidates below, even when the
    // nearest is walkable.
    if (nearestWalkable && second == 0) return &pWorldMapNavNodes[nearest];
    struct Candidate {
        float distance;
        int index;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < gWorldMapNavNodeCount; ++i) {
        const float d = (pWorldMapNavNodes[i].position - point).Magnitude();
        if (d < 2000.0f) candidates.push_back({d, i});
    }
    // Taken in rising distance, equal distances lower index first. The first
    // few usually decide, so the candidates are kept in a heap and ordered
    // only as far as the tests below reach (`sorted` holds those taken).
    const auto later = [](const Candidate& a, const Candidate& b) {
        // The comparison is reversed because the standard heap functions keep the largest element
        // in front, and here the nearest is wanted there.
        return a.distance != b.distance ? a.distance > b.distance : a.index > b.index;
    };
    std::make_heap(candidates.begin(), candidates.end(), later);
    auto heapEnd = candidates.end();
    std::vector<int> sorted;
    // Gives the k-th nearest candidate, popping only as many as are still missing, or null past
    // the last one. The order is kept in sorted, so the sight loop below can start again from 0
    // without sorting anew.
    auto nth = [&](size_t k) -> const WorldMapNavNode* {
        while (sorted.size() <= k && heapEnd != candidates.begin()) {
            std::pop_heap(candidates.begin(), heapEnd, later);
            --heapEnd;
            sorted.push_back(heapEnd->index);
        }
        return k < sorted.size() ? &pWorldMapNavNodes[sorted[k]] : nullptr;
    };
    bool passedOver = second == 0;
    for (size_t k = 0; const WorldMapNavNode* n = nth(k); ++k) {
        // The first is the nearest, already tested.
        if (k == 0 ? !nearestWalkable : !CanWalkPointToPoint(point, n->position, ignoreId)) continue;
        if (!passedOver) {
            passedOver = true;
            continue;
        }
        return &pWorldMapNavNodes[n - pWorldMapNavNodes];
    }
    // No node qualified by walking, so the nearest one in plain sight is taken. The single centre
    // ray is less strict than the corridor test: it can pass where one of the side rays is
    // blocked.
    for (size_t k = 0; const WorldMapNavNode* n = nth(k); ++k) {
        if (RayCast(point, n->position, 0x20, ignoreId, 0x210100, SightRay())) continue;
        if (!passedOver) {
            passedOver = true;
            continue;
        }
        return &pWorldMapNavNodes[n - pWorldMapNavNodes];
    }
    DbgPrint("PATH: Warning! Can't find nav node\n");
    return nullptr;
}

bool CanWalkPointToPoint(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short ignoreId) {
    if (from == to) return true;
    const MathLib::Vec3f d = from - to;
    // Swapping x and z and negating one gives the horizontal perpendicular to the walk. From (0,
    // 0, 0) to (100, 0, 0) the two rays run at z = -25 and z = 25.
    const MathLib::Vec3f offset = FlattenAndNormalise({-d.z, 0.0f, d.x}) * 25.0f;
    Collision::MRayObject* left = WalkRay(0);
    Collision::MRayObject* right = WalkRay(1);
    // If either of the manager's rays is missing both are taken here, and the same flag makes sure
    // that only these are given back.
    const bool own = !left || !right;
    if (own) {
        left = GetRay();
        right = GetRay();
    }
    bool free;
    if (offset.x == 0.0f && offset.z == 0.0f) {
        // A vertical walk has no sides: the one centre ray.
        free = RayCast(from, to, 0x20, ignoreId, 0x210100, left) == nullptr;
    } else {
        // Both rays are submitted before the one batch cast, and their results can be read only
        // after it.
        SubmitBatchRayCast(from + offset, to + offset, 0x20, ignoreId, 0x210100, left);
        SubmitBatchRayCast(from - offset, to - offset, 0x20, ignoreId, 0x210100, right);
        BatchRayCast();
        const bool a = GetRayCastResult(left) != nullptr;
        const bool b = GetRayCastResult(right) != nullptr;
        free = !a && !b;
    }
    if (own) {
        FreeRay(left);
        FreeRay(right);
    }
    return free;
}

// The result is the reverse of CanWalkPointToPoint: true means blocked, and equal points count as
// blocked. hitDistance is written only on a real hit, so callers must set it beforehand if they
// read it otherwise. A non-zero extra adds the bit 0x100000 to the mask.
bool IgnoreHumansRayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short ignoreId,
                         float* hitDistance, int extra) {
    if (from == to) return true;
    Collision::MRayObjRec* hit = RayCast(from, to, 0x20, ignoreId, extra ? 0x300100 : 0x200100, SightRay());
    if (!hit) return false;
    if (hitDistance) *hitDistance = (hit->contact.point - from).Magnitude();
    return true;
}
