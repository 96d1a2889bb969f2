// Host implementation of the memory-card modules (MCMAN, MCSERV) over card
// folders on the host.
#include "platform/iop/mcserv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "platform/iop/mchost.h"

namespace platform::iop {
namespace {

namespace fs = std::filesystem;

constexpr int kCards = 8;
constexpr int kMaxOpen = 8;
constexpr std::size_t kMaxNameBytes = 32; // one part of a card path
constexpr std::size_t kMaxPathBytes = 1023;
constexpr std::size_t kMaxFileBytes = std::size_t{mc::kCapacityClusters} * 1024;

struct OpenFile {
    bool used = false;
    int code = 0;
    std::string path; // host path of the file
    // A file opened for writing is held whole (at most the card's size) and
    // written back at its close; one opened for reading only is read from
    // the host file as asked, hostSize bytes long.
    std::vector<std::uint8_t> data;
    int host = -1;
    std::size_t hostSize = 0;
    std::size_t pos = 0;
    bool write = false;
    bool dirty = false;
};

struct ServerState {
    bool running = false;
    mc::CardForce force[kCards] = {};
    bool known[kCards] = {}; // the last information request answered for this card
    // Where the card's folder waits beside it, left there by a format that
    // did not finish, while it cannot be put back: the card needs attention,
    // and nothing on it is read or written. Empty while the card is in
    // place.
    std::string aside[kCards];
    // The lines said about each card's state this sitting: a state is said
    // once, however often it is met.
    std::set<std::string> said[kCards];
    OpenFile files[kMaxOpen];
};

ServerState& S() {
    static ServerState s;
    return s;
}

bool ValidSlot(int port, int slot) {
    return port >= 0 && port < 2 && slot >= 0 && slot < 4;
}

bool IsDirectoryNoLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a folder holds nothing (false where it cannot be read: what it
// may hold is treated as there).
bool EmptyFolder(const std::string& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec) && !ec;
}

// A folder (not a link) that holds something, or may.
bool FolderHoldingFiles(const std::string& path) { return IsDirectoryNoLink(path) && !EmptyFolder(path); }

// The card's label ("1A") for messages.
std::string Label(int code) {
    return std::string{static_cast<char>('1' + code / 4), static_cast<char>('A' + code % 4)};
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Every line of the card server goes through the program's print for the
// user with its kind (the warning check hears every kind but free text),
// after the card's label.
void Say(LineKind kind, int code, const std::string& text) {
    ReportToUser(kind, "memory card %s: %s\n", Label(code).c_str(), text.c_str());
}

// A line about a card's state: said the first time only, however often the
// state is met in the sitting.
void SayOnce(LineKind kind, int code, const std::string& text) {
    if (S().said[code].insert(text).second) Say(kind, code, text);
}

// The folder a path is in ("." for a bare name, "/" for a name below it).
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Walks up a path to the first part of it that exists (links followed),
// as far as "." or "/": `part` is that part, or the part that cannot be
// looked at (`error` says why), and `missing` the parts below it that do
// not exist, the deepest first. A part on the way that is a file is found
// further up (ENOTDIR); a folder that cannot be looked into ends the walk.
struct WalkedUp {
    std::string part;
    int error = 0;
    bool folder = false;
    std::vector<std::string> missing;
};
WalkedUp WalkUp(const std::string& path) {
    WalkedUp w;
    for (std::string p = path;; p = ParentOf(p)) {
        struct stat st {};
        const int error = ::stat(p.c_str(), &st) == 0 ? 0 : errno;
        if (!error || (error != ENOENT && error != ENOTDIR) || ParentOf(p) == p) {
            w.part = p;
            w.error = error;
            w.folder = !error && S_ISDIR(st.st_mode);
            return w;
        }
        w.missing.push_back(p);
    }
}

// The names beside a card's folder that a format uses, in the cards'
// folder, outside every card, so the game never sees them:
// - ".1A.held": where the card's folder waits until the format is sure. A
//   folder there holding anything is the card's. Where the host exchanges
//   two names in one step, the empty folder that takes the card's place is
//   made there just before the two trade names.
// - ".1A.new": where the host cannot, the empty folder is made under this
//   name and renamed into the card's place once the card's folder is at
//   ".1A.held". It never holds the card.
// - ".1A.gone": the card's old folder once the format is sure. What lies
//   there was formatted away, and is removed.
// Earlier builds left the card's folder at ".1A.old" (where they also made
// the empty folder) or ".1A.swap": a folder there holding anything is the
// card's too.
std::string Aside(int code, const char* what) {
    return GetSettings().cardsDir + "/." + Label(code) + "." + what;
}
// The names where a format may have left a card's folder, the one the
// server's next put-back tries first leading.
constexpr const char* kHeldNames[] = {"held", "swap", "old"};

// Sets or clears where a card's folder waits beside it. A card that goes
// aside, or comes back, is a new card to the next information request, so
// that the game reads it again.
void SetAside(int code, const std::string& left) {
    ServerState& s = S();
    if (s.aside[code] == left) return;
    s.aside[code] = left;
    s.known[code] = false;
    s.said[code].clear(); // a new state: its lines are new
}

// A name in the cards' folder, beside the card's and outside every card,
// that the player finds: "1A.kept", else "1A.kept.2", "1A.kept.3" ...
// Empty when none is free.
std::string KeptName(int code) {
    const std::string base = GetSettings().cardsDir + "/" + Label(code) + ".kept";
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return {};
}

// Syncs a folder, so that the names made in it outlive a power loss: 0, or
// the error.
int SyncFolder(const std::string& dir) { return mc::Host().syncFolder(dir.c_str()); }

// The card's folder waits at `left` and cannot be put back in the card's
// place (`why`): the card needs attention, said once; nothing on it is read
// or written until its folder is back. False.
bool NeedsAttention(int code, const std::string& left, const std::string& why) {
    SetAside(code, left);
    SayOnce(LineKind::Error, code,
            "the card needs attention: its folder waits at " + Quoted(left) +
                ", where a format that did not finish left it, and cannot be put back in place of " +
                Quoted(mc::CardFolder(code)) + ": " + why +
                "; nothing is written to the card until it is (every save, new folder, delete or format tries again, "
                "and so does the next start)");
    return false;
}

// A card's folder that a format left beside it (the format stopped, or what
// would have undone it failed) goes back where the card's folder is missing
// or empty, in one rename (over the empty folder). While none can go back,
// the card needs attention: said, and nothing on it is read or written.
// Beside a card folder holding files of its own, a leftover holding files
// is kept under a name of its own that the player finds (said), or, where
// it cannot be renamed, stays where it is (said). Nothing holding files is
// removed. Run when the server starts and first in every request that
// writes, so each tries the put-back again. False while the card's folder
// waits beside it.
bool SettleLeftovers(int code) {
    const std::string dir = mc::CardFolder(code);
    std::vector<std::string> left;
    for (const char* what : kHeldNames)
        if (const std::string path = Aside(code, what); FolderHoldingFiles(path)) left.push_back(path);
    if (left.empty()) {
        SetAside(code, {});
        return true;
    }
    const auto needsAttention = [&](const std::string& why) { return NeedsAttention(code, left.front(), why); };
    struct stat st {};
    const bool missing = ::lstat(dir.c_str(), &st) != 0;
    if (missing && errno != ENOENT) return needsAttention(Quoted(dir) + " cannot be looked at: " + std::strerror(errno));
    if (!missing && !S_ISDIR(st.st_mode)) { // no card there: nothing goes in its place
        SetAside(code, {});
        return true;
    }
    if (missing || EmptyFolder(dir)) {
        int error = 0;
        for (auto it = left.begin(); it != left.end(); ++it) {
            if ((error = mc::Host().rename(it->c_str(), dir.c_str())) != 0) continue;
            Say(LineKind::Text, code, "an interrupted format was undone: the card is as it was");
            // The empty folder that format made goes too (only an empty
            // folder can; one that stays goes at the card's next format).
            for (const char* what : {"new", "held", "swap", "old"})
                if (const std::string empty = Aside(code, what); IsDirectoryNoLink(empty) && EmptyFolder(empty))
                    mc::Host().rmdir(empty.c_str());
            if (const int synced = SyncFolder(ParentOf(dir)))
                Say(LineKind::Warning, code,
                    "the card's folder is back, but the folder " + Quoted(ParentOf(dir)) +
                        " could not be synced: " + std::strerror(synced) +
                        "; after a power loss it may wait beside the card again, where the next start puts it back");
            left.erase(it);
            break;
        }
        if (error) {
            std::string why = std::strerror(error);
            for (std::size_t i = 1; i < left.size(); ++i) why += "; files wait at " + Quoted(left[i]) + " too";
            return needsAttention(why);
        }
    }
    // The card's folder holds files: what else holds files beside it is
    // kept, out of the names a format uses.
    bool renamed = false;
    for (const std::string& path : left) {
        const std::string kept = KeptName(code);
        const int error = kept.empty() ? EEXIST : mc::Host().rename(path.c_str(), kept.c_str());
        const std::string head = Quoted(path) + ", left by a format that did not finish, holds files beside the card's "
                                                "folder, which holds files of its own: ";
        if (!error) {
            renamed = true;
            Say(LineKind::Warning, code,
                head + "both are kept, it as " + Quoted(kept) +
                    "; its profiles are not on the card: to play them, move them into the card's folder while the "
                    "game is not running");
        } else {
            SayOnce(LineKind::Warning, code,
                    head + "both are kept, it where it is (it could not be renamed " +
                        Quoted(kept.empty() ? GetSettings().cardsDir + "/" + Label(code) + ".kept" : kept) + ": " +
                        std::strerror(error) + "); the card is not formatted while it is there");
        }
    }
    // Unsynced, a kept folder may be back under its old name after a power
    // loss, where the next start keeps it again.
    if (renamed) SyncFolder(ParentOf(dir));
    SetAside(code, {});
    return true;
}

// Whether a folder that does not exist yet can be made: the first part of
// its path that exists must be a folder (`blocking` names that part, or the
// part that cannot be looked at).
bool FolderCanBeMade(const std::string& dir, std::string& blocking) {
    const WalkedUp w = WalkUp(dir);
    blocking = w.part;
    return w.error == 0 && w.folder;
}

bool Present(int code) {
    const mc::CardForce f = S().force[code];
    if (f == mc::CardForce::Out) return false;
    if (f != mc::CardForce::None) return true;
    // A card whose folder waits beside it is in: it needs attention.
    if (!S().aside[code].empty()) return true;
    // A card's folder that is a file (or a link) holds no card, 1A included;
    // said once.
    const std::string dir = mc::CardFolder(code);
    auto noCard = [&](const std::string& why) {
        SayOnce(LineKind::Warning, code, why + ": no card there");
        return false;
    };
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? true : noCard(Quoted(dir) + " is not a folder");
    if (code != 0) return false;
    // Card 1A is in without a folder, which its first write makes; where
    // the folder cannot be made (the cards' folder, or a folder above it,
    // is a file) there is no card, as a save could never happen.
    std::string blocking;
    if (!FolderCanBeMade(dir, blocking)) return noCard(Quoted(blocking) + " is not a folder");
    return true;
}

// Checks that a card can take file requests: 0, or the error code.
int Usable(int code) {
    if (!Present(code)) return mc::kNoCard;
    if (!S().aside[code].empty()) return mc::kNeedsAttention;
    if (S().force[code] == mc::CardForce::Unformatted) return mc::kUnformatted;
    if (S().force[code] == mc::CardForce::WrongType) return mc::kDenied;
    return 0;
}

// Checks that a card can take a request that writes, after trying to put
// back its folder where a format left it beside the card: 0, or the error
// code.
int Writable(int code) {
    SettleLeftovers(code);
    return Usable(code);
}

// Removes the empty folders a request made, the last made first, each
// synced out of the folder it was in: a request that fails leaves no folder
// of its own behind. What cannot be removed is said.
void RemoveMade(int code, const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (const int error = mc::Host().rmdir(it->c_str())) {
            Say(LineKind::Warning, code,
                "the folder " + Quoted(*it) + ", made by a request that failed, could not be removed: " +
                    std::strerror(error));
        } else if (const int synced = SyncFolder(ParentOf(*it))) {
            Say(LineKind::Warning, code,
                "the folder " + Quoted(*it) + ", made by a request that failed, was removed, but the folder " +
                    Quoted(ParentOf(*it)) + " could not be synced: " + std::strerror(synced));
        }
    }
}

// Makes a folder and syncs the folder it is in: 0, or the error. A folder
// whose name may not outlive a power loss is removed again (said where it
// cannot be), so a request that fails here made nothing.
int MakeFolder(int code, const std::string& dir) {
    if (const int error = mc::Host().mkdir(dir.c_str(), 0755)) return error;
    const int error = SyncFolder(ParentOf(dir));
    if (error) RemoveMade(code, {dir});
    return error;
}

// Makes the folder of a card that is present but has none yet (card 1A, or
// a card the pad script put in), and the cards' folder above it when that
// is missing too, each synced into the folder it is in. The folders made
// are added to `made`, so that a request failing later can remove them;
// where one cannot be made, those made before it are removed.
bool EnsureFolder(int code, std::vector<std::string>& made) {
    const std::string dir = mc::CardFolder(code);
    if (IsDirectoryNoLink(dir)) return true;
    const std::vector<std::string> missing = WalkUp(dir).missing;
    int error = 0;
    std::string failed;
    std::vector<std::string> now;
    for (auto it = missing.rbegin(); it != missing.rend() && !error; ++it) {
        if ((error = MakeFolder(code, *it)) != 0)
            failed = *it;
        else
            now.push_back(*it);
    }
    if (error || !IsDirectoryNoLink(dir)) {
        Say(LineKind::Error, code,
            "cannot make the folder " + Quoted(error ? failed : dir) + ": " +
                (error ? std::strerror(error) : "not a folder"));
        RemoveMade(code, now);
        return false;
    }
    made.insert(made.end(), now.begin(), now.end());
    return true;
}

// Resolves a card path ("/DIR/FILE" or "DIR/FILE") inside the card's folder.
// Every part must be a plain name of 1-32 bytes ("." and ".." are refused),
// and no part on the way may be a link.
bool Resolve(int code, const char* name, std::string& out) {
    if (!name) return false;
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > kMaxPathBytes) return false;
    std::string path = mc::CardFolder(code);
    std::string part;
    int parts = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        const char c = name[i];
        if (c != '/' && c != '\0') {
            part += c;
            continue;
        }
        if (part.empty()) continue;
        if (part == "." || part == ".." || part.size() > kMaxNameBytes) return false;
        path += '/';
        path += part;
        part.clear();
        ++parts;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    }
    if (parts == 0) return false;
    out = path;
    return true;
}

