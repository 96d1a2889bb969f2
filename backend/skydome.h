// A sky dome record from a package, made live by the package loader; its
// drawing comes with the sky-dome unit.
#pragma once

#include <cstdint>

namespace MathLib {
struct Matrix;
}

class skydome {
public:
    explicit skydome(std::uint32_t record) : mRecord(record) {}
    virtual ~skydome() = default;
    std::uint32_t Record() const { return mRecord; }
    // Draws the dome as the picture's background (the drawing comes with
    // the sky-dome unit).
    void Draw(MathLib::Matrix const&) {}

private:
    std::uint32_t mRecord;
};
