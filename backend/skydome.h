// A sky dome record from a package, made live by the package loader; its
// drawing comes with the sky-dome unit.
#pragma once

#include <cstdint>

class skydome {
public:
    explicit skydome(std::uint32_t record) : mRecord(record) {}
    virtual ~skydome() = default;
    std::uint32_t Record() const { return mRecord; }

private:
    std::uint32_t mRecord;
};