// A folder without its owner's write permission is read-only: the card
// refuses to write into it. The permission bits decide, not the host's
// access check, so a read-only card folder behaves the same for every user
// (root included).
bool ReadOnlyFolder(const std::string& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// The read-only folder on the way to a card path's parent: the cards'
// folder (or, while that is still to be made, the folder it would be made
// in), the card's folder and every folder below it down to the parent.
// Empty when all of them can be written. Every request that changes a card
// asks this first, so a write-protected card keeps its files whatever the
// request and whichever level of it is read-only.
std::string ReadOnlyOnTheWay(int code, const std::string& path) {
    const std::string root = WalkUp(GetSettings().cardsDir.empty() ? std::string(".") : GetSettings().cardsDir).part;
    if (ReadOnlyFolder(root)) return root;
    const std::string card = mc::CardFolder(code);
    if (ReadOnlyFolder(card)) return card;
    std::vector<std::string> below;
    for (std::string dir = ParentOf(path); dir.size() > card.size(); dir = ParentOf(dir)) below.push_back(dir);
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        if (ReadOnlyFolder(*it)) return *it;
    return {};
}

// A read-only folder inside a card's folder (links are not followed); empty
// when there is none.
std::string ReadOnlyInside(const std::string& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string p = it->path().string();
        if (IsDirectoryNoLink(p) && ReadOnlyFolder(p)) return p;
    }
    return {};
}

