// Host implementation of the memory-card modules (MCMAN, MCSERV) over card
// folders on the host.
#include "platform/iop/mcserv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "platform/iop/Modules.h"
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
    bool saidNotFolder[kCards] = {};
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

// The card's label ("1A") for messages.
std::string Label(int code) {
    return std::string{static_cast<char>('1' + code / 4), static_cast<char>('A' + code % 4)};
}

// The first part of a path that exists, and whether it is a folder: a
// folder that does not exist yet can be made only below a folder.
bool FolderCanBeMade(const std::string& dir, std::string& blocking) {
    std::string p = dir;
    while (!p.empty()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            blocking = p;
            return S_ISDIR(st.st_mode);
        }
        // A part on the way that is a file is found further up (ENOTDIR);
        // a folder that cannot be looked into ends the walk here.
        if (errno != ENOENT && errno != ENOTDIR) {
            blocking = p;
            return false;
        }
        const std::size_t slash = p.find_last_of('/');
        if (slash == std::string::npos) return true; // relative, below the working folder
        p.resize(slash);
    }
    return true;
}

bool Present(int code) {
    const mc::CardForce f = S().force[code];
    if (f == mc::CardForce::Out) return false;
    if (f != mc::CardForce::None) return true;
    // A card's folder that is a file (or a link) holds no card, 1A included;
    // said once.
    const std::string dir = mc::CardFolder(code);
    auto noCard = [&](const std::string& why) {
        if (!S().saidNotFolder[code])
            std::fprintf(stderr, "memory card %s: %s: no card there\n", Label(code).c_str(), why.c_str());
        S().saidNotFolder[code] = true;
        return false;
    };
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? true : noCard("'" + dir + "' is not a folder");
    if (code != 0) return false;
    // Card 1A is in without a folder, which its first write makes; where
    // the folder cannot be made (the cards' folder, or a folder above it,
    // is a file) there is no card, as a save could never happen.
    std::string blocking;
    if (!FolderCanBeMade(dir, blocking)) return noCard("'" + blocking + "' is not a folder");
    return true;
}

// Checks that a card can take file requests: 0, or the error code.
int Usable(int code) {
    if (!Present(code)) return mc::kNoCard;
    if (S().force[code] == mc::CardForce::Unformatted) return mc::kUnformatted;
    if (S().force[code] == mc::CardForce::WrongType) return mc::kDenied;
    return 0;
}

// Syncs a folder, so that the names made in it outlive a power loss: 0, or
// the error.
int SyncFolder(const std::string& dir) { return mc::Host().syncFolder(dir.c_str()); }

// The folder a path is in ("." for a bare name, "/" for a name below it).
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes the empty folders a request made, the last made first, each
// synced out of the folder it was in: a request that fails leaves no folder
// of its own behind. What cannot be removed is said.
void RemoveMade(int code, const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (const int error = mc::Host().rmdir(it->c_str())) {
            std::fprintf(stderr,
                         "memory card %s: the folder '%s', made by a request that failed, could not be removed: %s\n",
                         Label(code).c_str(), it->c_str(), std::strerror(error));
        } else if (const int synced = SyncFolder(ParentOf(*it))) {
            std::fprintf(stderr,
                         "memory card %s: the folder '%s', made by a request that failed, was removed, but the folder "
                         "'%s' could not be synced: %s\n",
                         Label(code).c_str(), it->c_str(), ParentOf(*it).c_str(), std::strerror(synced));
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
    std::vector<std::string> missing;
    for (std::string p = dir; !p.empty() && p != "/" && p != "."; p = ParentOf(p)) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) break;
        missing.push_back(p);
    }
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
        std::fprintf(stderr, "memory card %s: cannot make the folder '%s': %s\n", Label(code).c_str(),
                     (error ? failed : dir).c_str(), error ? std::strerror(error) : "not a folder");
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
    std::string root = GetSettings().cardsDir.empty() ? std::string(".") : GetSettings().cardsDir;
    struct stat st {};
    while (::stat(root.c_str(), &st) != 0 && ParentOf(root) != root) root = ParentOf(root);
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

