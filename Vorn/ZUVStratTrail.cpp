// The trail effect's points.
#include "Vorn/ZUVStratTrail.h"

namespace Vorn {

void ZUVStratTrailCommon::SetInitialPos(const MathLib::Vec3f& p) {
    for (int i = 0; i < count; ++i) points[i] = p;
    PlatformSpecific_Update();
}

void ZUVStratTrailCommon::SetNewPos(const MathLib::Vec3f& p) {
    for (int i = count - 1; i >= 1; --i) points[i] = (points[i] + points[i - 1]) * 0.5f;
    if (count > 0) points[0] = p;
    PlatformSpecific_Update();
}

void ZUVStratTrailCommon::SetNumPoints(int m) {
    // Outside 0 to 8 the count would write past the points or name point -1.
    if (m < 0) m = 0;
    if (m > kMaxPoints) m = kMaxPoints;
    const MathLib::Vec3f head = count > 0 ? points[0] : MathLib::Vec3f{0, 0, 0};
    for (int i = count; i < m; ++i) points[i] = head;
    count = m;
}

} // namespace Vorn
