// Entity support files (".ENTSupp"): any bytes load or are refused.
#include <cstdint>
#include <string>
#include <vector>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "core/DbgPrint.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntSuppWriter.h"

// Loads the input as a support file and, only if that succeeds, asks for target points by number
// and by name and for foot points.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    InternalEntityModelInfo info;
    if (info.Load(data, size, "fuzz.ENTSupp")) {
        MathLib::Vec3f p;
        // Runs from -1 to 2, so the two-block seed is asked for blocks on both sides of its range.
        for (int sub = -1; sub < 3; ++sub) {
            info.GetTargetPoint(sub, 0, p);
            info.GetTargetPoint(sub, "head", p);
            // Asks for the last foot point; a count of 0 makes the index -1.
            info.GetFootPoint(sub, info.GetNumFootPoints(sub) - 1, p);
        }
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::EntSuppBlock a, b;
    a.targets = {{{1, 2, 3}, "Head"}, {{4, 5, 6}, "chest"}};
    a.feet = {{-10, 0, 0}, {10, 0, 0}};
    a.cameras = {{1, 2, 3, 4, 5, 6, 7, 8}};
    b.feet = {{0, 0, 5}};
    seeds.push_back(tools::WriteEntSupp({a, b}));
    seeds.push_back(tools::WriteEntSupp({}));
}
