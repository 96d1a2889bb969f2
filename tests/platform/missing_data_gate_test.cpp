// A level whose archives lack one of their entries fails its gated run: the
// level 1-06's archives are repacked with our wadtool without one entry of
// each kind the level's boot reads (its map, the level's collision, the
// portal file, the level's texts, a skeleton template, a model's collision
// file) or without the level's package, and a development boot of a few
// dozen frames with the expected warning list armed must end with exit code
// 6, naming the line that told of the missing data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Main.h"
#include "platform/host/Settings.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/FreshCards.h"
#include "tests/core/tool_shell.h"

namespace {

namespace fs = std::filesystem;

const char* const kLevel = "1-06";

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The entries of an archive, by wadtool's list (name, size, cache flag).
struct Entry {
    std::string name;
    bool cache = false;
};

std::vector<Entry> ListArchive(const std::string& archive) {
    int status = 0;
    std::stringstream lines(testtool::Shell(std::string(BRONDELS_TOOLS_DIR) + "/wadtool list " + Quoted(archive), status));
    std::vector<Entry> entries;
    if (status != 0) return entries;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t'), last = line.rfind('\t');
        if (tab == std::string::npos) continue;
        entries.push_back({line.substr(0, tab), line.substr(last + 1) == "1"});
    }
    return entries;
}

// Writes `out` as `archive` repacked without `drop`; false when the entry is
// not in it or a tool fails.
bool RepackWithout(const std::string& archive, const std::string& drop, const std::string& out,
                   const std::string& work) {
    const std::string tool = std::string(BRONDELS_TOOLS_DIR) + "/wadtool";
    const std::vector<Entry> entries = ListArchive(archive);
    std::string pack = tool + " pack " + Quoted(out);
    bool dropped = false;
    int n = 0;
    for (const Entry& e : entries) {
        if (e.name == drop) {
            dropped = true;
            continue;
        }
        const std::string file = work + "/entry" + std::to_string(n++);
        int status = 0;
        testtool::Shell(tool + " extract " + Quoted(archive) + " " + Quoted(e.name) + " > " + Quoted(file), status);
        if (status != 0) return false;
        pack += (e.cache ? " --cache " : " ") + Quoted(e.name) + " " + Quoted(file);
    }
    int status = 0;
    testtool::Shell(pack, status);
    return dropped && status == 0;
}

// A host folder like the demo's, its files linked, but for the archive
// `replaced` (a path under the folder), which is left out.
void MirrorHost(const fs::path& from, const fs::path& to, const fs::path& replaced) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
        const fs::path rel = fs::relative(e.path(), from);
        if (e.is_directory()) fs::create_directories(to / rel);
        else if (rel != replaced) fs::create_symlink(fs::absolute(e.path()), to / rel);
    }
}

// Boots the level from the host folder for a few frames with the expected
// list armed, in a child; its exit code and standard error.
int BootGated(const std::string& host, const std::string& errFile) {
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
        settings.frameLimit = 40;
        settings.pace = false;
        settings.trace.clear();
        settings.warningsFile = std::string(BRONDELS_SOURCE_DIR) + "/tests/expected_warnings.txt";
        settings.warningsMetFile.clear(); // these runs meet nothing the suite's runs must
        std::string level = kLevel;
        char prog[] = "host0:brondels.elf", map[] = "-map";
        char* argv[] = {prog, map, level.data(), nullptr};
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

TEST(MissingDataGate, ALevelWithoutAnEntryOfItsArchivesFailsItsGatedRun) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const fs::path demoHost = testdisc::DemoHostDir();
    const fs::path ps2 = "Brondels/ps2";
    const struct {
        const char* archive; // under the host folder's Brondels/ps2
        const char* entry;   // "" leaves the archive out whole
        const char* line;    // the unexpected line the run names
    } cases[] = {
        {"", "", ""}, // the level as it is passes
        {"1-06.ent.wad", "1-06.ent", "World: map file 1-06.ent is missing: the level runs without map data"},
        {"1-06.geo.wad", "1-06.geocol", "World: collision file 1-06.geocol is missing: the level has no collision"},
        {"1-06.geo.wad", "1-06.ptl", "Vorn: portal file 1-06.ptl is missing: the map is drawn without visibility culling"},
        {"1-06Language.lst.wad", "ENGLISH\\01-06.txt", "text: \"ENGLISH\\01-06.txt\" is missing from its archive"},
        {"1-06.ent.extras.lst.wad", "Lift.skt", "ZULD: Lift.skt: the skeleton template does not open; empty template"},
        {"1-06.ent.extras.lst.wad", "SceneItems\\Doors\\Refinery-big-door.mdlcol",
         "collision: SceneItems\\Doors\\Refinery-big-door.amf has no collision file "
         "SceneItems\\Doors\\Refinery-big-door.mdlcol"},
        {"1-06.ent.extras.lst.wad", "Humanoid.mdlcol", "collision: Humanoid.amf has no collision file Humanoid.mdlcol"},
        {"1-06.geo.qib", "", "Vorn: map 1-06.geo: the package 1-06.geo.qib holds no map; the map is not drawn"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dir = fs::path(BRONDELS_TEST_TMP) / "missing_data" / std::to_string(n++);
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        const fs::path replaced = *c.archive ? ps2 / c.archive : fs::path();
        MirrorHost(demoHost, dir / "host", replaced);
        if (*c.entry) {
            ASSERT_TRUE(RepackWithout((demoHost / replaced).string(), c.entry, (dir / "host" / replaced).string(),
                                      (dir / "work").string()))
                << c.archive << " without " << c.entry;
        }
        const std::string errFile = (dir / "stderr.txt").string();
        const int code = BootGated((dir / "host").string(), errFile);
        const std::string err = ReadText(errFile);
        const std::string what = std::string(c.archive) + (*c.entry ? std::string(" without ") + c.entry : " missing");
        if (!*c.line) {
            EXPECT_EQ(code, 0) << "the level as it is\n" << err;
            continue;
        }
        EXPECT_EQ(code, 6) << what << "\n" << err;
        EXPECT_NE(err.find(std::string("unexpected game warning: ") + c.line + "\n"), std::string::npos)
            << what << "\n" << err;
        fs::remove_all(dir);
    }
}

} // namespace
