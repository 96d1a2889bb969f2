// The front end's archives in both layouts: "FrontEnd.LST.wad" with its
// package (pictures, logo, music), the loading, weapons and multiplayer
// stages with their pictures, and the other stages' lists, empty.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/FrontEndAfterWriter.h"
#include "tools/lib/FrontEndPeripheryWriter.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/WadWriter.h"

namespace {

void AddFrontEndFile(tools::DemoBuilder& b, const std::string& name, const tools::Bytes& bytes) {
    b.AddHostFile("Brondels/ps2/" + name, bytes);
    b.AddDiscFile(name, bytes);
}

tools::Bytes PackFrontEnd(const std::vector<tools::WadEntry>& entries, const char* what) {
    tools::Bytes wad;
    std::string error;
    if (!tools::PackWad(entries, wad, error)) {
        std::fprintf(stderr, "mkdemo: %s: %s\n", what, error.c_str());
        std::exit(1);
    }
    return wad;
}

const bool registered = [] {
    tools::RegisterDemoContributor(52, "front end", [](tools::DemoBuilder& b) {
        AddFrontEndFile(b, "FrontEnd.LST.wad", PackFrontEnd(tools::FrontEndArchiveEntries(), "FrontEnd.LST"));
        AddFrontEndFile(b, "FrontEnd.LST.qib", tools::WriteFrontEndPackage());
        // The loading screen's hint pictures; the upgrade screen's icons.
        AddFrontEndFile(b, "FrontEndLoad.LST.wad", PackFrontEnd(tools::FrontEndLoadArchiveEntries(), "FrontEndLoad.LST"));
        AddFrontEndFile(b, "FrontEndLoad.LST.qib", tools::WriteFrontEndLoadPackage());
        AddFrontEndFile(b, "FrontEndWeapons.LST.wad", PackFrontEnd(tools::UpgradeArchiveEntries(), "FrontEndWeapons.LST"));
        {
            tools::QibWriter weapons;
            tools::AddUpgradePictures(weapons);
            AddFrontEndFile(b, "FrontEndWeapons.LST.qib", weapons.Finish());
        }
        // The multiplayer set: the map screen's pictures.
        AddFrontEndFile(b, "FrontEndDM.LST.wad", PackFrontEnd(tools::FrontEndDMArchiveEntries(), "FrontEndDM.LST"));
        AddFrontEndFile(b, "FrontEndDM.LST.qib", tools::WriteFrontEndDMPackage());
        for (const char* list : {"FrontEndDebrief_SP_SETA.LST",
                                 "FrontEndDebrief_SP_SETB.LST", "FrontEndDebrief_SP_SETC.LST",
                                 "FrontEndDebrief_SP_SETD.LST", "FrontEndDebrief_COOP_A.LST", "FrontEndDebrief_COOP_B.LST"})
            AddFrontEndFile(b, std::string(list) + ".wad", PackFrontEnd({}, list));
    });
    return true;
}();

} // namespace
