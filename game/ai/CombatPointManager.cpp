// Combat points: built once the first NPC has entered and the players
// exist, their space tested once, their zones refreshed a few player tests
// a frame, handed out by owner id.
#include "game/ai/CombatPointManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <emmintrin.h>

#include "Components/EntityLibs/Collisionable.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AITrace.h"
#include "game/ai/Path.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "world/World.h"

// Nonzero draws the zones on each update once the points are built.
unsigned char gShowCombatPoints = 0;

namespace {

// Null without a world, so callers must test the result.
WorldMapInfoNode* InfoNode(int index) {
    return theWorld ? theWorld->GetWorldMap().GetMapInfoNode(index) : nullptr;
}

// The node's horizontal facing (third row of its orientation), normalised.
MathLib::Vec3f Facing(const WorldMapInfoNode& node) {
    return FlattenAndNormalise(node.matrix.row[2].Xyz());
}

// The id handed to the space tests as the one to ignore, so that the first player standing near a
// point does not count as an obstacle. It stays 0xffff when the player is missing or not
// collisionable.
unsigned short FirstPlayerCollisionId() {
    unsigned short id = 0xffff;
    if (ThePlayer[0] && (ThePlayer[0]->flagsA & ENTITY_COLLISIONABLE))
        static_cast<ENTITYcollisionable*>(ThePlayer[0])->MyModelCollisionID(id);
    return id;
}

float DegToRad(float d) {
    return d * (MathLib::gPI / 180.0f);
}

} // namespace

// Looks the node up by index on each call instead of keeping a pointer, so the container survives
// a change of the node storage. The result can be null.
WorldMapInfoNode* CombatPointContainer::Node() const {
    return InfoNode(nodeIndex);
}

CombatPointManager::CombatPointManager() {
    // An empty list has no first element; UpdateZones turns an end cursor into the beginning.
    cursor = points.end();
}

CombatPointManager::~CombatPointManager() {
    // The points list owns the containers. The two valid lists hold the same pointers, so they are
    // only cleared.
    for (CombatPointContainer* c : points) delete c;
    points.clear();
    validPoints.clear();
    validContainers.clear();
}

// Decides to which side one can lean at a node of kind 5, with a 400 unit ray along each edge of
// its arc. An open side is allowed; when both are blocked the one with the farther obstacle is
// chosen, so hits at 120 on A and 300 on B give lean B. Equal distances give A.
unsigned int CombatPointManager::CheckLeanPoint(const WorldMapInfoNode& node) {
    if (node.nodeKind != 5) return 0;
    MathLib::Vec3f p = node.position;
    p.y += 30.0f;
    const MathLib::Vec3f d = Facing(node);
    const float a = DegToRad(node.thirdValue * 0.5f);
    const float c = MathLib::TableCos(a), s = MathLib::TableSin(a);
    // The facing turned by half the arc to either side. For a facing of (0,0,1) and an arc of 90
    // degrees, side A is about (-0.71,0,0.71) and side B its mirror image (0.71,0,0.71).
    const MathLib::Vec3f sideA{c * d.x - s * d.z, 0.0f, s * d.x + c * d.z};
    const MathLib::Vec3f sideB{c * d.x + s * d.z, 0.0f, -s * d.x + c * d.z};
    const unsigned short ignore = FirstPlayerCollisionId();
    float hitA = 400.0f, hitB = 400.0f;
    const bool blockedA = IgnoreHumansRayCast(p, p + sideA * 400.0f, ignore, &hitA, 1);
    const bool blockedB = IgnoreHumansRayCast(p, p + sideB * 400.0f, ignore, &hitB, 1);
    if (!blockedA && !blockedB) return CPF_LEAN_A | CPF_LEAN_B;
    if (blockedB && !blockedA) return CPF_LEAN_A;
    if (blockedA && !blockedB) return CPF_LEAN_B;
    return hitA < hitB ? CPF_LEAN_B : CPF_LEAN_A;
}

