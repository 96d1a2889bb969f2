// The front end's archives in both layouts: "FrontEnd.LST.wad" with its
// package (pictures, logo, music), the loading, weapons and multiplayer
// stages with their pictures, and the other stages' lists, empty.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/FrontEndAfterWriter.h"
#include "tools/lib/FrontEndPeripheryWriter.h"
#include "tools/lib/FrontEndBriefingWriter.h"
#include "tools/lib/FrontEndFigureWriter.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/QibWriter.h"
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

// A stage's archive entries: the front end's pictures' entries, then the
// stage's own (a name already there is not repeated).
std::vector<tools::WadEntry> StageEntries(std::vector<tools::WadEntry> own) {
    std::vector<tools::WadEntry> entries = tools::FrontEndArchiveEntries();
    for (tools::WadEntry& e : own) {
        bool known = false;
        for (const tools::WadEntry& have : entries) known = known || have.name == e.name;
        if (!known) entries.push_back(std::move(e));
    }
    return entries;
}

// A stage's package: the front end's pictures, then the stage's own.
template <typename Own> tools::Bytes StagePackage(Own own) {
    tools::QibWriter w;
    tools::AddFrontEndPictures(w);
    own(w);
    return w.Finish();
}

const bool registered = [] {
    tools::RegisterDemoContributor(52, "front end", [](tools::DemoBuilder& b) {
        AddFrontEndFile(b, "FrontEnd.LST.wad", PackFrontEnd(tools::FrontEndArchiveEntries(), "FrontEnd.LST"));
        AddFrontEndFile(b, "FrontEnd.LST.qib", tools::WriteFrontEndPackage());
        // Every other stage replaces "FrontEnd.LST" while it is open, so each
        // holds the front end's pictures as well as its own: the loading
        // screen's hint pictures, the upgrade screen's icons.
        AddFrontEndFile(b, "FrontEndLoad.LST.wad",
                        PackFrontEnd(StageEntries(tools::FrontEndLoadArchiveEntries()), "FrontEndLoad.LST"));
        AddFrontEndFile(b, "FrontEndLoad.LST.qib", tools::WriteFrontEndLoadPackage());
        AddFrontEndFile(b, "FrontEndWeapons.LST.wad",
                        PackFrontEnd(StageEntries(tools::UpgradeArchiveEntries()), "FrontEndWeapons.LST"));
        AddFrontEndFile(b, "FrontEndWeapons.LST.qib", StagePackage([](tools::QibWriter& w) {
                            tools::AddUpgradePictures(w);
                            tools::AddEquipmentModels(w);
                            // The split loadout's characters.
                            tools::AddCoopCharacterModels(w);
                        }));
        // The multiplayer set: the map screen's pictures.
        AddFrontEndFile(b, "FrontEndDM.LST.wad", PackFrontEnd(StageEntries(tools::FrontEndDMArchiveEntries()), "FrontEndDM.LST"));
        AddFrontEndFile(b, "FrontEndDM.LST.qib", StagePackage([](tools::QibWriter& w) { tools::AddFrontEndDMPictures(w); }));
        // The debrief sets: each holds the briefings of its missions' stages.
        struct Set {
            const char* list;
            int first, last;
        };
        for (const Set& set : {Set{"FrontEndDebrief_SP_SETA.LST", 6, 12}, Set{"FrontEndDebrief_SP_SETB.LST", 13, 18},
                               Set{"FrontEndDebrief_SP_SETC.LST", 19, 25}, Set{"FrontEndDebrief_SP_SETD.LST", 26, 31},
                               Set{"FrontEndDebrief_COOP_A.LST", 32, 32}, Set{"FrontEndDebrief_COOP_B.LST", 33, 33}}) {
            AddFrontEndFile(b, std::string(set.list) + ".wad", PackFrontEnd(StageEntries(tools::BriefingArchiveEntries()), set.list));
            AddFrontEndFile(b, std::string(set.list) + ".qib", StagePackage([&set](tools::QibWriter& w) {
                                tools::AddBriefingData(w, set.first, set.last);
                            }));
        }
    });
    return true;
}();

} // namespace
