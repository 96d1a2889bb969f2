// The camera's helper operations: the look-at basis, the field-of-view
// return, the shaken matrix and the map record's blocks.
#include <cmath>
#include <cstring>

#include "GameEntities/HEADERS/Camera.h"
#include "core/DbgPrint.h"
#include "platform/ee/kernel.h"
#include "world/PersistData.h"
#include "world/Shake.h"
#include "world/World.h"

namespace {

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters: 28 00
// 00 00 gives 40. The bytes are widened to unsigned first so that shifting the top one cannot
// overflow a signed int.
std::int32_t CameraBlockLE32(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

// Copies the bit pattern with memcpy, as a pointer cast would break the aliasing rules. The bytes
// 00 00 80 3F give 1.0.
float CameraBlockFloat(const unsigned char* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(CameraBlockLE32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

MathLib::Vec3f CameraBlockVector(const unsigned char* p) {
    return MathLib::Vec3f{CameraBlockFloat(p), CameraBlockFloat(p + 4), CameraBlockFloat(p + 8)};
}

// sin(0.01): a view closer than this to the vertical has no usable side axis.
constexpr float kCameraMinSine = 0.0099998333f;

} // namespace

MathLib::Matrix CameraLookAt(const MathLib::Vec3f& eye, const MathLib::Vec3f& target,
                             const MathLib::Matrix& fallback) {
    MathLib::Matrix m = fallback;
    const MathLib::Vec3f view = target - eye;
    const MathLib::Vec3f up{0.0f, 1.0f, 0.0f};
    const MathLib::Vec3f side = Cross(up, view);
    // The side vector's length is the view's length times the sine of its angle to the vertical,
    // so the test does not depend on distance. When eye and target coincide it compares 0 with 0
    // and fails, and the fallback's axes are kept.
    if (std::isfinite(side.Magnitude()) && side.Magnitude() > kCameraMinSine * view.Magnitude()) {
        const MathLib::Vec3f forward = Normalised(view);
        const MathLib::Vec3f right = Normalised(side);
        const MathLib::Vec3f realUp = Normalised(Cross(forward, right));
        m.row[0] = MathLib::Vec4f{right.x, right.y, right.z, 0.0f};
        m.row[1] = MathLib::Vec4f{realUp.x, realUp.y, realUp.z, 0.0f};
        m.row[2] = MathLib::Vec4f{forward.x, forward.y, forward.z, 0.0f};
    }
    // Set on both paths, so even with the fallback's axes the position is the eye's.
    m.row[3] = MathLib::Vec4f{eye.x, eye.y, eye.z, 1.0f};
    return m;
}

void Camera::LookAt(MathLib::Vec3f const& p) {
    // Moves a fixed share of the remaining way per call, whatever the frame time; 1 would jump
    // straight to p.
    LookPoint = LookPoint + (p - LookPoint) * LookSmoothing;
    // The position row stays; the camera never rolls.
    matrix = CameraLookAt(matrix.row[3].Xyz(), LookPoint, matrix);
}

void Camera::UpdateFOV() {
    // Also a share per call: from 40 towards 60 with a blend of 0.25 gives 45, then 48.75.
    if (fieldOfView != TargetFov) fieldOfView += (TargetFov - fieldOfView) * FovBlend;
}

// Rebuilds ShakenMatrix from the untouched matrix each time, so shake does not build up. The
// pointer leads to that member, and the next call overwrites what it shows.
const MathLib::Matrix* Camera::GetMatrix() const {
    IShakeManager* shakes = theWorld ? theWorld->GetShakeManager() : nullptr;
    const float a = shakes ? shakes->GetAmplitudeAtPoint(0, matrix.row[3].Xyz(), IShakeManager::SHAKE_FLAG_CAMERA)
                           : 0.0f;
    if (a > 0.0f) {
        IShakeManager::ApplyShakeToMatrix(a, matrix, ShakenMatrix);
    } else {
        ShakenMatrix = matrix;
    }
    return &ShakenMatrix;
}

// Reads two blocks in sequence, first the parameters and then the member ids, so the two
// GetInstanceData calls cannot be swapped. Both outputs are reset first, so a false return leaves
// defaults and an empty list.
bool ReadCameraMapBlocks(PersistData* record, CameraParameterBlock& block, std::vector<int>& members) {
    block = CameraParameterBlock{};
    members.clear();
    int size = 0;
    const unsigned char* p = record ? record->GetInstanceData(size) : nullptr;
    if (!p || size < CameraParameterBlock::kBytes) {
        DbgPrint("WARNING: Camera: map parameter block of %d bytes (40 expected): not taken\n", p ? size : 0);
        scePrintf("Camera: map parameter block of %d bytes (40 expected): not taken\n", p ? size : 0);
        return false;
    }
    block.FovBlend = CameraBlockFloat(p);
    block.FollowOffset = CameraBlockVector(p + 4);
    block.FollowSmoothing = CameraBlockFloat(p + 16);
    block.LookOffset = CameraBlockVector(p + 20);
    block.LookSmoothing = CameraBlockFloat(p + 32);
    block.MemberCount = CameraBlockLE32(p + 36);
    if (block.MemberCount <= 0) return true;
    int idBytes = 0;
    const unsigned char* ids = record->GetInstanceData(idBytes);
    const int present = ids ? idBytes / 4 : 0;
    // Takes the smaller count so the ids are not read past their end: 5 listed with 12 bytes
    // present gives 3. MemberCount itself stays 5, so loop over members instead.
    const int n = block.MemberCount < present ? block.MemberCount : present;
    if (n != block.MemberCount)
        DbgPrint("WARNING: Camera: map record lists %d members, its block holds %d\n", block.MemberCount, present);
    for (int i = 0; i < n; ++i) members.push_back(CameraBlockLE32(ids + 4 * i));
    return true;
}