// Writes the bytes to "PATH.tmp", syncs it and renames it over PATH, then
// syncs the folder: the file is either whole or as it was. Gives why it
// failed, or an empty text.
std::string WriteWhole(const std::string& path, const std::vector<std::uint8_t>& data) {
    const std::string tmp = path + ".tmp";
    // A leftover in the temporary name's way that is no plain file (a
    // folder, a link) is named: it is what keeps every save out.
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "'" + tmp + "' is in the way: it is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a file");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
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
        ::unlink(tmp.c_str());
        return std::strerror(error);
    }
    // The new file is in place; unless its folder is synced it may still be
    // the old one after a power loss, which is no save.
    const std::string dir = ParentOf(path);
    if (const int synced = SyncFolder(dir))
        return "the folder '" + dir + "' could not be synced: " + std::strerror(synced);
    return {};
}

// The names beside a card's folder that a format uses, outside every card
// so the game never sees them. ".1A.old" is made empty to become the card's
// folder. Until the format is sure, the card's old folder waits beside the
// card: at ".1A.old" where the host exchanges the two names in one step, at
// ".1A.swap" where it takes two renames. Once the format is sure it is
// renamed ".1A.gone" and removed. So a folder holding something at ".1A.old"
// or ".1A.swap" is a card's folder that a format did not finish with, which
// goes back in place of a missing or empty card folder; what lies at
// ".1A.gone" was formatted away.
std::string Aside(int code, const char* what) {
    return GetSettings().cardsDir + "/." + Label(code) + "." + what;
}

bool EmptyFolder(const std::string& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec) && !ec;
}

// A card's folder that a format did not finish with (it stopped, or what
// would have undone it failed) goes back where the card's folder is missing
// or empty, as it was before that format. False where one is left beside a
// missing or empty card folder (said).
bool RestoreInterruptedFormat(int code) {
    const std::string dir = mc::CardFolder(code);
    bool inPlace = true;
    for (const char* what : {"swap", "old"}) {
        const std::string left = Aside(code, what);
        if (!IsDirectoryNoLink(left) || EmptyFolder(left)) continue;
        struct stat st {};
        const bool missing = ::lstat(dir.c_str(), &st) != 0;
        if (missing && errno != ENOENT) { // the card's folder cannot be looked at
            std::fprintf(stderr, "memory card %s: an interrupted format left the card's folder at '%s': '%s': %s\n",
                         Label(code).c_str(), left.c_str(), dir.c_str(), std::strerror(errno));
            inPlace = false;
            continue;
        }
        if (!missing && !S_ISDIR(st.st_mode)) continue; // no card there: nothing goes in its place
        if (!missing && !EmptyFolder(dir)) {
            std::fprintf(stderr,
                         "memory card %s: '%s', left by a format that did not finish, stays beside the card: the "
                         "card's folder holds files of its own; the card's next format removes it\n",
                         Label(code).c_str(), left.c_str());
            continue;
        }
        int error = missing ? 0 : mc::Host().rmdir(dir.c_str());
        if (!error) error = mc::Host().rename(left.c_str(), dir.c_str());
        if (error) {
            std::fprintf(stderr, "memory card %s: an interrupted format left the card's folder at '%s': %s\n",
                         Label(code).c_str(), left.c_str(), std::strerror(error));
            inPlace = false;
            continue;
        }
        // The empty folder made for the card, when still there, goes too
        // (only an empty folder can).
        if (const std::string fresh = Aside(code, "old"); fresh != left && IsDirectoryNoLink(fresh))
            mc::Host().rmdir(fresh.c_str());
        if (const int synced = SyncFolder(ParentOf(dir)))
            std::fprintf(stderr, "memory card %s: the folder '%s' could not be synced: %s\n", Label(code).c_str(),
                         ParentOf(dir).c_str(), std::strerror(synced));
        std::fprintf(stderr, "memory card %s: an interrupted format was undone: the card is as it was\n",
                     Label(code).c_str());
    }
    return inPlace;
}