unsigned int CombatPointManager::CheckPointForRollAndStepSpace(const WorldMapInfoNode& node) {
    MathLib::Vec3f p = node.position;
    p.y += 30.0f;
    const MathLib::Vec3f d = Facing(node);
    // Sideways on the ground, a quarter turn from the facing; the plus bits belong to this
    // direction and the minus bits to the opposite one.
    const MathLib::Vec3f s{-d.z, 0.0f, d.x};
    const unsigned short ignore = FirstPlayerCollisionId();
    unsigned int bits = 0;
    // Four separate rays, 170 long for a step and 250 for a roll. An obstacle 200 units away
    // leaves the step bit set but not the roll bit.
    if (!IgnoreHumansRayCast(p, p + s * 170.0f, ignore, nullptr, 1)) bits |= CPF_STEP_PLUS;
    if (!IgnoreHumansRayCast(p, p + s * 250.0f, ignore, nullptr, 1)) bits |= CPF_ROLL_PLUS;
    if (!IgnoreHumansRayCast(p, p - s * 170.0f, ignore, nullptr, 1)) bits |= CPF_STEP_MINUS;
    if (!IgnoreHumansRayCast(p, p - s * 250.0f, ignore, nullptr, 1)) bits |= CPF_ROLL_MINUS;
    return bits;
}

// Builds a container for each map node of kind 4 to 7. It returns without building anything until
// the world and all players of the game (two at most) exist, and the update calls it again later.
void CombatPointManager::Init() {
    if (!theWorld || !ThePlayer[0]) return;
    Game* game = Game::Instance();
    const int count = game ? game->GetPlayerCount() : 0;
    for (int i = 0; i < std::min(count, 2); ++i)
        if (!ThePlayer[i]) return;
    WorldMap& map = theWorld->GetWorldMap();
    for (int i = 0; i < map.GetInfoNodeCount(); ++i) {
        WorldMapInfoNode* node = map.GetMapInfoNode(i);
        if (!node || node->nodeKind < 4 || node->nodeKind > 7) continue;
        auto* c = new CombatPointContainer;
        c->nodeIndex = i;
        if (node->nodeKind == 5) c->flags = CheckLeanPoint(*node);
        c->flags |= CheckPointForRollAndStepSpace(*node);
        // Added at the front, so the list runs from the highest node index to the lowest. Closest
        // keeps the first of equally near points, which makes that the higher index.
        points.push_front(c);
        // Set only when a point has been built; until then each update after the start delay runs
        // Init again.
        initialised = 1;
        AITrace("combat point %d built: type %d, bits 0x%x", i, node->nodeKind, c->flags);
    }
    cursor = points.begin();
}

// Goes through its stages in order: wait for the first NPC, start the timer once, build the points
// when it has expired, then refresh the zones from the next update on. It returns true on every
// path.
bool CombatPointManager::CombatPointManagerUpdate() {
    if (!gNPCsEnteredTheGame) return true;
    if (!startTimerRunning) {
        startTimer.StartTimer();
        startTimerRunning = 1;
    }
    if (!initialised) {
        if (startTimer.TimerExpired()) Init();
        return true;
    }
    DebugCombatPoints();
    UpdateZones();
    return true;
}