// What keeps this process from removing everything inside a folder, as far
// as the host tells beforehand: a folder holding entries that it may not
// read, search and change (its permissions for this user, a read-only
// mount, an immutable folder) or that is append-only, or an entry that is
// immutable or append-only. Empty when all of it can go. What no look can
// foresee (another owner's entry in a sticky folder, a busy mount, an I/O
// error) is left to the format's exchange of folders, which never leaves a
// card half emptied.
std::string WhyNotEmptied(const std::string& dir) {
    const auto attributes = [](const std::string& path, std::uint64_t& flags) {
        struct statx sx {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0) return errno;
        flags = sx.stx_attributes;
        return 0;
    };
    std::error_code ec;
    bool checked = false;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!checked) {
            checked = true;
            std::uint64_t flags = 0;
            int error = ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
            if (!error) error = attributes(dir, flags);
            if (error) return "the folder '" + dir + "' cannot be changed: " + std::strerror(error);
            if (flags & STATX_ATTR_APPEND) return "the folder '" + dir + "' cannot be changed: it is append-only";
        }
        const std::string entry = it->path().string();
        std::uint64_t flags = 0;
        if (const int error = attributes(entry, flags))
            return "'" + entry + "' cannot be removed: " + std::strerror(error);
        if (flags & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
            return "'" + entry + "' cannot be removed: it is " +
                   ((flags & STATX_ATTR_IMMUTABLE) ? "immutable" : "append-only");
        if (IsDirectoryNoLink(entry))
            if (std::string why = WhyNotEmptied(entry); !why.empty()) return why;
    }
    if (ec) return "the folder '" + dir + "' cannot be read: " + ec.message();
    return {};
}

