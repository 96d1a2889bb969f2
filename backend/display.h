// Display settings, the identity matrix and the hardware start-up functions.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "backend/line_p.h"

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

// Vertical blanks since InitVBlank.
extern volatile std::uint32_t VTimer;
int VFunc(int);
void InitVBlank();
void InitCoProcessors();
void InitCamera(TRenderer* renderer);
void DebugCoProcessors();