// Keeps validPoints in step with the players, a few points per call, with the cursor remembering
// where to go on. The budget is four player tests: four points with one player, two with two.
// Validity can therefore lag behind a player's movement by as many calls as a full turn takes.
void CombatPointManager::UpdateZones() {
    if (points.empty()) return;
    const int players = std::min(gBrainPlayerCount, 2);
    int work = 0;
    // One turn of the list at most, even when no player test counts.
    for (size_t visited = 0; visited < points.size() && work < 4; ++visited) {
        if (cursor == points.end()) cursor = points.begin();
        // The cursor rests on the last point handled, so it moves before it is used. The test
        // before the step covers a cursor at the end, which must not be advanced, and the one
        // after it the wrap from the last point to the first.
        ++cursor;
        if (cursor == points.end()) cursor = points.begin();
        CombatPointContainer* c = *cursor;
        const WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        const MathLib::Vec3f facing = Facing(*node);
        // Compared with a dot product, so a larger value means a narrower zone: an arc of 90
        // degrees gives cos 45, about 0.71, and the player must be within 45 degrees of the
        // facing.
        const float cosHalf = std::fabs(std::cos(DegToRad(node->thirdValue * 0.5f)));
        // Shared by both players: once one is inside it stays true, so a second player outside
        // does not remove the point.
        bool inZone = false;
        for (int i = 0; i < players; ++i) {
            ENTITYVEXAPlayer* p = ThePlayer[i];
            if (!p) continue;
            ++work;
            const MathLib::Vec3f pp = p->matrix.row[3].Xyz();
            const MathLib::Vec3f flat{pp.x - node->position.x, 0.0f, pp.z - node->position.z};
            if (std::fabs(pp.y - node->position.y) < node->halfHeight && flat.Magnitude() < node->radius &&
                DotProduct(FlattenAndNormalise(flat), facing) > cosHalf)
                inZone = true;
            // Looks for the point in the list first, so it is added only on entering and removed
            // only on leaving and cannot appear twice.
            auto it = std::find_if(validPoints.begin(), validPoints.end(),
                                   [c](const CombatPointContainer* v) { return v->nodeIndex == c->nodeIndex; });
            if (inZone && it == validPoints.end()) {
                validPoints.push_back(c);
                // Every change to validPoints must set this, or GetClosestValidCombatPoint would
                // go on searching the old table.
                validTableStale = true;
                AITrace("combat point %d valid", c->nodeIndex);
            } else if (!inZone && it != validPoints.end()) {
                validPoints.erase(it);
                validTableStale = true;
                AITrace("combat point %d no longer valid", c->nodeIndex);
            }
        }
    }
}

// The nearest point that is free or already belongs to the asker and lies less than 300 above or
// below the position; null when there is none. The point is not claimed here: its owner is left as
// found.
CombatPointContainer* CombatPointManager::Closest(const std::list<CombatPointContainer*>& list, int owner,
                                                  const MathLib::Vec3f& position) {
    CombatPointContainer* best = nullptr;
    float bestDistance = 0.0f;
    float bestSquare = 0.0f;
    for (CombatPointContainer* c : list) {
        if (c->owner != -1 && c->owner != owner) continue;
        const WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        if (std::fabs(node->position.y - position.y) >= 300.0f) continue;
        const MathLib::Vec3f d3 = node->position - position;
        const float square = d3.x * d3.x + d3.y * d3.y + d3.z * d3.z;
        // The root never falls as the square rises, so a larger square
        // cannot win and its root is not taken.
        if (best && square > bestSquare) continue;
        const float d = std::sqrt(square);
        if (!best || d < bestDistance) {
            best = c;
            bestDistance = d;
            bestSquare = square;
        }
    }
    return best;
}

// Copies the positions of the valid points into separate x, y and z arrays for the four-at-a-time
// search. It is rebuilt when the list changed, or when the node storage moved or changed size. A
// node moved in place would go unnoticed.
void CombatPointManager::RefreshValidTable() {
    const WorldMapInfoNode* nodes = InfoNode(0);
    const int count = theWorld ? theWorld->GetWorldMap().GetInfoNodeCount() : 0;
    if (!validTableStale && nodes == validTableNodes && count == validTableNodeCount) return;
    validX.clear();
    validY.clear();
    validZ.clear();
    validContainers.clear();
    for (CombatPointContainer* c : validPoints) {
        // A point without a node is left out of all four arrays, so one index means the same point
        // in each of them.
        if (const WorldMapInfoNode* node = c->Node()) {
            validX.push_back(node->position.x);
            validY.push_back(node->position.y);
            validZ.push_back(node->position.z);
            validContainers.push_back(c);
        }
    }
    // Padding: a height that is not a number fails the height test.
    while (validX.size() % 8) {
        validX.push_back(0.0f);
        validY.push_back(std::numeric_limits<float>::quiet_NaN());
        validZ.push_back(0.0f);
    }
    validRanks.resize(validX.size());
    validTableStale = false;
    validTableNodes = nodes;
    validTableNodeCount = count;
}