std::uintmax_t UsedClusters(const std::string& dir) {
    std::uintmax_t used = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_directory(st))
            ++used;
        else if (fs::is_regular_file(st))
            used += (it->file_size(ec) + 1023) / 1024;
    }
    return used;
}

// Our temporary name of a card file: "NAME.tmp", NAME a card name.
std::string TemporaryOf(const std::string& path) { return path + ".tmp"; }
bool IsTemporaryName(const std::string& name) {
    constexpr std::size_t kTail = 4; // ".tmp"
    return name.size() > kTail && name.size() - kTail <= kMaxNameBytes &&
           name.compare(name.size() - kTail, kTail, ".tmp") == 0;
}

// What a save's write came to: `failed` says why the file is as it was
// (empty when the new bytes are in place); `warning` says what may still
// undo a save that happened.
struct Written {
    std::string failed;
    std::string warning;
};

// Writes the bytes to "PATH.tmp", syncs it and renames it over PATH, then
// syncs the folder: the file is either whole or as it was. Once the rename
// has put the new file in place the save happened, even where the folder's
// sync then fails (after a power loss it may be the old file again, which
// the warning says). A temporary file that a failed save cannot remove is
// named; the server's next start removes it.
Written WriteWhole(const std::string& path, const std::vector<std::uint8_t>& data) {
    const std::string tmp = TemporaryOf(path);
    // A leftover in the temporary name's way that is no plain file (a
    // folder, a link) is named: it is what keeps every save out.
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return {Quoted(tmp) + " is in the way: it is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a file"), {}};
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {std::strerror(errno), {}};
    std::size_t done = 0;
    int error = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    if (!error) error = mc::Host().rename(tmp.c_str(), path.c_str());
    if (error) {
        std::string why = std::strerror(error);
        if (const int left = mc::Host().remove(tmp.c_str()))
            why += "; its temporary file " + Quoted(tmp) + " could not be removed: " + std::strerror(left) +
                   "; the card's next start removes it";
        return {why, {}};
    }
    const std::string dir = ParentOf(path);
    if (const int synced = SyncFolder(dir))
        return {{}, "the folder " + Quoted(dir) + " could not be synced: " + std::strerror(synced) +
                        "; after a power loss it may be the file as it was"};
    return {};
}

// Removes the temporary files that saves left in a card's folder (a save
// that stopped before its rename, or whose rename and clean-up both
// failed): only regular files of our temporary name, "NAME.tmp" with NAME
// of 1 to 32 bytes, each said.
void RemoveSaveTemporaries(int code) {
    const std::string dir = mc::CardFolder(code);
    if (!IsDirectoryNoLink(dir)) return;
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code status;
        if (fs::is_regular_file(it->symlink_status(status)) && !status &&
            IsTemporaryName(it->path().filename().string()))
            found.push_back(it->path().string());
    }
    for (const std::string& tmp : found) {
        if (const int error = mc::Host().remove(tmp.c_str()))
            Say(LineKind::Warning, code,
                Quoted(tmp) + ", left by a save that did not finish, could not be removed: " + std::strerror(error));
        else
            Say(LineKind::Text, code, Quoted(tmp) + ", left by a save that did not finish, was removed");
    }
}

// Says why a card was not formatted: the format's failure, `result`.
int NotFormatted(int code, const std::string& why, int result = mc::kDenied) {
    Say(LineKind::Error, code, "not formatted: " + why);
    return result;
}

