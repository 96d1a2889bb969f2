// The glass manager and the glass pane.
#include "world/GlassManager.h"

#include <algorithm>
#include <cmath>

#include "core/DbgPrint.h"
#include "world/Shards.h"
#include "world/StillGlass.h"

namespace {

// The managers currently alive, so that a dying pane can be taken out of each one holding it. As a
// function-local static the vector is built at first use, whatever the order of static
// initialisation.
std::vector<GlassManager*>& LiveManagers() {
    static std::vector<GlassManager*> managers;
    return managers;
}

inline float Dot(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline bool Finite(float v) {
    return std::isfinite(v);
}

} // namespace

// Sign of the cross product of b - a and p - a. A point exactly on the line is not left of it. For
// a (0, 0), b (0, 1) and p (1, 0) the result is -1, so p is on the right.
bool isLeftOfLine(const MathLib::Vec2f& p, const MathLib::Vec2f& a, const MathLib::Vec2f& b) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0f;
}

// Solves for the fraction t of the way from p0 to p1 at which the plane through q with normal n is
// met. From z 2 to z -2 against z = 0 with normal +z, den is -4 and t is -2 / -4 = 0.5. Touching
// with an end point does not count, and t may have been written even when the result is false.
bool intersectLine3Plane(const MathLib::Vec3f& p0, const MathLib::Vec3f& p1, const MathLib::Vec3f& q,
                         const MathLib::Vec3f& n, float& t) {
    const MathLib::Vec3f d = p1 - p0;
    const float den = Dot(n, d);
    if (den > -0.01f && den < 0.01f) return false;
    t = Dot(n, q - p0) / den;
    return t > 0.0f && t < 1.0f;
}

MathLib::Vec3f toVec3f(const MathLib::Vec2f& v) {
    return {v.x, v.y, 0.0f};
}

// ---- manager ----

IGlassManager* IGlassManager::Create(BrondelsWorld* world) {
    return new GlassManager(world);
}

GlassManager::GlassManager(BrondelsWorld* world) : world(world) {
    LiveManagers().push_back(this);
}

