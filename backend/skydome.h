// The level's background model: a base object that follows the eye and is
// drawn at a constant depth near the far end of the depth range.
#pragma once

#include <cstdint>

#include "backend/baseobj.h"

class skydome : public baseobj {
public:
    // A dome under a parent (or none) drawing a model (or none). Every mesh
    // of the model is drawn immediately: none is left for the deferred pass.
    skydome(baseobjrootnode* parent, model* m);
    // A dome stored in a package: the record's model pointer (offset 324)
    // and visibility byte (320) are read; a model outside memory leaves the
    // dome without one.
    explicit skydome(std::uint32_t record);
    ~skydome() override = default;

    // Places the dome at the eye, model z up turned into world y up, and
    // flattens its depth to the camera's near value; then draws as a base
    // object.
    void Draw(TRenderer* renderer, MathLib::Matrix const& parent) override;

    std::uint32_t Record() const { return mRecord; }

private:
    void TakeModel(model* m);
    std::uint32_t mRecord = 0;
};
