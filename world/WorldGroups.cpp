// World groups, look-ups, random numbers and world variables.
#include "world/WorldGroups.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Components/EntityLibs/EntityFactory.h"
#include "core/CRand.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

// ---- the group dictionary --------------------------------------------------------

tnode* tnode::lastplaced = nullptr;
// Counts the live nodes of all trees together. The text constructor and Insert raise it, clean
// lowers it once for each child it deletes, and whoever deletes a root must lower it for that
// root.
int tnode::count = 0;
// One callback shared by every tree; it rests on the do-nothing function so that a Traverse
// outside a clean-up has no effect.
tnode::Callback tnode::callback = dummy;

void dummy(tnode*) {}

// Does not touch the node count: the text constructor and Insert, which build on it, each add
// their own node.
tnode::tnode() {
    std::snprintf(name, sizeof name, "dummy");
}

// Builds the whole path for the text at once. "AB" gives a root 'A', an equal child 'B' and an end
// node with split character 0, so three nodes are counted and lastplaced is left on the end node.
// An empty or null text makes the root itself the end node.
tnode::tnode(const char* text) : tnode() {
    splitchar = static_cast<signed char>(text ? text[0] : 0);
    ++count;
    lastplaced = this;
    if (text && text[0]) eqkid = Insert(eqkid, text + 1);
}

// Frees the nodes below but not the member list, which must be released through CleanTree before
// the tree is deleted.
tnode::~tnode() {
    clean(this);
}

// A node without a list yields one shared empty list, so callers can loop without a null test.
const std::list<Entity*>& tnode::Members() const {
    static const std::list<Entity*> none;
    return GetList() ? *members : none;
}

// Ternary tree search: a smaller or larger character moves sideways on the same letter, and an
// equal one moves to the next letter. Only an end node counts as a hit, so with just "ROOMROUTER"
// stored, "ROOM" meets 'R' where it needs 0 and returns null. Case matters.
tnode* tnode::Search(const char* text) {
    if (!text) return nullptr;
    tnode* n = this;
    while (n) {
        // Must be signed exactly as in Insert, or bytes above 127 would be sought on the other
        // side from where they were placed.
        signed char c = static_cast<signed char>(*text);
        if (c < n->splitchar) {
            n = n->lokid;
        } else if (c > n->splitchar) {
            n = n->hikid;
        } else {
            if (c == 0) {
                lastplaced = n;
                return n;
            }
            n = n->eqkid;
            ++text;
        }
    }
    return nullptr;
}

// Walks down iteratively along the equal links (names are short, but the low
// and high links recurse only as deep as the tree is unbalanced).
tnode* tnode::Insert(tnode* node, const char* text) {
    signed char c = static_cast<signed char>(*text);
    if (!node) {
        // Only a newly made node becomes lastplaced. When a missing name is inserted, the last
        // node made is its end node, which WORLDAddToWorldGroup relies on.
        node = new tnode;
        node->splitchar = c;
        ++count;
        lastplaced = node;
    }
    // Each call returns the root of its subtree, and storing it back in the link is what attaches
    // a new node. A character of 0 ends the descent.
    if (c < node->splitchar) node->lokid = Insert(node->lokid, text);
    else if (c > node->splitchar) node->hikid = Insert(node->hikid, text);
    else if (c != 0) node->eqkid = Insert(node->eqkid, text + 1);
    return node;
}

// Visits names in signed character order and calls back only for end nodes that hold a list. The
// callback may free that list, but must leave the links intact because the high side is still to
// be walked.
void tnode::Traverse(tnode* node) {
    if (!node) return;
    Traverse(node->lokid);
    if (node->splitchar != 0) Traverse(node->eqkid);
    else if (node->members && callback) callback(node);
    Traverse(node->hikid);
}

void tnode::clean(tnode* node) {
    if (!node) return;
    // The links are copied and cleared first, so the node no longer points at children while they
    // are being deleted.
    tnode* kids[3] = {node->hikid, node->eqkid, node->lokid};
    node->hikid = node->eqkid = node->lokid = nullptr;
    for (tnode* k : kids) {
        if (!k) continue;
        --count;
        DbgPrint("deleting %d %c\n", count, k->splitchar);
        delete k; // its destructor cleans its own subtrees
    }
}

