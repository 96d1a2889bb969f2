// The I/O-processor files of both layouts and the disc's single archive.
//
// Placeholder module files and the replacement I/O-processor image go to the
// root of the disc and to usr/local/sce/iop/modules/ of the development
// folder (loading a module checks that its file exists, then starts its host
// implementation). Running last, this contributor then moves every data file
// of the disc into "GAME.WAD" with its directory "GAME.DIR"; only the two
// programs, the modules, the image and the movies stay loose on the disc.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/IOPModules.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DiscWriter.h"

namespace {

bool StaysLoose(const std::string& path) {
    if (path.find('/') != std::string::npos) return false;
    if (::strcasecmp(path.c_str(), "REELBOOT") == 0) return true;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const char* ext = path.c_str() + dot;
    return ::strcasecmp(ext, ".ELF") == 0 || ::strcasecmp(ext, ".IRX") == 0 || ::strcasecmp(ext, ".IMG") == 0 ||
           ::strcasecmp(ext, ".PSS") == 0;
}

const bool registered = [] {
    tools::RegisterDemoContributor(10, "I/O-processor modules", [](tools::DemoBuilder& b) {
        const std::string hostDir = "usr/local/sce/iop/modules/";
        for (const char* module : IOPModules::kModules) {
            tools::Bytes placeholder = tools::BytesOf(std::string("host module placeholder: ") + module + "\n");
            b.AddDiscFile(module, placeholder);
            b.AddHostFile(hostDir + module, placeholder);
        }
        tools::Bytes image = tools::BytesOf("I/O-processor replacement image placeholder\n");
        b.AddDiscFile("IOPRP243.IMG", image);
        b.AddHostFile(hostDir + "IOPRP243.IMG", image);
    });
    tools::RegisterDemoContributor(1000000, "disc archive", [](tools::DemoBuilder& b) {
        std::map<std::string, tools::Bytes> packed;
        for (const auto& [path, data] : b.DiscFiles())
            if (!StaysLoose(path) && path != "GAME.DIR" && path != "GAME.WAD") packed[path] = data;
        for (const auto& [path, data] : packed) b.RemoveDiscFile(path);
        tools::Bytes dir, wad;
        std::string error;
        if (!tools::BuildDiscArchive(packed, dir, wad, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        b.AddDiscFile("GAME.DIR", std::move(dir));
        b.AddDiscFile("GAME.WAD", std::move(wad));
    });
    return true;
}();

} // namespace
