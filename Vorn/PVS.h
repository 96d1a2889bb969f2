// The map's cell-and-portal visibility as the engine reaches it.
#pragma once

#include "Components/MathLib/matrix.h"

namespace Vorn {

class IFile;
class ModelInstance;

class IPVSManager {
public:
    virtual ~IPVSManager() {}
    // Works out the visible cells for a view from its camera, view and
    // total matrices.
    virtual void Process(const MathLib::Matrix& camera, const MathLib::Matrix& view,
                         const MathLib::Matrix& total) = 0;
    virtual int GetNumCells() = 0;
    virtual bool IsCellVisible(int cell) = 0;
};

class IPVSManagerInternal : public IPVSManager {
public:
    // The visibility of a map from its portal file; null when none can be
    // made from it.
    static IPVSManagerInternal* Create(IFile* portalFile);
};

} // namespace Vorn