void tnode::SetCallback(void* cb) {
    callback = cb ? reinterpret_cast<Callback>(cb) : dummy;
}

// The callback for clean-up, which ignores nodes inside a name. Clearing the pointer makes a
// second call on the same node harmless, as happens when the root is itself an end node.
void CleanTree(tnode* node) {
    if (!node || node->splitchar != 0) return;
    delete node->members;
    node->members = nullptr;
}

namespace {
// Group names are C strings of at most 255 characters; null and longer
// names are refused.
bool ValidGroupName(const char* name) {
    return name && std::strlen(name) <= 255;
}
} // namespace

tnode* WorldEntities::FindGroup(const char* group) {
    if (!worldGroups || !ValidGroupName(group)) return nullptr;
    return worldGroups->Search(group);
}

bool WorldEntities::WORLDAddToWorldGroup(int id, const char* group) {
    if (!ValidGroupName(group)) {
        DbgPrint("WARNING: World: group name refused (null or over 255 characters)\n");
        return false;
    }
    // The first group's name becomes the root path, so the search below finds its end node without
    // an Insert.
    if (!worldGroups) worldGroups = new tnode(group);
    tnode* end = worldGroups->Search(group);
    if (!end) {
        tnode::Insert(worldGroups, group);
        end = tnode::lastplaced;
    }
    if (!end) return false;
    // An existing list refuses an id that has no entity and accepts a repeated member without
    // adding it again. The first add differs: it makes the group and returns true even when the id
    // finds nothing, leaving an empty list.
    if (end->members) {
        Entity* e = GetEntityFromWorld(id);
        if (!e) return false;
        for (Entity* m : *end->members)
            if (m == e) return true;
        end->members->push_back(e);
        return true;
    }
    end->members = new std::list<Entity*>;
    // Keeps at most 128 characters of the name. Look-ups follow the tree's letters and not this
    // copy, so longer names that differ only later are still separate groups.
    std::snprintf(end->name, 129, "%s", group);
    if (Entity* e = GetEntityFromWorld(id)) end->members->push_back(e);
    return true;
}

bool WorldEntities::WORLDRemoveFromWorldGroup(int id, const char* group) {
    tnode* end = FindGroup(group);
    if (!end || !end->members) return false;
    Entity* e = GetEntityFromWorld(id);
    if (!e) return false;
    // std::list::remove is silent about a miss, so the size tells whether the entity was a member.
    // The list stays in place when its last member leaves.
    size_t before = end->members->size();
    end->members->remove(e);
    return end->members->size() != before;
}

// Walks the whole tree, since an entity keeps no record of its groups here. It compares pointers
// because the id's table slot is already free when DestroyEntity calls it; a pointer left in a
// list would dangle after the delete.
void WorldEntities::LeaveAllGroups(Entity* e) {
    struct Walk {
        static void Node(tnode* n, Entity* e) {
            while (n) {
                Node(n->lokid, e);
                Node(n->hikid, e);
                if (n->splitchar == 0) {
                    if (n->members) n->members->remove(e);
                    return;
                }
                n = n->eqkid;
            }
        }
    };
    Walk::Node(worldGroups, e);
}

int WorldEntities::WORLDFind(int, const char* group, WORLD_SEARCH_TYPE type) {
    tnode* end = FindGroup(group);
    if (!end || !end->members || end->members->empty()) return -1;
    // Members are in the order they joined, so the earliest suitable one wins.
    for (Entity* e : *end->members) {
        if (type == 1) return e->id;
        if (type == 0 && !(e->flagsA & ENTITY_SKIP_IN_GROUP_SEARCH)) return e->id;
    }
    return -1;
}

