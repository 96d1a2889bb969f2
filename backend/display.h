// Display settings, the identity matrix and the hardware start-up functions.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"

class DbgLineRender;
class TRenderer;

class display_data {
public:
    void Init(bool accumulation, bool frameMode, bool z32, int debugLineBytes);
    void DrawWait();
    void DrawEndRegion();

    bool mFrameMode = false;
    std::int32_t mZFormat = 58;
    DbgLineRender* mLineRender = nullptr;
    bool mAccumulation = false;
};

extern display_data Display;
extern MathLib::Matrix gIdentMatrix;

// Debug lines: one 64-byte record per line.
class DbgLineRender {
public:
    explicit DbgLineRender(int bytes);
    ~DbgLineRender();
    DbgLineRender(const DbgLineRender&) = delete;
    DbgLineRender& operator=(const DbgLineRender&) = delete;
    void RenderLines(TRenderer* renderer);
    int Capacity() const { return mCapacity; }
    int mCapacity = 0;
    int mCount = 0;
    std::uint8_t* mStore = nullptr;
};

// Vertical blanks since InitVBlank.
extern volatile std::uint32_t VTimer;
int VFunc(int);
void InitVBlank();
void InitCoProcessors();
void InitCamera(TRenderer* renderer);
void DebugCoProcessors();