// Removes what earlier formats left beside the card: "" or why not. Only
// with the card's own folder in place, never that folder under another
// name, and never a folder holding files except the formatted-away
// ".1A.gone": empty folders, and files or links (not followed) in the way
// of a format's names.
std::string RemoveLeftovers(int code) {
    const std::string dir = mc::CardFolder(code);
    struct stat card {};
    if (::lstat(dir.c_str(), &card) != 0 || !S_ISDIR(card.st_mode))
        return "the card's folder " + Quoted(dir) + " is not in place";
    for (const char* what : {"gone", "new", "held", "swap", "old"}) {
        const std::string left = Aside(code, what);
        struct stat st {};
        if (::lstat(left.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return Quoted(left) + ", left by an earlier format, cannot be looked at: " + std::strerror(errno);
        }
        if (st.st_dev == card.st_dev && st.st_ino == card.st_ino) continue;
        if (std::strcmp(what, "gone") == 0) {
            std::error_code ec;
            fs::remove_all(left, ec);
            if (ec) return Quoted(left) + ", left by an earlier format, could not be removed: " + ec.message();
            continue;
        }
        if (S_ISDIR(st.st_mode) && !EmptyFolder(left))
            return Quoted(left) + " holds files, and stays: nothing but what a format emptied the card of is removed";
        const int error = S_ISDIR(st.st_mode) ? mc::Host().rmdir(left.c_str()) : mc::Host().remove(left.c_str());
        if (error) return Quoted(left) + ", left by an earlier format, could not be removed: " + std::strerror(error);
    }
    return {};
}

// Removes the empty folder a format made and no longer needs; one that
// stays is said (the card's next format removes it).
std::string RemoveEmpty(const std::string& dir) {
    if (const int error = mc::Host().rmdir(dir.c_str()))
        return "; the empty folder " + Quoted(dir) + " stays beside the card: " + std::strerror(error);
    return {};
}

// A format that cannot be sure puts the card's old folder, waiting at
// ".1A.held", back in the card's place in one rename (over the empty folder
// there, or where the empty folder never came), and fails: the card is as
// it was (`empty`, when not "", is the empty folder still beside it, which
// goes). Where that fails too, the card needs attention (said): its folder
// stays at ".1A.held", nothing on the card is read or written, and every
// write and the next start try again to put it back.
int PutBack(int code, const std::string& why, const std::string& empty = {}) {
    const std::string dir = mc::CardFolder(code), held = Aside(code, "held");
    if (const int error = mc::Host().rename(held.c_str(), dir.c_str())) {
        const int result = NotFormatted(code,
                                        why + "; the card's folder could not be put back from " + Quoted(held) + ": " +
                                            std::strerror(error),
                                        mc::kNeedsAttention);
        NeedsAttention(code, held, std::strerror(error));
        return result;
    }
    std::string more = empty.empty() ? std::string() : RemoveEmpty(empty);
    if (const int synced = SyncFolder(ParentOf(dir)))
        more += "; the card's folder is back, but the folder " + Quoted(ParentOf(dir)) +
                " could not be synced: " + std::strerror(synced);
    return NotFormatted(code, why + more);
}

// Empties a card's folder, which holds something, in one step: an empty
// folder made beside it, with its permissions (and its owner, where this
// process may give it away), takes its place. The card's old folder then
// waits at ".1A.held" until that is synced and the old folder renamed
// ".1A.gone"; anything that fails before that puts it back. Then the old
// folder, outside the card, is removed: whatever refuses to go stays
// outside the card. 0, or the error code with the card as it was (or, said,
// needing attention until its folder is back).
int EmptyInOneStep(int code) {
    const std::string dir = mc::CardFolder(code), held = Aside(code, "held"), fresh = Aside(code, "new"),
                      gone = Aside(code, "gone"), cards = ParentOf(dir);
    if (const std::string left = RemoveLeftovers(code); !left.empty()) return NotFormatted(code, left);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return NotFormatted(code, Quoted(dir) + ": " + std::strerror(errno));
    // The empty folder is made where the card's folder is to wait: the two
    // trade names in one step.
    if (const int error = mc::Host().mkdir(held.c_str(), 0700))
        return NotFormatted(code, Quoted(held) + " could not be made: " + std::strerror(error));
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::chown(held.c_str(), st.st_uid, st.st_gid) != 0) {
        // Not this user's to give away: the card's new folder is the
        // formatting user's own.
    }
    if (::chmod(held.c_str(), st.st_mode & 07777) != 0) {
        const std::string why = Quoted(held) + " could not be made: " + std::strerror(errno);
        return NotFormatted(code, why + RemoveEmpty(held));
    }
    int error = mc::Host().exchange(dir.c_str(), held.c_str());
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // The host cannot: the empty folder moves to ".1A.new", the card's
        // folder to ".1A.held", and the empty folder into its place.
        if ((error = mc::Host().rename(held.c_str(), fresh.c_str())) != 0)
            return NotFormatted(code, Quoted(held) + " could not be renamed " + Quoted(fresh) + ": " +
                                          std::strerror(error) + RemoveEmpty(held));
        if ((error = mc::Host().rename(dir.c_str(), held.c_str())) != 0)
            return NotFormatted(code, Quoted(dir) + " could not be renamed " + Quoted(held) + ": " +
                                          std::strerror(error) + RemoveEmpty(fresh));
        if ((error = mc::Host().rename(fresh.c_str(), dir.c_str())) != 0)
            return PutBack(code, Quoted(fresh) + " could not take the place of " + Quoted(dir) + ": " +
                                     std::strerror(error), fresh);
    } else if (error) {
        return NotFormatted(code, Quoted(dir) + " could not be exchanged for an empty folder: " +
                                      std::strerror(error) + RemoveEmpty(held));
    }
    // Unless synced, the exchange may not outlive a power loss; renamed
    // ".1A.gone", the old folder is no longer one to put back.
    if (const int synced = SyncFolder(cards))
        return PutBack(code, "the folder " + Quoted(cards) + " could not be synced: " + std::strerror(synced));
    if (const int renamed = mc::Host().rename(held.c_str(), gone.c_str()))
        return PutBack(code, Quoted(held) + " could not be renamed " + Quoted(gone) + ": " + std::strerror(renamed));
    // The card is formatted. Until this is synced a power loss may leave
    // the old folder where the next start puts it back: it is not removed.
    if (const int synced = SyncFolder(cards)) {
        Say(LineKind::Warning, code,
            "formatted, but the folder " + Quoted(cards) + " could not be synced: " + std::strerror(synced) +
                "; after a power loss the card may be back as it was; the card's old folder " + Quoted(gone) +
                " stays until the card's next format");
        return 0;
    }
    std::error_code ec;
    fs::remove_all(gone, ec);
    if (ec)
        Say(LineKind::Warning, code,
            "formatted, but the card's old folder " + Quoted(gone) + " (outside the card) could not be removed: " +
                ec.message() + "; the card's next format tries again");
    return 0;
}

