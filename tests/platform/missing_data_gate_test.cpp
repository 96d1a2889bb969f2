// A level whose archives or packages lack data, or hold a file cut short,
// fails its gated run: a host folder links the demo's files but for one or
// more changed ones, and a development boot of a few dozen frames (the level's
// first frames: its data is read while it loads) with the expected warning
// list armed must end with exit code 6, naming the line that told of each
// change.
// - Missing: level 1-06's archives repacked without one entry of each kind
//   the level's boot reads (its map, the level's collision, the portal
//   file, the level's texts, a skeleton template, a model's collision file),
//   without its map package, its extras package (the level's models and
//   sounds) or the package of the sounds every level shares, and the extras
//   package without one sound (qibtool's repack without an entry).
// - Cut short: a file of each kind read at a level's load, cut inside its
//   records: the map, the portal file and the texts (one boot: each reader
//   names its own file and reads it whatever the others hold), the
//   collision, the extras package inside its sound bank (the sound block),
//   and an effect file (level 1-01's).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Vorn/FileManager.h"
#include "core/Main.h"
#include "core/WadArchive.h"
#include "platform/host/Settings.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/FreshCards.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/WadWriter.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPs2 = "Brondels/ps2";

// The archive's entries as the game reads them; false when it does not open
// or an entry does not read whole.
bool ReadArchive(const fs::path& path, std::vector<tools::WadEntry>& entries) {
    tools::PlainWadReader reader;
    std::unique_ptr<Vorn::WadInternal> wad(
        static_cast<Vorn::WadInternal*>(Vorn::IWadInternal::Create(path.c_str(), &reader)));
    if (!wad || !wad->CatalogOk()) return false;
    for (int i = 0; i < wad->GetNumDependantResources(); ++i) {
        std::unique_ptr<Vorn::IDependantResource> r(wad->GetDependantResource(i));
        std::unique_ptr<Vorn::IFile> f(wad->OpenFile(r->GetFilename()));
        if (!f) return false;
        tools::WadEntry e{r->GetFilename(), tools::Bytes(f->GetSize()), r->ShouldBeCached()};
        if (!e.data.empty() && !f->Read(e.data.data(), static_cast<int>(e.data.size()))) return false;
        entries.push_back(std::move(e));
    }
    return true;
}

// One file of the host folder changed (under Brondels/ps2).
struct Change {
    enum How {
        LeftOut,        // the file is not there
        Without,        // an archive repacked without the entry
        CutEntry,       // an archive repacked with the entry cut to `bytes`
        PackageWithout, // a package repacked without the entry (qibtool's "without")
        CutHalf,        // the file cut to half its bytes
    } how;
    const char* file;
    const char* entry = "";
    std::size_t bytes = 0;
};

// Writes each changed file (from the demo's own) into the host folder `to`;
// false with the reason when a change cannot be made.
bool Make(const std::vector<Change>& changes, const fs::path& from, const fs::path& to, std::string& why) {
    auto fail = [&](const std::string& reason) {
        why = reason;
        return false;
    };
    for (const Change& c : changes) {
        const fs::path source = from / kPs2 / c.file, target = to / kPs2 / c.file;
        fs::remove(target);
        if (c.how == Change::LeftOut) continue;
        tools::Bytes bytes, out;
        if (c.how == Change::CutHalf || c.how == Change::PackageWithout) {
            if (!tools::ReadFileBytes(source.string(), bytes)) return fail("cannot read " + source.string());
            if (c.how == Change::CutHalf)
                out.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
            else if (!tools::QibWithoutEntry(bytes, c.entry, out, why))
                return false;
        } else {
            std::vector<tools::WadEntry> entries, kept;
            if (!ReadArchive(source, entries)) return fail("cannot read the archive " + source.string());
            bool found = false;
            for (tools::WadEntry& e : entries) {
                if (e.name != c.entry) {
                    kept.push_back(std::move(e));
                    continue;
                }
                found = true;
                if (c.how == Change::Without) continue;
                if (e.data.size() <= c.bytes) return fail(std::string(c.entry) + " is not longer than the cut");
                e.data.resize(c.bytes);
                kept.push_back(std::move(e));
            }
            if (!found) return fail(std::string(c.file) + " holds no " + c.entry);
            if (!tools::PackWad(kept, out, why)) return false;
        }
        if (!tools::WriteFileBytes(target.string(), out)) return fail("cannot write " + target.string());
    }
    return true;
}

