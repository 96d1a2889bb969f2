// The disc and development folders: console paths resolved inside them.
#include "platform/host/Folders.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/host/Settings.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals part ignoring case, or "" when none.
std::string FindIgnoringCase(const std::string& dir, const std::string& part) {
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be opened counts as having no match, so a path that goes on below a
    // plain file ends here and is refused by the caller.
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

} // namespace

// The path is first cut into parts, then followed down from root one part at a time, with current
// holding the real spelling found so far. With "data/game.dir" on disk, "\DATA\GAME.DIR;1" gives
// the parts "DATA" and "GAME.DIR" and resolves to root + "/data/game.dir". out is written only on
// success.
bool ResolveInFolder(const std::string& root, std::string_view path, std::string& out, bool mayCreate) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        // Empty and "." parts are dropped, so leading, doubled and trailing separators change
        // nothing. ".." is kept so that the walk below can refuse it.
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\')
            flush();
        else
            part += c;
    }
    flush();
    if (parts.empty()) return false;
    // The ISO version suffix ";1" of the last part.
    std::string& last = parts.back();
    std::size_t semi = last.rfind(';');
    if (semi != std::string::npos) {
        // The suffix goes only when one or more digits and nothing else follow the ';': "A.DIR;12"
        // becomes "A.DIR", while "A;" and "A;x" stay whole.
        bool digits = semi + 1 < last.size();
        for (std::size_t i = semi + 1; i < last.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(last[i]))) digits = false;
        if (digits) last.erase(semi);
    }
    std::string current = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        // A last part of just ";1" is empty by now and would otherwise resolve to the folder
        // itself. Testing ".." after the suffix is cut also catches "..;1".
        if (p == ".." || p.empty()) return false;
        std::string exact = current + "/" + p;
        if (Exists(exact)) {
            current = exact;
            continue;
        }
        // The folder is searched only when the exact spelling is missing, so among names that
        // differ only in case the exact one wins.
        std::string match = FindIgnoringCase(current, p);
        if (!match.empty()) {
            current += "/" + match;
            continue;
        }
        // Only the last part may be new; a missing folder higher up still fails. Nothing is
        // created on disk here.
        if (mayCreate && i + 1 == parts.size()) {
            current = exact;
            continue;
        }
        return false;
    }
    out = current;
    return true;
}

// rest is set whenever there is a colon, even for an unknown device, and points into path's own
// characters, so it must not outlive them. unit is written only for a tty.
Device DeviceOf(std::string_view path, std::string_view* rest, int* unit) {
    std::size_t colon = path.find(':');
    if (colon == std::string_view::npos) return Device::None;
    std::string dev(path.substr(0, colon));
    for (char& c : dev) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (rest) *rest = path.substr(colon + 1);
    if (dev == "cdrom0" || dev == "cdrom") return Device::Disc;
    if (dev == "host0" || dev == "host") return Device::Host;
    // Exactly one digit must follow: "tty0" gives unit 0, while "tty" and "tty10" are no device.
    if (dev.size() == 4 && dev.compare(0, 3, "tty") == 0 && std::isdigit(static_cast<unsigned char>(dev[3]))) {
        if (unit) *unit = dev[3] - '0';
        return Device::Tty;
    }
    return Device::None;
}

bool ResolveDevicePath(std::string_view path, std::string& out, bool mayCreate) {
    std::string_view rest;
    switch (DeviceOf(path, &rest)) {
    case Device::Disc:
        // The disc ignores mayCreate, so a name that is not on it never resolves.
        return ResolveInFolder(GetSettings().discDir, rest, out, false);
    case Device::Host:
        return ResolveInFolder(GetSettings().hostDir, rest, out, mayCreate);
    default:
        return false;
    }
}

bool ListDeviceFolder(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    std::string dir;
    std::string_view rest;
    const Device device = DeviceOf(path, &rest);
    // "host0:" and "cdrom0:\" leave no part to resolve, and ResolveInFolder refuses an empty path,
    // so the device's own folder is taken directly.
    const bool root = rest.find_first_not_of("/\\.") == std::string_view::npos;
    if (root && device == Device::Disc)
        dir = GetSettings().discDir;
    else if (root && device == Device::Host)
        dir = GetSettings().hostDir;
    else if (!ResolveDevicePath(path, dir))
        return false;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        // stat follows links, so a link to a file is listed, while folders and broken links are
        // left out.
        if (::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(d);
    // readdir promises no order; sorting gives the same list whatever the file system.
    std::sort(names.begin(), names.end());
    return true;
}

bool ReplaceFileWhole(const std::string& path, const std::string& text) {
    // Being in the same folder keeps both names on one file system, which rename needs.
    const std::string temporary = path + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Buffered text may reach the disk only at the close, so a full disk can first show here.
    const bool closed = std::fclose(out) == 0;
    // The rename runs only after a complete write and close; on a failure the old file is still as
    // it was.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform
