// The memory-card server under host faults: the bytes are a run of requests
// on card 1A (saves, new folders, deletes, formats, reads and the server's
// next start), each meeting up to two failing host calls (a rename, an
// exchange of names, a folder sync, a mkdir, an rmdir or a removal, its nth
// call of that kind or every one). A file read back is what was last saved
// in it. After the run, with the host's calls whole again and the server
// started anew, every file and folder a request said it made is on the card
// with its bytes, or in a folder kept beside it ("1A.kept", "1A.kept.N"),
// unless a format said done came after it: two faults in one sitting lose
// nothing.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "platform/iop/mchost.h"
#include "platform/iop/mcserv.h"

namespace {

namespace fs = std::filesystem;
namespace mc = platform::iop::mc;

// The cards' folder, in memory where the host has a memory filesystem (the
// saves' syncs then cost nothing, and a run tries many more inputs),
// removed when the program ends.
const std::string& CardsFolder() {
    static char made[64] = "/tmp/brondels-fuzz-card-faults";
    static const std::string folder = [] {
        std::error_code ec;
        char name[64];
        std::snprintf(name, sizeof name, "%s/brondels-fuzz-card-faults-XXXXXX",
                      fs::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp");
        if (mkdtemp(name)) std::snprintf(made, sizeof made, "%s", name);
        // The name outlives the string, which is gone by the time this runs.
        std::atexit([] {
            std::error_code gone;
            fs::remove_all(made, gone);
        });
        return std::string(made);
    }();
    return folder;
}

// The host calls a request's faults name, counted from the request's start.
enum Kind { kRename, kExchange, kSync, kMkdir, kRmdir, kRemove, kKinds };
struct Fault {
    int kind = -1;
    int nth = 0;        // from 1; 0: every call of the kind
    bool stays = false; // every call of the kind fails until the server's next start
};
struct Faults {
    Fault fault[2];
    int seen[kKinds] = {};
    bool exchange = true;      // the host exchanges two names in one step
    bool staying[kKinds] = {}; // kinds failing until the next start
};
Faults& Current() {
    static Faults faults;
    return faults;
}
bool Fails(int kind) {
    Faults& f = Current();
    const int n = ++f.seen[kind];
    for (const Fault& one : f.fault)
        if (one.kind == kind && (one.nth == 0 || one.nth == n)) return true;
    return f.staying[kind];
}

// The host's calls, each failing (EIO) where the request's faults say.
void InstallFaults() {
    mc::HostCalls& host = mc::Host();
    host.rename = [](const char* a, const char* b) { return Fails(kRename) ? EIO : mc::RealHostCalls().rename(a, b); };
    host.exchange = [](const char* a, const char* b) {
        if (!Current().exchange) return EINVAL;
        return Fails(kExchange) ? EIO : mc::RealHostCalls().exchange(a, b);
    };
    // A sync that does not fail changes nothing a run can see: it is skipped.
    host.syncFolder = [](const char*) { return Fails(kSync) ? EIO : 0; };
    host.mkdir = [](const char* d, unsigned m) { return Fails(kMkdir) ? EIO : mc::RealHostCalls().mkdir(d, m); };
    host.rmdir = [](const char* d) { return Fails(kRmdir) ? EIO : mc::RealHostCalls().rmdir(d); };
    host.remove = [](const char* p) { return Fails(kRemove) ? EIO : mc::RealHostCalls().remove(p); };
}

// A fault byte: 0 none; 1 + kind + 6 * nth (nth 0 to 4) the request's nth
// call of that kind; 31 + kind every call of the kind from the request on,
// until the server's next start.
Fault FaultOf(std::uint8_t byte) {
    if (byte == 0) return {};
    const int n = byte - 1;
    if (n >= 5 * kKinds) return {n % kKinds, 0, true};
    return {n % kKinds, (n / kKinds) % 5};
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the requests said the card holds: a path inside the card, a file's
// bytes or "<folder>".
using Card = std::map<std::string, std::string>;

// Whether a folder holds `path` as `held` (a file's bytes, or a folder).
bool HeldIn(const std::string& folder, const std::string& path, const std::string& held) {
    std::error_code ec;
    const std::string at = folder + "/" + path;
    return held == "<folder>" ? fs::is_directory(fs::symlink_status(at, ec)) : FileBytes(at) == held;
}

// The names in a folder (none where it is missing).
std::vector<std::string> TreeIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

// Whether `held` is in a folder that holds the card's files: the card's own
// folder, or one kept beside it.
bool Kept(const std::string& path, const std::string& held) {
    if (HeldIn(mc::CardFolder(0), path, held)) return true;
    for (const std::string& name : TreeIn(CardsFolder()))
        if (name.rfind("1A.kept", 0) == 0 && HeldIn(CardsFolder() + "/" + name, path, held)) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::SetConsoleHook([](int, const std::string&) {});
    platform::GetSettings().cardsDir = CardsFolder();
    std::error_code ec;
    fs::remove_all(CardsFolder(), ec);
    fs::create_directories(CardsFolder(), ec);
    platform::iop::ResetMcServ();
    platform::iop::StartMcServ();
    Current() = Faults{};
    std::size_t at = 0;
    if (size > 0) Current().exchange = (data[at++] & 1) == 0;
    Card card;
    const char* profiles[] = {"P1", "P2", "P3"};
    const char* files[] = {"A", "B", "C"};
    for (int step = 0; at + 4 <= size && step < 48; ++step, at += 4) {
        const std::uint8_t op = data[at], arg = data[at + 1];
        Faults& faults = Current();
        faults.fault[0] = FaultOf(data[at + 2]);
        faults.fault[1] = FaultOf(data[at + 3]);
        for (int& seen : faults.seen) seen = 0;
        for (const Fault& one : faults.fault)
            if (one.stays) faults.staying[one.kind] = true;
        const std::string folder = profiles[arg % 3];
        const std::string file = folder + "/" + files[(arg / 3) % 3];
        InstallFaults();
        switch (op % 7) {
        case 0: { // a save, written whole
            const std::string bytes = file + " #" + std::to_string(step);
            const int fd = mc::Open(0, 0, file.c_str(), mc::kCreate | mc::kWrite | mc::kTruncate);
            if (fd < 0) break;
            const int wrote = mc::Write(fd, bytes.data(), static_cast<int>(bytes.size()));
            if (mc::Close(fd) == 0 && wrote == static_cast<int>(bytes.size())) card[file] = bytes;
            break;
        }
        case 1:
            if (mc::Mkdir(0, 0, folder.c_str()) == 0) card[folder] = "<folder>";
            break;
        case 2:
            if (mc::Delete(0, 0, file.c_str()) == 0) card.erase(file);
            break;
        case 3:
            if (mc::Delete(0, 0, folder.c_str()) == 0) card.erase(folder);
            break;
        case 4: {
            // A format said done empties the card's folder. Where that folder
            // holds something, what waits beside it is not the card's: it
            // outlives the format. Into a missing or empty folder it goes
            // back first, and goes with the card.
            const bool holds = !TreeIn(mc::CardFolder(0)).empty();
            Card aside;
            for (const auto& [path, held] : card)
                if (!HeldIn(mc::CardFolder(0), path, held)) aside[path] = held;
            if (mc::Format(0, 0) == 0) card = holds ? aside : Card{};
            break;
        }
        case 5: { // a read gives what was saved
            const int fd = mc::Open(0, 0, file.c_str(), mc::kRead);
            if (fd < 0) break;
            char buffer[256];
            const int n = mc::Read(fd, buffer, sizeof buffer);
            mc::Close(fd);
            const auto held = card.find(file);
            if (held != card.end() && (n < 0 || held->second != std::string(buffer, static_cast<std::size_t>(n))))
                std::abort();
            break;
        }
        default: // the server's next start, meeting the faults; those that
                 // stayed end with it
            platform::iop::ResetMcServ();
            InstallFaults();
            platform::iop::StartMcServ();
            for (bool& staying : faults.staying) staying = false;
            break;
        }
        Current().fault[0] = Current().fault[1] = Fault{};
    }
    // The next start, the host whole: nothing said made is lost.
    platform::iop::ResetMcServ();
    platform::iop::StartMcServ();
    for (const auto& [path, held] : card)
        if (!Kept(path, held)) std::abort();
    platform::iop::ResetMcServ();
    platform::SetConsoleHook({});
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Bytes: the host's way of emptying a card (0: one exchange, 1:
    // renames), then requests of four bytes: the request (0 save, 1 new
    // folder, 2 delete a file, 3 delete a folder, 4 format, 5 read, 6 the
    // next start), its profile and file, and two fault bytes (FaultOf: 1 +
    // kind + 6 * nth; 31 + kind from then on; kinds 0 rename, 2 sync).
    constexpr std::uint8_t kRenameAll = 1, kSync1 = 3 + 6, kRenamesStay = 31;
    const auto profiles = [](std::vector<std::uint8_t> run) {
        for (std::uint8_t profile = 0; profile < 3; ++profile) {
            run.insert(run.end(), {1, profile, 0, 0});
            for (std::uint8_t file = 0; file < 3; ++file)
                run.insert(run.end(), {0, static_cast<std::uint8_t>(profile + 3 * file), 0, 0});
        }
        return run;
    };
    // After three profiles: a format whose sync and put-back fail, the
    // renames failing for the rest of the sitting, then a save, a new
    // profile, a delete, a read and a second format in the same sitting, the
    // next start and a read.
    const std::vector<std::uint8_t> sitting = {
        4, 0, kSync1, kRenamesStay, 0, 0, 0, 0, 1, 1, 0, 0, 2, 5, 0, 0, 5, 4, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0, 5, 4, 0, 0};
    for (std::uint8_t way : {0, 1}) {
        std::vector<std::uint8_t> run = profiles({way});
        run.insert(run.end(), sitting.begin(), sitting.end());
        seeds.push_back(run);
    }
    // A start whose put-back fails, after a format that stopped half-way:
    // the save's sync fails after its rename, a save whose rename and
    // clean-up fail, a format's last sync failing.
    std::vector<std::uint8_t> run = profiles({1});
    run.insert(run.end(), {4, 0, kSync1, kRenameAll, 6, 0, kRenameAll, 0, 0, 0, 0, 0, 0, 0, 3, 0,
                           0, 1, 1,      6,          4, 0, 3 + 12,     0, 6, 0, 0, 0, 5, 1, 0, 0});
    seeds.push_back(run);
    seeds.push_back(profiles({0}));
}
