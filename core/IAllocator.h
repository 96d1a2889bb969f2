// The allocator interfaces shared by the heaps, the page pool and the entity
// memory facade.
#pragma once

namespace Interfaces {

class IAllocator {
public:
    virtual ~IAllocator() {}
    virtual void* Allocate(unsigned int bytes) = 0;
    virtual void Free(void* p) = 0;
};

} // namespace Interfaces

namespace TavrenMemMgt {

class AlignedMemAllocator {
public:
    virtual ~AlignedMemAllocator() {}
    virtual void* Alloc(unsigned int bytes, unsigned int alignment) = 0;
    virtual void Free(void* p) = 0;
};

} // namespace TavrenMemMgt
