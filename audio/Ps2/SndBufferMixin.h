// A mixer group: buffers routed into it are ticked by it; a 3D group turns
// its 3D context into a left/right mix for all of them.
#pragma once

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndPool.h"
#include "audio/KAV.h"
#include "audio/Ps2/SndBufferPS2.h"

namespace KAV {

class CSndBufferMixin : public CSndBuffer {
public:
    explicit CSndBufferMixin(CSndDriver* driver) : CSndBuffer(driver) { InitializeListHead(&m_children); }
    ~CSndBufferMixin() override;
    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndBufferMixin, CSndBuffer> _pool;

    unsigned Release() override;
    int Initialise(void* desc, ISndProcessor* signal) override;
    void Tick(int elapsed) override;
    void Play(unsigned flags) override;
    void Stop(unsigned flags) override;
    void Set3DParameters(const _SOUNDBANK_SOUND_3D_PARAMETERS* params) override;
    void SetRange(const MathLib::Vec2f& range) override;
    void SetPosition(const MathLib::Vec3f& position) override;
    void SetVelocity(const MathLib::Vec3f& velocity) override;
    void SetHeadMode(int mode) override;
    const char* GetClassName() const override { return "CSndBufferMixin"; }

    _LIST_ENTRY m_children;
    CSndCustom3DContext* m_context = nullptr;
};

} // namespace KAV