// A host folder like the demo's, its files linked.
void MirrorHost(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
        const fs::path rel = fs::relative(e.path(), from);
        if (e.is_directory()) fs::create_directories(to / rel);
        else fs::create_symlink(fs::absolute(e.path()), to / rel);
    }
}

// Links the changed files of the host folder `to` back to the demo's own.
void Restore(const std::vector<Change>& changes, const fs::path& from, const fs::path& to) {
    for (const Change& c : changes) {
        fs::remove(to / kPs2 / c.file);
        fs::create_symlink(fs::absolute(from / kPs2 / c.file), to / kPs2 / c.file);
    }
}

// Boots the level from the host folder for a few frames with the expected
// list armed, in a child; its exit code and standard error.
int BootGated(const std::string& host, const std::string& level, const std::string& errFile) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0) _exit(100);
        ::dup2(null, 1);
        ::dup2(err, 2);
        platform::Settings& settings = platform::GetSettings();
        UseFreshCards();
        settings.hostDir = host;
        // The level's data is read while it loads: its first frame is the
        // 39th of a development boot.
        settings.frameLimit = 40;
        settings.pace = false;
        settings.trace.clear();
        settings.warningsFile = std::string(BRONDELS_SOURCE_DIR) + "/tests/expected_warnings.txt";
        settings.warningsMetFile.clear(); // these runs meet nothing the suite's runs must
        std::string name = level;
        char prog[] = "host0:brondels.elf", map[] = "-map";
        char* argv[] = {prog, map, name.data(), nullptr};
        BrondelsMain(3, argv); // ends the process itself at the frame limit
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MissingDataGate, ALevelMissingDataOrHoldingAFileCutShortFailsItsGatedRun) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const fs::path demoHost = testdisc::DemoHostDir();
    // The extras package cut inside its sound block: the line names both
    // sizes, which follow the demo's data.
    const char* extrasPackage = "1-06.ent.extras.lst.qib";
    const std::uintmax_t extrasBytes = fs::file_size(demoHost / kPs2 / extrasPackage);
    const std::string cutBank = "Package Brondels/ps2/1-06.ent.extras.lst.qib: the sound block ends at " +
                                std::to_string(extrasBytes) + ", past the file's " +
                                std::to_string(extrasBytes / 2) + " bytes; not loaded";
    using C = Change;
    const struct {
        const char* what;
        const char* level;
        std::vector<Change> changes;
        std::vector<std::string> lines; // the unexpected lines the run names; none: it passes
        // Whether each line comes once: a file every body or every frame
        // misses comes again, and is said once but counted each time.
        bool once = true;
    } cases[] = {
        {"the level as it is", "1-06", {}, {}},
        {"without its map", "1-06", {{C::Without, "1-06.ent.wad", "1-06.ent"}},
         {"World: map file 1-06.ent is missing: the level runs without map data"}},
        {"without its collision", "1-06", {{C::Without, "1-06.geo.wad", "1-06.geocol"}},
         {"World: collision file 1-06.geocol is missing: the level has no collision"}},
        {"without its portal file", "1-06", {{C::Without, "1-06.geo.wad", "1-06.ptl"}},
         {"Vorn: portal file 1-06.ptl is missing: the map is drawn without visibility culling"}},
        {"without its texts", "1-06", {{C::Without, "1-06Language.lst.wad", "ENGLISH\\01-06.txt"}},
         {"text: \"ENGLISH\\01-06.txt\" is missing from its archive"}},
        {"without a skeleton template", "1-06", {{C::Without, "1-06.ent.extras.lst.wad", "Lift.skt"}},
         {"ZULD: Lift.skt: the skeleton template does not open; empty template"}},
        {"without a door's collision file", "1-06",
         {{C::Without, "1-06.ent.extras.lst.wad", "SceneItems\\Doors\\Refinery-big-door.mdlcol"}},
         {"collision: SceneItems\\Doors\\Refinery-big-door.amf has no collision file "
          "SceneItems\\Doors\\Refinery-big-door.mdlcol"}},
        {"without the bodies' collision file", "1-06", {{C::Without, "1-06.ent.extras.lst.wad", "Humanoid.mdlcol"}},
         {"collision: Humanoid.amf has no collision file Humanoid.mdlcol"},
         false},
        {"without its map package", "1-06", {{C::LeftOut, "1-06.geo.qib"}},
         {"Vorn: map 1-06.geo: the package 1-06.geo.qib holds no map; the map is not drawn"},
         false},
        {"without its extras package", "1-06", {{C::LeftOut, extrasPackage}},
         {"World: package 1-06.ent.extras.lst.qib did not load: the level runs without its models and sounds",
          "audio: level 1-06: no package holds the sound sfx\\strat-specific\\lift\\lift-doorsopen.wav"}},
        {"without the global sounds' package", "1-06", {{C::LeftOut, "SoundGlobals.lst.qib"}},
         {"audio: package SoundGlobals.lst.qib did not load: the game runs without the sounds every level shares",
          "audio: level 1-06: no package holds the sound sfx\\front-end\\select.wav"}},
        {"its extras package without one sound", "1-06",
         {{C::PackageWithout, extrasPackage, "Sfx\\Strat-specific\\Lift\\lift-doorsopen.wav"}},
         {"audio: level 1-06: no package holds the sound sfx\\strat-specific\\lift\\lift-doorsopen.wav"}},
        {"its map, portal file and texts cut short", "1-06",
         {{C::CutEntry, "1-06.ent.wad", "1-06.ent", 40},
          {C::CutEntry, "1-06Language.lst.wad", "ENGLISH\\01-06.txt", 30},
          {C::CutEntry, "1-06.geo.wad", "1-06.ptl", 40}},
         {"World: map refused: 1-06.ent: layers at offset 12: count 2 does not fit the 24 bytes left; the level "
          "runs without map data",
          "Vorn: portal file 1-06.ptl is refused (2 cells do not fit in the file): the map is drawn without "
          "visibility culling",
          "text: \"ENGLISH\\01-06.txt\" counts 19 strings, more than it holds"}},
        {"its collision cut short", "1-06", {{C::CutEntry, "1-06.geo.wad", "1-06.geocol", 40}},
         {"collision file \"1-06.geocol\": truncated at byte 40",
          "World: collision file 1-06.geocol is refused: the level has no collision"}},
        {"its extras package cut inside its sound bank", "1-06", {{C::CutHalf, extrasPackage}}, {cutBank}},
        {"an effect file cut short", "1-01",
         {{C::CutEntry, "1-01.ent.wad", "enemy_armour_hit_sparks.particlesystem", 40}},
         {"effect file enemy_armour_hit_sparks.particlesystem: no value at the end; the effect is not available"}},
    };
    // One host folder for every boot: each case changes its files and links
    // them back after its boot.
    const fs::path dir = fs::path(BRONDELS_TEST_TMP) / "missing_data", host = dir / "host";
    fs::remove_all(dir);
    MirrorHost(demoHost, host);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + c.what);
        std::string why;
        ASSERT_TRUE(Make(c.changes, demoHost, host, why)) << why;
        const std::string errFile = (dir / ("stderr" + std::to_string(n++) + ".txt")).string();
        const int code = BootGated(host.string(), c.level, errFile);
        Restore(c.changes, demoHost, host);
        const std::string err = ReadText(errFile);
        EXPECT_EQ(code, c.lines.empty() ? 0 : 6) << err;
        for (const std::string& line : c.lines)
            EXPECT_NE(err.find("unexpected game warning: " + line + "\n"), std::string::npos) << line << "\n" << err;
        // Each line is heard once: the run's count is the lines it said (a
        // sound asked for again and again, by every body that has it, is
        // one line).
        int said = 0;
        for (std::size_t at = err.find("unexpected game warning: "); at != std::string::npos;
             at = err.find("unexpected game warning: ", at + 1))
            ++said;
        const std::size_t total = err.rfind(" unexpected game warning line");
        if (said && c.once)
            EXPECT_NE(err.find("\n" + std::to_string(said) + " unexpected game warning line"), std::string::npos)
                << err;
        else if (said) {
            ASSERT_NE(total, std::string::npos) << err;
            const std::size_t start = err.rfind('\n', total) + 1;
            EXPECT_GE(std::stoll(err.substr(start, total - start)), said) << err;
        }
    }
    if (!HasFailure()) fs::remove_all(dir);
}

} // namespace
