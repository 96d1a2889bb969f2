// The hook through which the renderer asks the game for ray tests.
#pragma once

#include "Components/MathLib/MathLib"

namespace Vorn {

class ICollisionManager {
public:
    virtual ~ICollisionManager() {}
    // True when the segment from -> to hits something.
    virtual bool RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to) = 0;
};

} // namespace Vorn