std::size_t SizeOf(const OpenFile& file) {
    return file.host >= 0 ? file.hostSize : file.data.size();
}

void Release(OpenFile& file) {
    if (file.host >= 0) ::close(file.host);
    file = OpenFile{};
}

OpenFile* FileOf(int fd) {
    if (fd < 0 || fd >= kMaxOpen || !S().files[fd].used) return nullptr;
    return &S().files[fd];
}

} // namespace

void StartMcServ() {
    S().running = true;
    for (int code = 0; code < kCards; ++code)
        if (SettleLeftovers(code)) RemoveSaveTemporaries(code);
}
bool McServRunning() { return S().running; }

void ResetMcServ() {
    for (OpenFile& f : S().files) Release(f);
    S() = ServerState{};
    mc::Host() = mc::RealHostCalls();
}

namespace mc {

int CardCode(const std::string& label) {
    if (label.size() != 2 || label[0] < '1' || label[0] > '2' || label[1] < 'A' || label[1] > 'D') return -1;
    return (label[0] - '1') * 4 + (label[1] - 'A');
}

std::string CardFolder(int code) {
    const char label[3] = {static_cast<char>('1' + code / 4), static_cast<char>('A' + code % 4), '\0'};
    return GetSettings().cardsDir + "/" + label;
}

void ForceCard(int code, CardForce force) {
    if (code < 0 || code >= kCards) return;
    ServerState& s = S();
    // A card taken out, or exchanged for another kind, is a new card to the
    // next information request.
    if (force != s.force[code]) s.known[code] = false;
    s.force[code] = force;
}

int FreeClusters(int code) {
    if (code < 0 || code >= kCards) return 0;
    if (S().force[code] == CardForce::Full) return kFullClusters;
    // A card whose folder waits beside it holds what that folder holds.
    const std::string dir = S().aside[code].empty() ? CardFolder(code) : S().aside[code];
    const bool made = IsDirectoryNoLink(dir);
    const std::uintmax_t used = made ? UsedClusters(dir) : 0;
    int free = used >= static_cast<std::uintmax_t>(kCapacityClusters) ? 0 : kCapacityClusters - static_cast<int>(used);
    // No more than the host disk holds (of the folder the card's would be
    // made in, while it is still to be made): a card on a full disk is full.
    const std::string on = WalkUp(made ? dir : ParentOf(dir)).part;
    std::uint64_t bytes = 0;
    if (Host().freeBytes(on.c_str(), &bytes) == 0 && bytes / 1024 < static_cast<std::uint64_t>(free))
        free = static_cast<int>(bytes / 1024);
    return free;
}

int GetInfo(int port, int slot, int* type, int* freeClusters, int* formatted) {
    int t = 0, f = 0, fm = 0, result = kNoCard;
    if (ValidSlot(port, slot)) {
        const int code = port * 4 + slot;
        ServerState& s = S();
        if (!Present(code)) {
            s.known[code] = false;
        } else if (s.force[code] == CardForce::WrongType) {
            t = 1; // a card of the older console
            result = kDenied;
            s.known[code] = true;
        } else if (s.force[code] == CardForce::Unformatted) {
            t = 2;
            result = kUnformatted;
            s.known[code] = true;
        } else {
            // A card whose folder waits beside it answers as the formatted
            // card it is (new once it went aside, so that it is read again);
            // its files answer that it needs attention, never that they are
            // not there.
            t = 2;
            f = FreeClusters(code);
            fm = 1;
            result = s.known[code] ? kSame : kNew;
            s.known[code] = true;
        }
    }
    if (type) *type = t;
    if (freeClusters) *freeClusters = f;
    if (formatted) *formatted = fm;
    return result;
}

int Open(int port, int slot, const char* name, int mode) {
    if (!ValidSlot(port, slot)) return kNoCard;
    const int code = port * 4 + slot;
    // Opening to write begins a save.
    if (int bad = (mode & (kWrite | kCreate)) ? Writable(code) : Usable(code)) return bad;
    std::string path;
    if (!Resolve(code, name, path)) return kDenied;
    ServerState& s = S();
    int fd = 0;
    while (fd < kMaxOpen && s.files[fd].used) ++fd;
    if (fd == kMaxOpen) return kTooManyOpen;
    OpenFile file;
    file.code = code;
    file.path = path;
    file.write = (mode & kWrite) != 0;
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode) && file.write) Say(LineKind::Error, code, Quoted(path) + " cannot be written: it is a folder");
        return kDenied;
    }
    if (!exists) {
        if (!(mode & kCreate)) return kNotFound;
        const std::string parent = path.substr(0, path.rfind('/'));
        if (parent != CardFolder(code) && !IsDirectoryNoLink(parent)) return kNotFound;
        if (FreeClusters(code) < 1) return kNoSpace;
        file.dirty = true; // a created file exists from its close on, even when empty
    } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
        // No file on a card is larger than the card: the console reports
        // such a file as damaged, and it is read no further.
        Say(LineKind::RefusedData, code,
            "\"" + std::string(name) + "\" is larger than the card (" + std::to_string(st.st_size) +
                " bytes): a damaged file, not read");
        return kDenied;
    } else if (file.write && (mode & mc::kTruncate)) {
        // Rewritten whole: the old bytes stay on the card until the close
        // renames the new file over them.
        file.dirty = true;
    } else if (file.write) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return kDenied;
        file.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        file.host = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (file.host < 0) return kDenied;
        file.hostSize = static_cast<std::size_t>(st.st_size);
    }
    file.used = true;
    s.files[fd] = std::move(file);
    return fd;
}

int Close(int fd) {
    OpenFile* file = FileOf(fd);
    if (!file) return kDenied;
    int result = 0;
    if (file->write && file->dirty) {
        const int code = file->code;
        const int bad = Writable(code);
        // The card must still be there, with room for what grew.
        std::error_code ec;
        const std::uintmax_t before = fs::is_regular_file(file->path, ec) ? fs::file_size(file->path, ec) : 0;
        const std::uintmax_t oldClusters = (before + 1023) / 1024;
        const std::uintmax_t newClusters = (file->data.size() + 1023) / 1024;
        std::vector<std::string> made;
        if (bad)
            result = bad;
        else if (newClusters > oldClusters &&
                 newClusters - oldClusters > static_cast<std::uintmax_t>(FreeClusters(code)))
            result = kNoSpace;
        else if (const std::string locked = ReadOnlyOnTheWay(code, file->path); !locked.empty()) {
            Say(LineKind::Error, code,
                Quoted(file->path) + " was not saved: the folder " + Quoted(locked) + " is read-only");
            result = kDenied;
        } else if (!EnsureFolder(code, made)) {
            result = kDenied;
        } else if (const Written written = WriteWhole(file->path, file->data); !written.failed.empty()) {
            Say(LineKind::Error, code, Quoted(file->path) + " was not saved: " + written.failed);
            result = kDenied;
            RemoveMade(code, made);
        } else if (!written.warning.empty()) {
            // The new bytes are in place: saved, as a delete whose change is
            // on the disk is done, with what may still undo it.
            Say(LineKind::Warning, code, Quoted(file->path) + " was saved, but " + written.warning);
        }
    }
    Release(*file);
    return result;
}

