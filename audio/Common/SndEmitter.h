// The 3D context of an emitter or a 3D mixer group: where the sound is, how
// it is heard, and the left/right levels it gives.
#pragma once

#include "Components/MathLib/vector.h"
#include "audio/Common/SndPool.h"
#include "audio/KAV.h"

namespace KAV {

class CSndCustom3DContext {
public:
    CSndCustom3DContext() { InitializeListHead(&m_link); }
    ~CSndCustom3DContext() { RemoveEntryList(&m_link); }
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndCustom3DContext> _pool;

    // The left and right levels in millibels. The positional model comes
    // with the emitters; until then every context is heard flat.
    void GetPan2D(int* left, int* right) const {
        if (left) *left = 0;
        if (right) *right = 0;
    }

    _LIST_ENTRY m_link;
    std::uint32_t m_mode = 0;     // the 3D mode of the control table's row
    std::int32_t m_headMode = 0;  // 0 world, 1 listener-relative, 2 no attenuation
    float m_minDistance = 0.0f;
    float m_maxDistance = 0.0f;
    MathLib::Vec2f m_range{0.0f, 0.0f};
    MathLib::Vec3f m_position{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f m_velocity{0.0f, 0.0f, 0.0f};
    int m_pan[2] = {0, 0};
    int m_volume = 0;
    int m_pitch = 0;
};

} // namespace KAV