// Compares the exact instance name in the map record, so entities without a map index cannot be
// found. An entity waiting in the removal queue is still on this list and can be returned.
int WorldEntities::WORLDFindEntityByName(const char* name) {
    if (!name || !worldEntityList) return -1;
    for (GenericList::Node* n = worldEntityList->Head(); n; n = n->next) {
        Entity* e = static_cast<Entity*>(n->item);
        if (e->mapIndex == -1) continue;
        const WorldMapEntity* record = map.GetMapEntity(e->mapIndex);
        const PersistData* data = record ? record->record : nullptr;
        if (data && data->instanceName && std::strcmp(data->instanceName, name) == 0) return e->id;
    }
    return -1;
}

int WorldEntities::WORLDRouterAcquisition(int requester, ROUTERTYPE type) {
    if (!worldGroups || (type != 0 && type != 1)) return -1;
    tnode* end = FindGroup(type == 0 ? "LEVELROUTER" : "ROOMROUTER");
    if (!end || !end->members || end->members->empty()) return -1;
    int router = end->members->front()->id;
    // Holds the router back from deletion while the requester depends on it. Asking again adds no
    // second reference, because WORLDMakeDependency ignores a pair it already has.
    WORLDMakeDependency(requester, router);
    return router;
}

void WorldEntities::CleanWorldGroupDictionary() {
    if (!worldGroups) return;
    // The lists must go before the nodes, as the node destructor does not free them. The callback
    // is then put back so that later traversals delete nothing.
    tnode::SetCallback(reinterpret_cast<void*>(&CleanTree));
    tnode::Traverse(worldGroups);
    tnode::SetCallback(nullptr);
    CleanTree(worldGroups);
    // clean counts only children, so the root is taken off the count here.
    --tnode::count;
    delete worldGroups;
    worldGroups = nullptr;
    tnode::lastplaced = nullptr;
}

int WorldEntities::ClassIDFromName(const char* name) const {
    return EntityClassIDFromName(name);
}

// ---- R250 --------------------------------------------------------------------------