CombatPointContainer* CombatPointManager::GetClosestValidCombatPoint(int owner, const MathLib::Vec3f& position) {
    // The same choice as Closest over the valid list: the first point of
    // least distance among those within 300 in height and free or the
    // asker's. The squared distances of the points within the height (the
    // others infinite) and their least are found four at a time; the points
    // at that distance are then tried in list order, and when their owners
    // turn them all down they are set aside and the next least is found.
    RefreshValidTable();
    const size_t n = validContainers.size();
    const size_t padded = validX.size();
    const float infinity = std::numeric_limits<float>::infinity();
    float least = infinity;
    {
        const __m128 px = _mm_set1_ps(position.x), py = _mm_set1_ps(position.y), pz = _mm_set1_ps(position.z);
        const __m128 limit = _mm_set1_ps(300.0f), inf = _mm_set1_ps(infinity);
        // Only the sign bit is set in this constant; masking it out of dy gives the absolute
        // height difference.
        const __m128 sign = _mm_set1_ps(-0.0f);
        // Stores the four ranks for the owner search below and also returns them for the running
        // minimum. The loads are unaligned because a vector of floats promises no 16 byte
        // alignment.
        auto rankOf = [&](size_t i) {
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&validX[i]), px);
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(&validY[i]), py);
            const __m128 dz = _mm_sub_ps(_mm_loadu_ps(&validZ[i]), pz);
            const __m128 square =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 level = _mm_cmplt_ps(_mm_andnot_ps(sign, dy), limit);
            // Picks per lane without a branch: the squared distance where the height test passed,
            // infinity where it failed. The padding fails it too, as a comparison with NaN is
            // false.
            const __m128 rank = _mm_or_ps(_mm_and_ps(level, square), _mm_andnot_ps(level, inf));
            _mm_storeu_ps(&validRanks[i], rank);
            return rank;
        };
        // Two groups a turn, each with its own least (the table is padded
        // to whole pairs of groups).
        __m128 low = inf, low2 = inf;
        for (size_t i = 0; i < padded; i += 8) {
            low = _mm_min_ps(low, rankOf(i));
            low2 = _mm_min_ps(low2, rankOf(i + 4));
        }
        low = _mm_min_ps(low, low2);
        // Brings the least of the four lanes into all of them, first against the swapped halves,
        // then against the swapped neighbours: 4, 9, 2, 7 becomes 2, 7, 2, 7 and then 2 in each
        // lane.
        low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
        low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
        least = _mm_cvtss_f32(low);
    }
    // Each round either returns a point or sets at least one rank to infinity, so the loop ends.
    // When only infinite ranks are left the plain search decides, and it gives null if every point
    // is taken.
    for (;;) {
        // No point within the height at a finite distance left: the plain
        // search (it also settles squares too large for a float).
        if (!(least < infinity)) return Closest(validPoints, owner, position);
        const float distance = std::sqrt(least);
        // Squares whose root equals the least distance lie just above the
        // least square: a wider bound, then the exact test.
        const __m128 near = _mm_set1_ps(least * 1.000001f);
        for (size_t group = 0; group < padded; group += 4) {
            unsigned lanes =
                static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(&validRanks[group]), near)));
            // One bit per lane, handled from the lowest up, which keeps list order. The step
            // clears the lowest set bit: 1010 in binary gives lane 1, then lane 3.
            for (; lanes; lanes &= lanes - 1) {
                const size_t i = group + static_cast<size_t>(__builtin_ctz(lanes));
                if (i >= n || std::sqrt(validRanks[i]) != distance) continue;
                const int taken = validContainers[i]->owner;
                if (taken == -1 || taken == owner) return validContainers[i];
                // Only the rank is struck out, and the ranks are computed afresh in each call, so
                // a point released later is found again.
                validRanks[i] = infinity;
            }
        }
        // Every point at that distance is taken: the next least.
        __m128 low = _mm_set1_ps(infinity);
        for (size_t group = 0; group < padded; group += 4) low = _mm_min_ps(low, _mm_loadu_ps(&validRanks[group]));
        low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
        low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
        least = _mm_cvtss_f32(low);
    }
}

