// The rope effect.
#include "Vorn/ZUVRope.h"

#include <cstdio>

#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "platform/host/GameWarnings.h"

namespace Vorn {

namespace {
// Simulates a hanging chain of points and lays one model instance along each segment. Update moves
// the points by one Verlet step, settles the distances in repeated constraint passes, then writes
// the link matrices from the result. A rope of n points uses n - 1 link slots, and Initialize,
// SetLength and AddPoint keep slots, count and end pointer in step. Setters change a position but
// not its previous one, so the move also counts as velocity in the next step.
inline float Dot(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
bool CountAllowed(int n, const char* where) {
    if (n >= 1 && n <= IZUVRope::kMaxPoints) return true;
    platform::ReportToUser(platform::LineKind::RefusedData, "ZUVRope::%s: %d points refused (1 to %d)\n", where, n, IZUVRope::kMaxPoints);
    return false;
}
} // namespace

ZUVRope::~ZUVRope() {
    DeleteLinks(0, count > 0 ? count - 1 : 0);
}

// Gives null without an engine or a link name, so a slot may stay empty and users of links have to
// test it.
IRenderable* ZUVRope::CreateLink() {
    if (!::theVorn || linkName.empty()) return nullptr;
    return ::theVorn->CreateInstance(RsrcManager::ResourceHandle(linkName.c_str(), linkPool), MathLib::Matrix::_identity,
                                   nullptr);
}

void ZUVRope::DeleteLinks(int from, int to) {
    for (int i = from; i < to; ++i) {
        delete links[i];
        links[i] = nullptr;
    }
}

const MathLib::BBox3& ZUVRope::GetBounds() const {
    if (count <= 0) return bounds;
    MathLib::BBox3 box(points[0].position, points[0].position);
    for (int i = 1; i < count; ++i) box.Add(points[i].position);
    pointBounds = box;
    return pointBounds;
}

void ZUVRope::Initialize(RsrcManager::ResourceHandle& link, const MathLib::Vec3f& origin, float length, int n) {
    // Checked before anything changes, so a refused count leaves the existing rope whole.
    if (!CountAllowed(n, "Initialize")) return;
    // A second Initialize replaces the first rope's links.
    DeleteLinks(0, count > 0 ? count - 1 : 0);
    // Copied because SetLength and AddPoint create further links long after the caller's handle
    // may be gone.
    linkName = link.name ? link.name : "";
    linkPool = link.pool;
    segment = length;
    count = n;
    start = &points[0].position;
    end = &points[n - 1].position;
    for (int i = 0; i < n - 1; ++i) links[i] = CreateLink();
    for (int i = 0; i < n; ++i) {
        RopePoint& p = points[i];
        // The length is per segment, not for the whole rope: with 0.5, point 3 starts 1.5 below
        // the origin.
        p.position = origin - MathLib::Vec3f{0.0f, length * static_cast<float>(i), 0.0f};
        p.previous = p.position;
        p.weight = 1.0f;
    }
    // The first point is heavy, not pinned: against a neighbour of weight 1 it takes 0.1 / 1.1,
    // about 9%, of each correction.
    points[0].weight = 0.1f;
}

void ZUVRope::Verlet() {
    for (int i = 0; i < count; ++i) {
        RopePoint& p = points[i];
        // Velocity is the last step's movement, so previous must be read before it is overwritten.
        // Damping and the 0.01 drop apply per call, with no time step.
        const MathLib::Vec3f v = p.position - p.previous;
        p.previous = p.position;
        p.position = p.position + v * 0.995f;
        p.position.y -= 0.01f;
    }
}

void ZUVRope::SatisfyConstraints() {
    for (int i = 0; i + 1 < count; ++i) {
        SatisfyDistance(points[i], points[i + 1], segment);
    }
}

void ZUVRope::Update() {
    Verlet();
    // Correcting one segment disturbs its neighbour, so the passes are repeated to bring all
    // lengths near rest.
    for (int pass = 0; pass < 8; ++pass) SatisfyConstraints();
    const float s = MathLib::TableSin(MathLib::gPI * 0.5f), c = MathLib::TableCos(MathLib::gPI * 0.5f);
    const MathLib::Matrix quarter({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
    for (int i = 0; i + 1 < count; ++i) {
        if (!links[i]) continue;
        const MathLib::Vec3f along = points[i + 1].position - points[i].position;
        // A zero direction keeps the link where it was.
        if (Dot(along, along) == 0.0f) continue;
        const MathLib::Vec3f dir = MathLib::Normalised(along);
        MathLib::Quat q;
        q.SetRotVec2Vec(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{dir.x, dir.y, dir.z, 0});
        MathLib::Matrix m = MathLib::Matrix::_identity;
        m.Set3X3FromQuaternion(q);
        m.row[3] = MathLib::Vec4f{points[i].position.x, points[i].position.y, points[i].position.z, 1.0f};
        // Odd links get a quarter turn about their own x axis, as in a chain. The turn stands on
        // the left so that it acts before the link is aimed and moved.
        if (i % 2 == 1) m = quarter * m;
        links[i]->SetMatrix(m);
    }
}

void ZUVRope::SetStart(const MathLib::Vec3f& p) {
    if (count > 0) *start = p;
}

void ZUVRope::SetEnd(const MathLib::Vec3f& p) {
    if (count > 0) *end = p;
}

void ZUVRope::SetPoint(int i, const MathLib::Vec3f& p) {
    if (Valid(i)) points[i].position = p;
}

void ZUVRope::SetLength(int m) {
    if (!CountAllowed(m, "SetLength")) return;
    if (m > count) {
        // Growing from 3 points to 5 fills slots 2 and 3; shrinking back deletes the same two.
        for (int i = count > 0 ? count - 1 : 0; i < m - 1; ++i) links[i] = CreateLink();
        const RopePoint last = count > 0 ? points[count - 1] : RopePoint();
        for (int i = count; i < m; ++i) points[i] = last;
    } else if (m < count) {
        DeleteLinks(m - 1, count - 1);
    }
    count = m;
    end = &points[m - 1].position;
}

void ZUVRope::AddPoint(const MathLib::Vec3f& p) {
    if (!CountAllowed(count + 1, "AddPoint")) return;
    count += 1;
    if (count >= 2) links[count - 2] = CreateLink();
    RopePoint& point = points[count - 1];
    point.position = p;
    point.previous = p;
    point.weight = 1.0f;
    end = &point.position;
}

int ZUVRope::GetNearestPoint(const MathLib::Vec3f& p, float radius) {
    int best = -1;
    // Squared distances avoid a root. The strict comparison leaves out a point exactly at the
    // radius and lets the lower index win a tie; -1 means none was near enough.
    float bestDistance = radius * radius;
    for (int i = 0; i < count; ++i) {
        const MathLib::Vec3f d = points[i].position - p;
        const float distance = Dot(d, d);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace Vorn