namespace WorldRandom {
const uint32_t kInitialTable[kWords] = {
    0x3c6e4ec5u, 0x1bb2d403u, 0x70c437ddu, 0x4e1d2467u, 0x707cbc34u, 0x2cf824e2u,
    0x2c9e2f9du, 0x0015ac7du, 0x71eabbbeu, 0x06863578u, 0x29d08c28u, 0x2f0a994bu,
    0x2cefed22u, 0x2352cb23u, 0x3a60112cu, 0x70c6784du, 0x61a4a1bcu, 0x52e2ee1au,
    0x68b2107cu, 0x5004d1a6u, 0x78b0a66cu, 0x59373845u, 0x352b459du, 0x1c204639u,
    0x3b4667acu, 0x6bcf7472u, 0x4c1f08cau, 0x35c2a2f2u, 0x3015b789u, 0x294d4f6eu,
    0x145c7ca6u, 0x3ae0da0fu, 0x4fd06883u, 0x68f3096bu, 0x5bad4dcfu, 0x090f5008u,
    0x7b13d940u, 0x2c22d40fu, 0x503566cdu, 0x4443a530u, 0x63d8a22eu, 0x15973ce0u,
    0x60f644b9u, 0x151bc9d5u, 0x4a879e3au, 0x68aa240cu, 0x48ea319fu, 0x6630c446u,
    0x26318530u, 0x3f84f5bfu, 0x63e62bd6u, 0x2fa8ad43u, 0x09491c02u, 0x4a112380u,
    0x740bb1d4u, 0x0bde3780u, 0x445af36au, 0x2513a08bu, 0x25841754u, 0x3fae8d08u,
    0x1846373au, 0x006e66e2u, 0x71772b24u, 0x3b053c8du, 0x1c955a00u, 0x745e7c13u,
    0x3b02cf7cu, 0x4fc33019u, 0x485ff54eu, 0x23a30f7fu, 0x462fa638u, 0x559c2db4u,
    0x00ee8401u, 0x56449567u, 0x2d8c8cb2u, 0x02906baau, 0x4f56c19au, 0x056fb965u,
    0x77e5f997u, 0x0556e974u, 0x6908c92au, 0x1438612eu, 0x19fecbfdu, 0x0f34a1cdu,
    0x7977b3a3u, 0x377ec8dfu, 0x52a6934du, 0x52fd0a59u, 0x1bde158bu, 0x23a08193u,
    0x2782a97au, 0x63d633d6u, 0x08101788u, 0x4182d8e0u, 0x7c212d68u, 0x77769eaeu,
    0x6bd774adu, 0x7060ad34u, 0x003bd4dau, 0x5f22e1c6u, 0x1453418eu, 0x290182c7u,
    0x26116849u, 0x505e1bedu, 0x6f0dcc52u, 0x2fdc5494u, 0x249ece87u, 0x7f829e2bu,
    0x180f9136u, 0x718db30du, 0x16124a2au, 0x089979e6u, 0x5287c890u, 0x584110a4u,
    0x2fa12accu, 0x24a35005u, 0x2550f7f1u, 0x67b5bd9au, 0x5b045c05u, 0x6d2d35b2u,
    0x513a24c0u, 0x5511963cu, 0x67f69adau, 0x5670d248u, 0x2537db25u, 0x2874e77bu,
    0x1b61089au, 0x42f2f4b2u, 0x0830fa24u, 0x59bf5f49u, 0x2bcdf24eu, 0x32dabad6u,
    0x3d8140e5u, 0x7152a301u, 0x186882e4u, 0x36731be7u, 0x06a90f10u, 0x0fadf3c7u,
    0x18b4ca4fu, 0x01d890ceu, 0x0d77623du, 0x0c57c64bu, 0x7de44e0du, 0x20bd702cu,
    0x775dc6bcu, 0x545b399fu, 0x7ef14224u, 0x4f5d9c3fu, 0x1b867db8u, 0x2d881377u,
    0x56ea096au, 0x533937ddu, 0x0c99cbb3u, 0x62c8f3a6u, 0x56122f9fu, 0x3c5fdf65u,
    0x4f17984au, 0x3390fcbfu, 0x551adfccu, 0x2709dea9u, 0x11ac5c63u, 0x4ce11d2au,
    0x39d15877u, 0x684a93b9u, 0x2080427eu, 0x51e225fau, 0x709669f9u, 0x306a486fu,
    0x4d91c2eeu, 0x3cb5987fu, 0x219b8831u, 0x714c3343u, 0x5e01f34eu, 0x097d4018u,
    0x5c5678d2u, 0x426f5012u, 0x7d817705u, 0x3c88343cu, 0x5fea04f5u, 0x249b28a7u,
    0x7f8399c6u, 0x769dfa3au, 0x69d6943au, 0x7eb1e365u, 0x549e3234u, 0x3fe6dbddu,
    0x67a2882cu, 0x454b36b2u, 0x5ebb2a2au, 0x6a1c6747u, 0x4a80887fu, 0x66bb4567u,
    0x6c725c9au, 0x40555db1u, 0x7e50f67du, 0x0c71020du, 0x3a09a2dfu, 0x5d60dde7u,
    0x77e19caau, 0x028abc29u, 0x20c429beu, 0x17870915u, 0x28731d57u, 0x1479661fu,
    0x31d0d12bu, 0x213c83f3u, 0x118480a6u, 0x7993cfd6u, 0x2f7f02c3u, 0x46ab0519u,
    0x563d3ad1u, 0x32b7e00eu, 0x424d7d40u, 0x3261e592u, 0x709d2adfu, 0x4f1fc46eu,
    0x4221f4d5u, 0x1a7320d8u, 0x71088748u, 0x70c2e11fu, 0x2c1918e5u, 0x4001ab4du,
    0x74783999u, 0x0294a002u, 0x5ad34869u, 0x530283d9u, 0x14a5dedbu, 0x0d4ec3a7u,
    0x5fca1380u, 0x19bd3993u, 0x74a17ce3u, 0x29e05b2du, 0x69b6a75du, 0x64a48e00u,
    0x79888354u, 0x0478ec06u, 0x637011f2u, 0x5c483f35u, 0x268f928bu, 0x5bd049e1u,
    0x6b8bcdd1u, 0x5ce8e3b7u, 0x516a3df1u, 0x070cd130u, 0x0be7f874u, 0x77577790u,
    0x2fbf764eu, 0x28abde8au, 0x055e2b14u, 0x30749400u,};

namespace {
uint32_t gRegister[kWords];
int gLast = 0;
int gTap = kTapStart;
} // namespace

void Reset() {
    std::memcpy(gRegister, kInitialTable, sizeof gRegister);
    gTap = kTapStart;
    gLast = 0;
}

float Next() {
    // Both indices step before use, so the first draw after a reset changes word 1, not word 0.
    // They wrap separately and stay the same distance apart.
    if (++gLast == kWords) gLast = 0;
    if (++gTap == kWords) gTap = 0;
    uint32_t w = gRegister[gLast] ^ gRegister[gTap];
    // The result replaces the word it came from, so later draws build on it.
    gRegister[gLast] = w;
    // Every table word has its top bit clear and XOR keeps it so, which means the result is never
    // negative: 0x40000000 gives 0.5. Words from 0x7fffffc0 up round to exactly 1.0 as a float.
    return static_cast<float>(static_cast<int32_t>(w)) * (1.0f / 2147483648.0f);
}

// The register holds the fixed table from the start, as if reset.
struct Starter {
    Starter() { Reset(); }
} gStarter;
} // namespace WorldRandom