GlassManager::~GlassManager() {
    auto& live = LiveManagers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void GlassManager::Add(IGlass* glass) {
    // Duplicates are refused so that a pane is updated once per Run, and so that Remove and
    // ForgetPane need to erase just one entry.
    if (!glass || std::find(panes.begin(), panes.end(), glass) != panes.end()) return;
    panes.push_back(glass);
}

void GlassManager::Remove(IGlass* glass) {
    auto it = std::find(panes.begin(), panes.end(), glass);
    if (it != panes.end()) panes.erase(it);
}

// Forgets the panes without deleting them; the manager does not own them.
void GlassManager::Reset() {
    panes.clear();
}

void GlassManager::Run(float dt) {
    // A pane must not be added or removed from inside this loop or the event loop below, since
    // changing the vector invalidates the iterator.
    for (IGlass* g : panes) g->Update(dt);
}

void GlassManager::PostEvent(const PointMotionEvent& event) {
    for (IGlass* g : panes) g->PostEvent(event);
}

// Reports the hit nearest the segment's start: with panes hit at 0.7 and then 0.3, the second
// replaces the first. On equal t the pane added earlier wins. Without a hit, t and point are left
// untouched, which is why each pane writes into locals first.
bool GlassManager::Intersects(const LineSegment& segment, float& t, SurfacePoint& point) {
    bool hit = false;
    for (IGlass* g : panes) {
        float paneT = 0.0f;
        SurfacePoint paneSurface{};
        if (!g->Intersects(segment, paneT, paneSurface)) continue;
        if (!hit || paneT < t) {
            t = paneT;
            point = paneSurface;
        }
        hit = true;
    }
    return hit;
}

// Works on the pointer value alone and calls nothing on the pane, because it runs from the pane's
// destructor.
void GlassManager::ForgetPane(IGlass* glass) {
    for (GlassManager* m : LiveManagers()) {
        auto it = std::find(m->panes.begin(), m->panes.end(), glass);
        if (it == m->panes.end()) continue;
        DbgPrint("WARNING: GlassManager: a pane was destroyed while still registered; it is removed.\n");
        m->panes.erase(it);
    }
}

// ---- pane ----

IGlass* IGlassManager::CreateGlass(Vorn::IGlass* renderGlass, const MathLib::Matrix& paneMatrix,
                                   const MathLib::Vec2f& c0, const MathLib::Vec2f& c1, const MathLib::Vec2f& c2,
                                   const MathLib::Vec2f& c3, const char* paneShader, const char* shardShader,
                                   float floorHeight) {
    // The parts are built from the end of the chain backwards, as each is given the next: still
    // glass, subdivider, flying shards, sliding shards. The new pane is not registered with a
    // manager; the caller has to Add it.
    Glass* glass = new Glass(renderGlass);
    const float floor = floorHeight + 2.0f;
    glass->slidingShards = new SlidingShards(floor);
    glass->flyingShards = new FlyingShards(floor, paneMatrix, glass->slidingShards);
    MathLib::Vec2f corners[4] = {c0, c1, c2, c3};
    glass->stillGlass = new StillGlass(paneMatrix, corners, new RandomSubdividingPane(glass->flyingShards));
    if (renderGlass) {
        renderGlass->AddSource(glass->slidingShards, shardShader);
        renderGlass->AddSource(glass->flyingShards, shardShader);
        renderGlass->AddSource(glass->stillGlass, paneShader);
    }
    // Needs stillGlass in place, since it reads the matrix and corners from there.
    glass->Prepare();
    return glass;
}

void Glass::Prepare() {
    const MathLib::Matrix& m = stillGlass->GetMatrix();
    bool finite = true;
    for (const MathLib::Vec4f& r : m.row) finite = finite && Finite(r.x) && Finite(r.y) && Finite(r.z) && Finite(r.w);
    for (int i = 0; i < 4; ++i) finite = finite && Finite(stillGlass->GetCorners()[i].x) && Finite(stillGlass->GetCorners()[i].y);
    // The determinant is taken only from finite values and must itself be finite and non-zero.
    // Otherwise hittable stays false and the inverse is not used by HitTest.
    const float det = finite ? m.Determinant() : 0.0f;
    hittable = finite && det != 0.0f && Finite(det);
    if (!hittable) {
        DbgPrint("WARNING: Glass: pane matrix cannot be inverted or corners are not finite; the pane cannot be hit.\n");
        return;
    }
    // Cached for all later hit tests; a change of the pane matrix takes effect there only after
    // another Prepare.
    inverse = m;
    inverse.SelfInvert();
}

Glass::~Glass() {
    // The managers let go first, then the render glass, and the parts are deleted last, so neither
    // is left holding a pointer to a deleted object. The render glass itself is not deleted here.
    GlassManager::ForgetPane(this);
    if (renderGlass) {
        renderGlass->RemoveSource(slidingShards);
        renderGlass->RemoveSource(flyingShards);
        renderGlass->RemoveSource(stillGlass);
    }
    delete stillGlass; // takes the subdivider, the flying and the sliding shards with it
}

bool Glass::HitTest(const MathLib::Vec3f& a, const MathLib::Vec3f& b, float& t, MathLib::Vec3f& local,
                    MathLib::Vec3f& localNormal) const {
    if (stillGlass->IsSmashed() || !hittable) return false;
    // Into pane space. The plane test needs only z (the plane is z = 0 with
    // normal (0, 0, 1)), so x and y are made only for motions that cross it;
    // each component is summed in the order of a full point transform.
    const MathLib::Vec4f* r = inverse.row;
    const float az = a.x * r[0].z + a.y * r[1].z + a.z * r[2].z + r[3].z;
    const float bz = b.x * r[0].z + b.y * r[1].z + b.z * r[2].z + r[3].z;
    const float den = bz - az;
    // den is the change of depth in pane space. Motions nearly parallel to the pane, or very short
    // ones, are dropped here before the division.
    if (den > -0.01f && den < 0.01f) return false;
    // From z 3 to z -1, den is -4 and t is -3 / -4 = 0.75.
    t = -az / den;
    // Written as a negation so that a NaN t is rejected too.
    if (!(t > 0.0f && t < 1.0f)) return false;
    const float ax = a.x * r[0].x + a.y * r[1].x + a.z * r[2].x + r[3].x;
    const float ay = a.x * r[0].y + a.y * r[1].y + a.z * r[2].y + r[3].y;
    const float bx = b.x * r[0].x + b.y * r[1].x + b.z * r[2].x + r[3].x;
    const float by = b.x * r[0].y + b.y * r[1].y + b.z * r[2].y + r[3].y;
    local = {ax + (bx - ax) * t, ay + (by - ay) * t, az + den * t};
    const MathLib::Vec2f h{local.x, local.y};
    const MathLib::Vec2f* c = stillGlass->GetCorners();
    // With corners in clockwise order the inside lies to the right of every edge, so being left of
    // one edge is a miss; a point on an edge still hits. The modulo closes the outline from corner
    // 3 to corner 0. Counter-clockwise corners would turn inside points into misses.
    for (int i = 0; i < 4; ++i)
        if (isLeftOfLine(h, c[i], c[(i + 1) % 4])) return false;
    // The normal faces the side the motion comes from.
    localNormal = den < 0.0f ? MathLib::Vec3f{0.0f, 0.0f, 1.0f} : MathLib::Vec3f{0.0f, 0.0f, -1.0f};
    return true;
}

bool Glass::Intersects(const LineSegment& segment, float& t, SurfacePoint& point) {
    MathLib::Vec3f local, localNormal;
    if (!HitTest(segment.start, segment.end, t, local, localNormal)) return false;
    const MathLib::Matrix& m = stillGlass->GetMatrix();
    // z is set to exactly 0 in place of the rounded local.z, which puts the point on the pane's
    // plane before it goes back to world space.
    point.position = m.TransformPoint(MathLib::Vec3f{local.x, local.y, 0.0f});
    // A w of 0 keeps the matrix's translation out of the normal.
    point.normal = m.TransformDirection(MathLib::Vec4f{localNormal.x, localNormal.y, localNormal.z, 0.0f}).Xyz();
    return true;
}

void Glass::PostEvent(const PointMotionEvent& event) {
    float t = 0.0f;
    MathLib::Vec3f local, localNormal;
    if (!HitTest(event.start, event.end, t, local, localNormal)) return;
    MathLib::Vec3f velocity{0.0f, 0.0f, 0.0f};
    // Velocity is measured in pane space over the whole motion: 4 units in 0.5 seconds gives 8 per
    // second. With a zero or negative duration it stays zero, yet the pane is still smashed; no
    // minimum speed or mass is asked for here.
    if (event.duration > 0.0f) {
        const MathLib::Vec3f d = inverse.TransformPoint(event.end) - inverse.TransformPoint(event.start);
        velocity = {d.x / event.duration, d.y / event.duration, d.z / event.duration};
    }
    MathLib::Vec2f point{local.x, local.y};
    StillGlass::Impact impact(point, velocity, event.mass);
    stillGlass->Smash(impact);
}

int Glass::GetState() {
    return stillGlass->IsSmashed() ? 2 : 0;
}

void Glass::Update(float dt) {
    // A zero step leaves the shards where they are, but the render glass is still updated.
    if (dt != 0.0f) {
        flyingShards->Tick(dt);
        slidingShards->Tick(dt);
    }
    if (renderGlass) renderGlass->Update();
}