// Removes what earlier formats left beside the card: "" or why not. Only
// with the card's own folder in place, and never that folder under another
// name.
std::string RemoveAside(int code) {
    const std::string dir = mc::CardFolder(code);
    struct stat card {};
    if (::lstat(dir.c_str(), &card) != 0 || !S_ISDIR(card.st_mode))
        return "the card's folder '" + dir + "' is not in place";
    for (const char* what : {"gone", "old", "swap"}) {
        const std::string left = Aside(code, what);
        struct stat st {};
        if (::lstat(left.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return "'" + left + "', left by an earlier format, cannot be looked at: " + std::strerror(errno);
        }
        if (st.st_dev == card.st_dev && st.st_ino == card.st_ino) continue;
        std::error_code ec;
        fs::remove_all(left, ec);
        if (ec) return "'" + left + "', left by an earlier format, could not be removed: " + ec.message();
    }
    return {};
}

// Says why a card was not formatted: the format's failure.
int NotFormatted(int code, const std::string& why) {
    std::fprintf(stderr, "memory card %s: not formatted: %s\n", Label(code).c_str(), why.c_str());
    return mc::kDenied;
}

// Removes the empty folder a format made and no longer needs; one that
// stays is said (the card's next format removes it).
std::string RemoveEmpty(const std::string& dir) {
    if (const int error = mc::Host().rmdir(dir.c_str()))
        return "; the empty folder '" + dir + "' stays beside the card: " + std::strerror(error);
    return {};
}

// A format that cannot be sure of its exchange puts the card's old folder,
// at `held`, back in place of the empty one, and fails: the card is as it
// was. Where that fails too, the card's folder stays at `held`, where the
// next start (or format) puts it back; said either way.
int PutBack(int code, const std::string& why, const std::string& held) {
    const std::string dir = mc::CardFolder(code), fresh = Aside(code, "old");
    int error = 0;
    if (held == fresh) {
        error = mc::Host().exchange(dir.c_str(), fresh.c_str());
    } else {
        // The empty folder out first, then the card's back in.
        error = mc::Host().rename(dir.c_str(), fresh.c_str());
        if (!error) error = mc::Host().rename(held.c_str(), dir.c_str());
    }
    if (error)
        return NotFormatted(code, why + "; the card's folder could not be put back from '" + held +
                                      "': " + std::strerror(error) + "; the next start puts it back");
    std::string more = RemoveEmpty(fresh);
    if (const int synced = SyncFolder(ParentOf(dir)))
        more += "; the card's folder is back, but the folder '" + ParentOf(dir) +
                "' could not be synced: " + std::strerror(synced);
    return NotFormatted(code, why + more);
}

// Empties a card's folder, which holds something, in one step: an empty
// folder made beside it, with its permissions (and its owner, where this
// process may give it away), takes its place. The card's old folder then
// waits beside the card until that exchange is synced and the old folder
// renamed ".1A.gone"; anything that fails before that puts it back. Then the
// old folder, outside the card, is removed: whatever refuses to go stays
// outside the card. 0, or the error code with the card as it was (or where
// the next start puts it back, said).
int EmptyInOneStep(int code) {
    const std::string dir = mc::CardFolder(code), fresh = Aside(code, "old"), swap = Aside(code, "swap"),
                      gone = Aside(code, "gone"), cards = ParentOf(dir);
    if (const std::string left = RemoveAside(code); !left.empty()) return NotFormatted(code, left);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return NotFormatted(code, "'" + dir + "': " + std::strerror(errno));
    if (const int error = mc::Host().mkdir(fresh.c_str(), 0700))
        return NotFormatted(code, "'" + fresh + "' could not be made: " + std::strerror(error));
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::chown(fresh.c_str(), st.st_uid, st.st_gid) != 0) {
        // Not this user's to give away: the card's new folder is the
        // formatting user's own.
    }
    if (::chmod(fresh.c_str(), st.st_mode & 07777) != 0) {
        const std::string why = "'" + fresh + "' could not be made: " + std::strerror(errno);
        return NotFormatted(code, why + RemoveEmpty(fresh));
    }
    // The empty folder takes the card's place; `held` is where the card's
    // old folder went.
    std::string held;
    int error = mc::Host().exchange(dir.c_str(), fresh.c_str());
    if (!error) {
        held = fresh;
    } else if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        error = mc::Host().rename(dir.c_str(), swap.c_str());
        if (!error) {
            if (const int second = mc::Host().rename(fresh.c_str(), dir.c_str())) {
                const std::string why = "'" + fresh + "' could not take the place of '" + dir + "': " +
                                        std::strerror(second);
                if (const int undo = mc::Host().rename(swap.c_str(), dir.c_str()))
                    return NotFormatted(code, why + "; the card's folder could not be put back from '" + swap +
                                                  "': " + std::strerror(undo) + "; the next start puts it back");
                return NotFormatted(code, why + RemoveEmpty(fresh));
            }
            held = swap;
        }
    }
    if (held.empty())
        return NotFormatted(code, "'" + dir + "' could not be exchanged for an empty folder: " + std::strerror(error) +
                                      RemoveEmpty(fresh));
    // Unless synced, the exchange may not outlive a power loss; renamed
    // ".1A.gone", the old folder is no longer one to put back.
    if (const int synced = SyncFolder(cards))
        return PutBack(code, "the folder '" + cards + "' could not be synced: " + std::strerror(synced), held);
    if (const int renamed = mc::Host().rename(held.c_str(), gone.c_str()))
        return PutBack(code, "'" + held + "' could not be renamed '" + gone + "': " + std::strerror(renamed), held);
    // The card is formatted. Until this is synced a power loss may leave
    // the old folder where the next start puts it back: it is not removed.
    if (const int synced = SyncFolder(cards)) {
        std::fprintf(stderr,
                     "memory card %s: formatted, but the folder '%s' could not be synced: %s; after a power loss "
                     "the card may be back as it was; the card's old folder '%s' stays until the card's next "
                     "format\n",
                     Label(code).c_str(), cards.c_str(), std::strerror(synced), gone.c_str());
        return 0;
    }
    std::error_code ec;
    fs::remove_all(gone, ec);
    if (ec)
        std::fprintf(stderr,
                     "memory card %s: formatted, but the card's old folder '%s' (outside the card) could not be "
                     "removed: %s; the card's next format tries again\n",
                     Label(code).c_str(), gone.c_str(), ec.message().c_str());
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
    for (int code = 0; code < kCards; ++code) RestoreInterruptedFormat(code);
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
    const std::string dir = CardFolder(code);
    const bool made = IsDirectoryNoLink(dir);
    const std::uintmax_t used = made ? UsedClusters(dir) : 0;
    int free = used >= static_cast<std::uintmax_t>(kCapacityClusters) ? 0 : kCapacityClusters - static_cast<int>(used);
    // No more than the host disk holds (of the folder the card's would be
    // made in, while it is still to be made): a card on a full disk is full.
    std::string on = made ? dir : ParentOf(dir);
    for (struct stat st {}; ::stat(on.c_str(), &st) != 0 && ParentOf(on) != on;) on = ParentOf(on);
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
    if (int bad = Usable(code)) return bad;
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
        if (S_ISDIR(st.st_mode) && file.write)
            std::fprintf(stderr, "memory card %s: '%s' cannot be written: it is a folder\n", Label(code).c_str(),
                         path.c_str());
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
        ConsoleError("memory card %s: \"%s\" is larger than the card (%llu bytes): a damaged file, not read\n",
                     Label(code).c_str(), name,
                     static_cast<unsigned long long>(st.st_size));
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
        // The card must still be there, with room for what grew.
        std::error_code ec;
        const std::uintmax_t before = fs::is_regular_file(file->path, ec) ? fs::file_size(file->path, ec) : 0;
        const std::uintmax_t oldClusters = (before + 1023) / 1024;
        const std::uintmax_t newClusters = (file->data.size() + 1023) / 1024;
        const int bad = Usable(file->code);
        std::vector<std::string> made;
        if (bad)
            result = bad;
        else if (newClusters > oldClusters &&
                 newClusters - oldClusters > static_cast<std::uintmax_t>(FreeClusters(file->code)))
            result = kNoSpace;
        else if (const std::string locked = ReadOnlyOnTheWay(file->code, file->path); !locked.empty()) {
            std::fprintf(stderr, "memory card %s: '%s' was not saved: the folder '%s' is read-only\n",
                         Label(file->code).c_str(), file->path.c_str(), locked.c_str());
            result = kDenied;
        } else if (!EnsureFolder(file->code, made)) {
            result = kDenied;
        } else if (const std::string why = WriteWhole(file->path, file->data); !why.empty()) {
            std::fprintf(stderr, "memory card %s: '%s' was not saved: %s\n", Label(file->code).c_str(),
                         file->path.c_str(), why.c_str());
            result = kDenied;
            RemoveMade(file->code, made);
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
    if (int bad = Usable(code)) return bad;
    std::string path;
    if (!Resolve(code, name, path)) return kDenied;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return kNotFound; // it exists
    const std::string parent = path.substr(0, path.rfind('/'));
    if (parent != CardFolder(code) && !IsDirectoryNoLink(parent)) return kNotFound;
    if (FreeClusters(code) < 1) return kNoSpace;
    if (const std::string locked = ReadOnlyOnTheWay(code, path); !locked.empty()) {
        std::fprintf(stderr, "memory card %s: '%s' was not made: the folder '%s' is read-only\n", Label(code).c_str(),
                     path.c_str(), locked.c_str());
        return kDenied;
    }
    std::vector<std::string> made;
    if (!EnsureFolder(code, made)) return kDenied;
    if (const int error = MakeFolder(code, path)) {
        std::fprintf(stderr, "memory card %s: '%s' was not made: %s\n", Label(code).c_str(), path.c_str(),
                     std::strerror(error));
        RemoveMade(code, made);
        return kDenied;
    }
    return 0;
}