// Searches all points, whether a player is in their zone or not.
CombatPointContainer* CombatPointManager::GetClosestCombatPoint(int owner, const MathLib::Vec3f& position) {
    return Closest(points, owner, position);
}

// Frees every point held by that owner. True only says that points exist, not that one was
// released.
bool CombatPointManager::ReleaseCombatPoint(int owner) {
    if (points.empty()) return false;
    for (CombatPointContainer* c : points) {
        if (c->owner == owner) {
            c->owner = -1;
            AITrace("combat point %d released by %d", c->nodeIndex, owner);
        }
    }
    return true;
}

// Steps through all points: the caller's iterator moves on with each call, and null marks the end.
// The iterator must come from the points list.
CombatPointContainer* CombatPointManager::NextCombatPointContainer(Iterator& it) {
    if (it == points.end()) return nullptr;
    CombatPointContainer* c = *it;
    ++it;
    return c;
}

void CombatPointManager::DebugCombatPoints() {
    if (!gShowCombatPoints) return;
    for (CombatPointContainer* c : points)
        if (const WorldMapInfoNode* node = c->Node()) RenderCombatPoint(*node, 0xFFFF0000u);
}

void CombatPointManager::RenderCombatPoint(const WorldMapInfoNode& node, unsigned int colour) {
    const float arc = DegToRad(node.thirdValue);
    // The number of points along the arc, from 4 to 30: 90 degrees is 1.57 radians, times 8 gives
    // 12.57, so 12.
    int n = static_cast<int>(std::clamp(arc * 8.0f, 4.0f, 30.0f));
    const MathLib::Matrix& m = node.matrix;
    // From the node's own axes to the world: each local coordinate scales one matrix row, and the
    // node's position is added.
    auto toWorld = [&](const MathLib::Vec3f& local) {
        return m.row[0].Xyz() * local.x + m.row[1].Xyz() * local.y + m.row[2].Xyz() * local.z + node.position;
    };
    std::vector<MathLib::Vec3f> ring;
    // The centre comes first, so joining the ring in order also draws the two straight edges of
    // the wedge.
    ring.push_back({0, 0, 0});
    for (int i = 0; i < n; ++i) {
        // Runs from minus to plus half the arc with both ends included, hence the division by n -
        // 1. Angle 0 points along the third row, the facing that the zone test uses.
        const float a = -arc * 0.5f + (n > 1 ? arc * static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f);
        ring.push_back({MathLib::TableSin(a) * node.radius, 0.0f, MathLib::TableCos(a) * node.radius});
    }
    const MathLib::Vec3f up{0, node.halfHeight, 0};
    // Three lines per ring point: the lower edge, the upper edge and the upright between them. The
    // modulo joins the last point back to the centre.
    for (size_t i = 0; i < ring.size(); ++i) {
        const MathLib::Vec3f a = toWorld(ring[i]), b = toWorld(ring[(i + 1) % ring.size()]);
        World::DrawLine(a, b, colour);
        World::DrawLine(toWorld(ring[i] + up), toWorld(ring[(i + 1) % ring.size()] + up), colour);
        World::DrawLine(a, toWorld(ring[i] + up), colour);
    }
}
