// An animation record stored in a package, made live by the package loader.
// The record's layout and playback belong to the animation library; here it
// keeps the record's bus address.
#pragma once

#include <cstdint>

namespace ZULD {

class SingleAnimation {
public:
    explicit SingleAnimation(std::uint32_t record) : mRecord(record) {}
    virtual ~SingleAnimation() = default;
    std::uint32_t Record() const { return mRecord; }

private:
    std::uint32_t mRecord;
};

} // namespace ZULD
