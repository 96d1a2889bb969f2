// The demo levels' map files: "1-01" (two rooms, lights and triggers) and
// "1-02" (a version-5 map with records of every version).
#pragma once

#include "tools/lib/EntWriter.h"

namespace tools {

EntMap DemoLevel101();
EntMap DemoLevel102();

} // namespace tools