float frand() {
    return WorldRandom::Next();
}

// Restarts both generators: WORLDRandRangeInt draws from crand, frand and WORLDRandRange from the
// register. Resetting only one would leave the other's sequence running on.
void World::WORLDResetRandom() const {
    crand::Seed(kWorldRandSeed);
    WorldRandom::Reset();
}

// Scales linearly: a draw of 0.5 between 10 and 20 gives 15. The upper end can be returned when
// the draw rounds to 1.0.
float World::WORLDRandRange(float lo, float hi) const {
    return frand() * (hi - lo) + lo;
}

int World::WORLDRandRangeInt(int lo, int hi) const {
    // Avoids a division by a zero span, and uses up no random number.
    if (hi == lo) return lo;
    // The span in 64 bits: hi - lo can pass the int range.
    long long span = static_cast<long long>(hi) - static_cast<long long>(lo);
    // With lo below hi, hi itself is never returned: for 3 and 7 the span is 4, and a draw of 10
    // leaves 2, giving 5.
    long long r = static_cast<long long>(crand::Rand()) % span;
    return static_cast<int>(static_cast<long long>(lo) + r);
}

// ---- world variables -------------------------------------------------------------

World::Variable::Variable(const char* text) {
    SetValue(text);
}

// The pointer belongs to the stored string and must not be kept across a SetValue.
const char* World::Variable::GetValue() const {
    return value.c_str();
}

// Only marks the numbers as out of date; Update converts the text when a number is first asked
// for. Null is stored as empty text.
void World::Variable::SetValue(const char* text) {
    value = text ? text : "";
    parsed = false;
}

void World::Variable::SetValue(int number) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", number);
    value = buffer;
    intValue = number;
    floatValue = static_cast<float>(number);
    parsed = true;
}

// Both conversions stop at the first character that does not fit, so "12.5" gives 12 and 12.5, and
// text with no leading number gives 0.
void World::Variable::Update() {
    if (parsed) return;
    intValue = std::atoi(value.c_str());
    floatValue = static_cast<float>(std::atof(value.c_str()));
    parsed = true;
}

int World::Variable::GetValueInt() {
    Update();
    return intValue;
}

float World::Variable::GetValueFloat() {
    Update();
    return floatValue;
}

// Never returns null: an unknown name is created with empty text, which reads as 0. Names ignore
// ASCII case, and a null name shares the entry of the empty one. Map entries do not move, so the
// pointer survives later additions.
World::Variable* World::GetVariable(const char* name) {
    std::string key = name ? name : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!variables) variables = new std::map<std::string, Variable>;
    return &variables->try_emplace(key, "").first->second;
}

void World::InitialiseVariables() {}