int Delete(int port, int slot, const char* name) {
    if (!ValidSlot(port, slot)) return kNoCard;
    const int code = port * 4 + slot;
    if (int bad = Usable(code)) return bad;
    std::string path;
    if (!Resolve(code, name, path)) return kDenied;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return kNotFound;
    // A read-only folder keeps what is in it, and is kept itself.
    std::string locked = ReadOnlyOnTheWay(code, path);
    if (locked.empty() && S_ISDIR(st.st_mode) && ReadOnlyFolder(path)) locked = path;
    if (!locked.empty()) {
        std::fprintf(stderr, "memory card %s: '%s' was not deleted: the folder '%s' is read-only\n",
                     Label(code).c_str(), path.c_str(), locked.c_str());
        return kDenied;
    }
    if (const int error = Host().remove(path.c_str())) { // a folder must be empty
        std::fprintf(stderr, "memory card %s: '%s' was not deleted: %s\n", Label(code).c_str(), path.c_str(),
                     std::strerror(error));
        return kDenied;
    }
    // Unless its folder is synced the name may be back after a power loss;
    // the name is gone all the same, so the delete succeeded, and is said to
    // have: said "failed", the caller would count on a file no longer there.
    const std::string dir = ParentOf(path);
    if (const int error = SyncFolder(dir))
        std::fprintf(stderr,
                     "memory card %s: '%s' was deleted, but the folder '%s' could not be synced: %s; after a power "
                     "loss it may be back\n",
                     Label(code).c_str(), path.c_str(), dir.c_str(), std::strerror(error));
    return 0;
}

