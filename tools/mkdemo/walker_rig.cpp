// The demo walker rig in level 1-01's extras archive: its skeleton template
// "Walker.skt" and the turn "Turn.kfa", the NPC bodies' skeleton template
// "Humanoid.skt", in both layouts, with the level's cutscene stream "Intro01".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"

namespace {

constexpr const char* kExtras = "1-01.ent.extras.lst.wad";

const bool registered = [] {
    tools::RegisterDemoContributor(30, "walker rig", [](tools::DemoBuilder& b) {
        tools::Bytes wad;
        std::string error;
        if (!tools::PackWad({{"Walker.skt", tools::WriteSkeleton(tools::WalkerRig::Skeleton())},
                             {"Turn.kfa", tools::WriteAnimation(tools::WalkerRig::Turn())},
                             {tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::HumanoidRig::Skeleton())},
                             {"Intro01", tools::IntroStream::Write()}},
                            wad, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        b.AddHostFile(std::string("Brondels/ps2/") + kExtras, wad);
        b.AddDiscFile(kExtras, std::move(wad));
    });
    return true;
}();

} // namespace