int Read(int fd, void* buffer, int size) {
    OpenFile* file = FileOf(fd);
    if (!file || size < 0 || (!buffer && size > 0)) return kDenied;
    const std::size_t length = SizeOf(*file);
    const std::size_t left = file->pos < length ? length - file->pos : 0;
    std::size_t n = std::min(left, static_cast<std::size_t>(size));
    if (file->host >= 0) {
        std::size_t done = 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        while (done < n) {
            const ssize_t got = ::pread(file->host, out + done, n - done, static_cast<off_t>(file->pos + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        n = done;
    } else if (n) {
        std::memcpy(buffer, file->data.data() + file->pos, n);
    }
    file->pos += n;
    return static_cast<int>(n);
}

int Write(int fd, const void* buffer, int size) {
    OpenFile* file = FileOf(fd);
    if (!file || !file->write || size < 0 || (!buffer && size > 0)) return kDenied;
    const std::size_t n = static_cast<std::size_t>(size);
    if (file->pos + n > kMaxFileBytes) return kNoSpace;
    if (file->data.size() < file->pos + n) file->data.resize(file->pos + n);
    if (n) std::memcpy(file->data.data() + file->pos, buffer, n);
    file->pos += n;
    file->dirty = true;
    return size;
}

int Seek(int fd, int offset, int whence) {
    OpenFile* file = FileOf(fd);
    if (!file) return kDenied;
    long long base = whence == 0 ? 0 : whence == 1 ? static_cast<long long>(file->pos)
                                                   : static_cast<long long>(SizeOf(*file));
    const long long to = base + offset;
    if (whence < 0 || whence > 2 || to < 0 || to > static_cast<long long>(kMaxFileBytes)) return kDenied;
    file->pos = static_cast<std::size_t>(to);
    return static_cast<int>(to);
}

int Mkdir(int port, int slot, const char* name) {
    if (!ValidSlot(port, slot)) return kNoCard;
    const int code = port * 4 + slot;
    if (int bad = Writable(code)) return bad;
    std::string path;
    if (!Resolve(code, name, path)) return kDenied;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return kNotFound; // it exists
    const std::string parent = path.substr(0, path.rfind('/'));
    if (parent != CardFolder(code) && !IsDirectoryNoLink(parent)) return kNotFound;
    if (FreeClusters(code) < 1) return kNoSpace;
    if (const std::string locked = ReadOnlyOnTheWay(code, path); !locked.empty()) {
        Say(LineKind::Error, code, Quoted(path) + " was not made: the folder " + Quoted(locked) + " is read-only");
        return kDenied;
    }
    std::vector<std::string> made;
    if (!EnsureFolder(code, made)) return kDenied;
    if (const int error = MakeFolder(code, path)) {
        Say(LineKind::Error, code, Quoted(path) + " was not made: " + std::strerror(error));
        RemoveMade(code, made);
        return kDenied;
    }
    return 0;
}

int Delete(int port, int slot, const char* name) {
    if (!ValidSlot(port, slot)) return kNoCard;
    const int code = port * 4 + slot;
    if (int bad = Writable(code)) return bad;
    std::string path;
    if (!Resolve(code, name, path)) return kDenied;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return kNotFound;
    // A read-only folder keeps what is in it, and is kept itself.
    std::string locked = ReadOnlyOnTheWay(code, path);
    if (locked.empty() && S_ISDIR(st.st_mode) && ReadOnlyFolder(path)) locked = path;
    if (!locked.empty()) {
        Say(LineKind::Error, code, Quoted(path) + " was not deleted: the folder " + Quoted(locked) + " is read-only");
        return kDenied;
    }
    if (const int error = Host().remove(path.c_str())) { // a folder must be empty
        Say(LineKind::Error, code, Quoted(path) + " was not deleted: " + std::strerror(error));
        return kDenied;
    }
    // Unless its folder is synced the name may be back after a power loss;
    // the name is gone all the same, so the delete succeeded, and is said to
    // have: said "failed", the caller would count on a file no longer there.
    const std::string dir = ParentOf(path);
    if (const int error = SyncFolder(dir))
        Say(LineKind::Warning, code,
            Quoted(path) + " was deleted, but the folder " + Quoted(dir) + " could not be synced: " +
                std::strerror(error) + "; after a power loss it may be back");
    return 0;
}

int Format(int port, int slot) {
    if (!ValidSlot(port, slot)) return kNoCard;
    const int code = port * 4 + slot;
    ServerState& s = S();
    const bool inPlace = SettleLeftovers(code);
    if (!Present(code)) return kNoCard;
    if (s.force[code] == CardForce::WrongType) return kDenied;
    // The card's files wait beside it: the format would remove them from
    // where they go back.
    if (!inPlace) {
        SayOnce(LineKind::Error, code,
                "not formatted: the card needs attention: its folder, left beside it by a format that did not "
                "finish, could not be put back");
        return kNeedsAttention;
    }
    // Files a format left beside the card that could not be kept under a
    // name of their own: a format would leave the card empty beside them,
    // where they would take its place again.
    for (const char* what : kHeldNames)
        if (const std::string left = Aside(code, what); FolderHoldingFiles(left))
            return NotFormatted(code, Quoted(left) + ", left by a format that did not finish, holds files beside the "
                                                     "card");
    for (OpenFile& f : s.files)
        if (f.used && f.code == code) Release(f);
    const std::string dir = CardFolder(code);
    // A write-protected card is not formatted: nothing on it is removed.
    std::string locked = ReadOnlyOnTheWay(code, dir + "/-");
    if (locked.empty()) locked = ReadOnlyInside(dir);
    if (!locked.empty()) return NotFormatted(code, "the folder " + Quoted(locked) + " is read-only");
    // Nothing is removed unless all of it can be.
    if (IsDirectoryNoLink(dir))
        if (const std::string why = WhyNotEmptied(dir); !why.empty()) return NotFormatted(code, why);
    std::vector<std::string> made;
    if (!EnsureFolder(code, made)) return kDenied;
    std::error_code ec;
    if (!fs::is_empty(dir, ec)) {
        if (const int bad = EmptyInOneStep(code)) return bad;
    } else if (const int error = SyncFolder(dir)) {
        RemoveMade(code, made);
        return NotFormatted(code, "the folder " + Quoted(dir) + " could not be synced: " + std::strerror(error));
    } else if (const std::string left = RemoveLeftovers(code); !left.empty()) {
        // The card is empty and formatted; what an earlier format left
        // outside it waits for the next.
        Say(LineKind::Warning, code, "formatted, but " + left);
    }
    if (s.force[code] == CardForce::Unformatted) s.force[code] = CardForce::In;
    return 0;
}

void FailFolderSyncs(bool fail) {
    Host().syncFolder = fail ? [](const char*) { return EIO; } : RealHostCalls().syncFolder;
}
void CannotExchangeFolders(bool cannot) {
    Host().exchange = cannot ? [](const char*, const char*) { return EINVAL; } : RealHostCalls().exchange;
}

} // namespace mc
} // namespace platform::iop
