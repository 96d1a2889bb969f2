// The library's main unit: the shared identity transform pair and the
// shared random-number generator, both constant-initialised so that no
// static initialiser can see them unset.
#include "Components/MathLib/MathLib"

namespace MathLib {

namespace {
constexpr Matrix kIdentity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

constinit const XfmAndInv XfmAndInv::_identity{kIdentity, kIdentity};

constinit RandKnuth gRandKnuth(12345, 4000000.0f);

} // namespace MathLib
