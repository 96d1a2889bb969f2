// The first level's geometry package, in both layouts.
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

const bool registered = [] {
    tools::RegisterDemoContributor(55, "packages", [](tools::DemoBuilder& b) {
        tools::Bytes geo = tools::WriteGeoPackage(1);
        b.AddDiscFile("1-01.geo.qib", geo);
        b.AddHostFile("Brondels/ps2/1-01.geo.qib", geo);
    });
    return true;
}();

} // namespace