int Format(int port, int slot) {
    if (!ValidSlot(port, slot)) return kNoCard;
    const int code = port * 4 + slot;
    ServerState& s = S();
    const bool inPlace = RestoreInterruptedFormat(code);
    if (!Present(code)) return kNoCard;
    if (s.force[code] == CardForce::WrongType) return kDenied;
    // The card's files wait beside it: the format would remove them from
    // where the next start puts them back.
    if (!inPlace)
        return NotFormatted(code, "the card's folder, left beside it by a format that did not finish, could not be "
                                  "put back");
    for (OpenFile& f : s.files)
        if (f.used && f.code == code) Release(f);
    const std::string dir = CardFolder(code);
    // A write-protected card is not formatted: nothing on it is removed.
    std::string locked = ReadOnlyOnTheWay(code, dir + "/-");
    if (locked.empty()) locked = ReadOnlyInside(dir);
    if (!locked.empty()) return NotFormatted(code, "the folder '" + locked + "' is read-only");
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
        return NotFormatted(code, "the folder '" + dir + "' could not be synced: " + std::strerror(error));
    } else if (const std::string left = RemoveAside(code); !left.empty()) {
        // The card is empty and formatted; what an earlier format left
        // outside it waits for the next.
        std::fprintf(stderr, "memory card %s: formatted, but %s\n", Label(code).c_str(), left.c_str());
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
