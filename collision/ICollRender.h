// The collision debug drawer the manager may own.
#pragma once

namespace Collision {

class ICollRender {
public:
    virtual ~ICollRender() {}
};

} // namespace Collision
