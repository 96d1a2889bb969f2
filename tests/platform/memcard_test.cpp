// The memory-card library and server over folder cards, the multitap's card
// side, the pad script's card statement and the console clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ee/mc.h"
#include "platform/ee/mtap.h"
#include "platform/ee/scf.h"
#include "platform/host/Frame.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "platform/iop/mchost.h"
#include "platform/iop/mcserv.h"
#include "tests/common/HostRefusals.h"

namespace {

namespace fs = std::filesystem;

// The card server's host calls made to fail (EIO) at the calls named, each
// injection counting the calls of its kind (those `where` takes, when it is
// given: a rename by its two names) from the calls' replacement on, and
// failing its nth (every one for 0); the server's reset puts the host's own
// back.
enum class Call { Rename, Exchange, Sync, Rmdir, Remove };
using Names = std::function<bool(const std::string& from, const std::string& to)>;
struct Injection {
    Call call;
    int nth; // from 1; 0: every call
    Names where = {};
    int seen = 0;
};
struct Injected {
    std::vector<Injection> fail;
    std::uint64_t freeBytes = 0;
};
Injected& Inject() {
    static Injected injected;
    return injected;
}
bool Fails(Call call, const char* from, const char* to = "") {
    bool fails = false;
    for (Injection& f : Inject().fail)
        if (f.call == call && (!f.where || f.where(from, to)) && (++f.seen == f.nth || f.nth == 0)) fails = true;
    return fails;
}
// The renames of one folder name to another, each given by the end of its
// path ("/.1A.held", "/1A").
Names Renames(std::string from, std::string to) {
    const auto endsWith = [](const std::string& path, const std::string& end) {
        return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    return [=](const std::string& a, const std::string& b) { return endsWith(a, from) && endsWith(b, to); };
}
// The failures given; `exchange` false: the host has no exchange of two
// names (EINVAL, not counted).
void FailCalls(std::vector<Injection> fail, bool exchange = true) {
    Inject() = Injected{std::move(fail)};
    namespace mc = platform::iop::mc;
    mc::HostCalls& host = mc::Host();
    host.rename = [](const char* a, const char* b) {
        return Fails(Call::Rename, a, b) ? EIO : mc::RealHostCalls().rename(a, b);
    };
    if (exchange)
        host.exchange = [](const char* a, const char* b) {
            return Fails(Call::Exchange, a, b) ? EIO : mc::RealHostCalls().exchange(a, b);
        };
    else
        host.exchange = [](const char*, const char*) { return EINVAL; };
    host.syncFolder = [](const char* dir) { return Fails(Call::Sync, dir) ? EIO : mc::RealHostCalls().syncFolder(dir); };
    host.rmdir = [](const char* dir) { return Fails(Call::Rmdir, dir) ? EIO : mc::RealHostCalls().rmdir(dir); };
    host.remove = [](const char* path) { return Fails(Call::Remove, path) ? EIO : mc::RealHostCalls().remove(path); };
}
// The host disk holding the cards has this many bytes free.
void HostFree(std::uint64_t bytes) {
    Inject().freeBytes = bytes;
    platform::iop::mc::Host().freeBytes = [](const char*, std::uint64_t* free) {
        *free = Inject().freeBytes;
        return 0;
    };
}

class MemoryCard : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(BRONDELS_TEST_TMP) + "/cards-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::GetSettings().cardsDir = dir_;
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
        platform::iop::StartMcServ();
        ASSERT_EQ(0, sceMcInit());
    }
    void TearDown() override {
        sceMtapPortClose(2);
        sceMtapPortClose(3);
        platform::pads::LoadScriptText("plug 0 dualshock2\n");
        platform::iop::ResetMcServ();
        platform::mc::ResetLibrary();
    }
    // An empty cards folder and the server started again over it, for each
    // case of a table.
    void EmptyCardsAndRestart() {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::iop::ResetMcServ();
        platform::iop::StartMcServ();
    }
    // Waits for the request just sent and gives its result.
    static int Done(int sent) {
        EXPECT_EQ(0, sent);
        int cmd = 0, result = 0;
        EXPECT_EQ(sceMcExecFinish, sceMcSync(0, &cmd, &result));
        return result;
    }
    static int Info(int port, int slot, int* free = nullptr, int* format = nullptr) {
        int type = 0, f = 0, fm = 0;
        const int r = Done(sceMcGetInfo(port, slot, &type, &f, &fm));
        if (free) *free = f;
        if (format) *format = fm;
        return r;
    }
    static bool WriteFile(int port, int slot, const char* name, const std::string& text, int mode = SCE_CREAT | SCE_RDWR) {
        const int fd = Done(sceMcOpen(port, slot, name, mode));
        if (fd < 0) return false;
        if (Done(sceMcWrite(fd, text.data(), static_cast<int>(text.size()))) != static_cast<int>(text.size())) return false;
        return Done(sceMcClose(fd)) == 0;
    }
    static std::string ReadFile(int port, int slot, const char* name) {
        const int fd = Done(sceMcOpen(port, slot, name, SCE_RDONLY));
        if (fd < 0) return "<" + std::to_string(fd) + ">";
        char buffer[8192];
        const int n = Done(sceMcRead(fd, buffer, sizeof buffer));
        Done(sceMcClose(fd));
        return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    // Three profile folders of three files each on card 1A. Gives the one a
    // walk of the card reaches last, and that folder's last file: a format
    // that removes as it goes has removed everything else when it meets them.
    std::pair<std::string, std::string> ThreeProfiles() {
        for (const char* profile : {"P1", "P2", "P3"}) {
            EXPECT_EQ(0, Done(sceMcMkdir(0, 0, profile)));
            for (const char* file : {"A", "B", "C"}) {
                const std::string name = std::string(profile) + "/" + file;
                EXPECT_TRUE(WriteFile(0, 0, name.c_str(), name));
            }
        }
        auto last = [](const std::string& dir) {
            std::string found;
            for (const auto& entry : fs::directory_iterator(dir)) found = entry.path().string();
            return found;
        };
        const std::string folder = last(dir_ + "/1A");
        return {folder, last(folder)};
    }
    // Every name below the cards' folder, a file's with its bytes.
    std::map<std::string, std::string> Tree() const {
        std::map<std::string, std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[entry.path().string()] =
                entry.is_directory() ? "<folder>" : std::string(std::istreambuf_iterator<char>(in), {});
        }
        return tree;
    }
    // The names in card 1A's folder, the folder's own included.
    std::map<std::string, std::string> CardTree() const {
        std::map<std::string, std::string> card;
        for (const auto& [path, bytes] : Tree())
            if (path == dir_ + "/1A" || path.rfind(dir_ + "/1A/", 0) == 0) card[path] = bytes;
        return card;
    }
    // The names below a folder, relative to it, a file's with its bytes
    // (none for a folder that is not there).
    static std::map<std::string, std::string> TreeOf(const std::string& folder) {
        std::map<std::string, std::string> tree;
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec)) return tree;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[entry.path().string().substr(folder.size())] =
                entry.is_directory() ? "<folder>" : std::string(std::istreambuf_iterator<char>(in), {});
        }
        return tree;
    }
    // Saves a file whole: 0, or the first request's failure.
    static int Save(int port, int slot, const char* name, const std::string& text) {
        const int fd = Done(sceMcOpen(port, slot, name, SCE_CREAT | SCE_RDWR | SCE_TRUNC));
        if (fd < 0) return fd;
        const int wrote = Done(sceMcWrite(fd, text.data(), static_cast<int>(text.size())));
        const int closed = Done(sceMcClose(fd));
        return wrote < 0 ? wrote : closed;
    }
    // The server started again, as by the program's next run.
    static std::string Restart() {
        platform::iop::ResetMcServ();
        testing::internal::CaptureStderr();
        platform::iop::StartMcServ();
        return testing::internal::GetCapturedStderr();
    }
    std::string dir_;
};

TEST_F(MemoryCard, RequestsCompleteAtTheNextBlank) {
    int cmd = 0, result = 0;
    EXPECT_EQ(sceMcExecIdle, sceMcSync(1, &cmd, &result));
    int type = 0, free = 0, format = 0;
    ASSERT_EQ(0, sceMcGetInfo(0, 0, &type, &free, &format));
    EXPECT_EQ(-1, sceMcGetInfo(0, 0, &type, &free, &format)); // one request at a time
    EXPECT_EQ(sceMcExecRun, sceMcSync(1, &cmd, &result));
    platform::VBlank();
    EXPECT_EQ(sceMcExecFinish, sceMcSync(1, &cmd, &result));
    EXPECT_EQ(sceMcFuncNoCardInfo, cmd);
    EXPECT_EQ(-1, result); // card 1A, formatted and new
    EXPECT_EQ(2, type);
    EXPECT_EQ(8000, free);
    EXPECT_EQ(1, format);
    // A blocking wait is one vertical blank.
    const auto before = platform::VBlankCount();
    EXPECT_EQ(0, Info(0, 0)); // the same card
    EXPECT_EQ(before + 1, platform::VBlankCount());
    // Looking at card 1A makes no folder: only a write does.
    EXPECT_FALSE(fs::exists(dir_ + "/1A"));
}

TEST_F(MemoryCard, CardsAreFoldersAndMultitapSlots) {
    EXPECT_EQ(1, sceMcGetSlotMax(1));
    EXPECT_EQ(-10, Info(1, 0));
    fs::create_directories(dir_ + "/2A");
    fs::create_directories(dir_ + "/2C");
    EXPECT_EQ(-1, Info(1, 0));
    // The card side of the multitap on controller port 1 (multitap port 3).
    platform::pads::LoadScriptText("tap 1 on\n");
    EXPECT_EQ(1, sceMcGetSlotMax(1)); // not opened
    sceMtapPortOpen(3);
    EXPECT_EQ(4, sceMcGetSlotMax(1));
    EXPECT_EQ(1, sceMcGetSlotMax(0));
    EXPECT_EQ(-10, Info(1, 1));
    EXPECT_EQ(-1, Info(1, 2));
    EXPECT_EQ(-10, Info(1, 3));
    // A card taken out answers "no card"; put back, it is new again.
    fs::remove_all(dir_ + "/2C");
    EXPECT_EQ(-10, Info(1, 2));
    fs::create_directories(dir_ + "/2C");
    EXPECT_EQ(-1, Info(1, 2));
    EXPECT_EQ(0, Info(1, 2));
}

TEST_F(MemoryCard, PadScriptForcesCardStates) {
    std::string errors;
    ASSERT_TRUE(platform::pads::LoadScriptText("card 1A unformatted; card 2B wrongtype; card 2A full; next\n"
                                               "card 1A out; next\n"
                                               "card 1A in\n",
                                               &errors))
        << errors;
    int free = 0, format = 1;
    EXPECT_EQ(-2, Info(0, 0, &free, &format));
    EXPECT_EQ(0, format);
    EXPECT_EQ(-5, Info(1, 1));
    EXPECT_EQ(-1, Info(1, 0, &free));
    EXPECT_EQ(40, free);
    EXPECT_EQ(-2, Done(sceMcOpen(0, 0, "/X", SCE_CREAT | SCE_RDWR)));
    platform::pads::Poll();
    EXPECT_EQ(-10, Info(0, 0));
    platform::pads::Poll();
    EXPECT_EQ(-1, Info(0, 0));
    EXPECT_FALSE(platform::pads::LoadScriptText("card 3A in\ncard 1A gone\ncard 1A\n", &errors));
}

TEST_F(MemoryCard, FormattingAnUnformattedCardEmptiesItsFolderWithoutFollowingLinks) {
    fs::create_directories(dir_ + "/outside");
    std::ofstream(dir_ + "/outside/keep") << "keep";
    fs::create_directories(dir_ + "/1B/sub");
    std::ofstream(dir_ + "/1B/sub/f") << "x";
    fs::create_directory_symlink(dir_ + "/outside", dir_ + "/1B/link");
    platform::pads::LoadScriptText("tap 0 on\ncard 1B unformatted\n");
    sceMtapPortOpen(2);
    EXPECT_EQ(-2, Info(0, 1));
    EXPECT_EQ(0, Done(sceMcFormat(0, 1)));
    EXPECT_TRUE(fs::is_empty(dir_ + "/1B"));
    EXPECT_TRUE(fs::exists(dir_ + "/outside/keep"));
    int format = 0;
    EXPECT_EQ(0, Info(0, 1, nullptr, &format));
    EXPECT_EQ(1, format);
}

// A format the host would refuse part of (the permission bits allow it) is
// refused before anything goes, and says what and why: run as a user who
// does not own one profile folder, and over an immutable file. Every file
// stays, and nothing is left beside the card.
TEST_F(MemoryCard, AFormatTheHostWouldRefusePartOfRemovesNothing) {
    const auto [folder, file] = ThreeProfiles();
    const auto before = Tree();
    int tried = 0;
    std::string skipped;
    if (const std::string none = hostrefusals::WhyNoOtherUser(); !none.empty()) {
        skipped += none + "; ";
    } else {
        SCOPED_TRACE("as a user who does not own one profile folder");
        ASSERT_TRUE(hostrefusals::GiveTo(dir_, hostrefusals::kOtherUser));
        ASSERT_TRUE(hostrefusals::GiveTo(folder, 0)); // root's, mode 0755
        std::string why;
        testing::internal::CaptureStderr();
        const int result = hostrefusals::RunAsOtherUser([] { return platform::iop::mc::Format(0, 0); }, why);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(hostrefusals::GiveTo(dir_, 0));
        if (!why.empty()) {
            skipped += why + "; ";
        } else {
            ++tried;
            EXPECT_EQ(-5, result);
            EXPECT_NE(std::string::npos, said.find("memory card 1A: not formatted: the folder '" + folder +
                                                   "' cannot be changed: Permission denied"))
                << said;
            EXPECT_EQ(before, Tree());
        }
    }
    {
        SCOPED_TRACE("an immutable file");
        hostrefusals::Immutable locked(file);
        if (!locked.why.empty()) {
            skipped += locked.why;
        } else {
            ++tried;
            testing::internal::CaptureStderr();
            EXPECT_EQ(-5, Done(sceMcFormat(0, 0)));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(std::string::npos,
                      said.find("memory card 1A: not formatted: '" + file + "' cannot be removed: it is immutable"))
                << said;
            EXPECT_EQ(before, Tree());
        }
    }
    if (tried == 0) GTEST_SKIP() << "neither way can be tried here: " << skipped;
    if (!skipped.empty()) std::printf("one way not tried: %s\n", skipped.c_str());
}

// A format empties the card in one step, its folder exchanged for an empty
// one beside it, with or without the host's exchange of two names. What
// the host then refuses to remove (another owner's files in a sticky
// folder, which no look beforehand sees) stays outside the card, said; the
// card is empty and formatted, and its next format removes the leftovers.
// The card's folder keeps its owner and permissions.
TEST_F(MemoryCard, WhatAFormatCannotRemoveIsLeftOutsideTheEmptiedCard) {
    if (const std::string why = hostrefusals::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "one exchange" : "two renames");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const auto [folder, file] = ThreeProfiles();
        fs::permissions(dir_ + "/1A", fs::perms::group_write, fs::perm_options::add);
        ASSERT_TRUE(hostrefusals::GiveTo(dir_, hostrefusals::kOtherUser));
        ASSERT_TRUE(hostrefusals::GiveTo(folder, 0));
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        platform::iop::mc::CannotExchangeFolders(!exchange);
        std::string why;
        testing::internal::CaptureStderr();
        const int result = hostrefusals::RunAsOtherUser([] { return platform::iop::mc::Format(0, 0); }, why);
        std::string said = testing::internal::GetCapturedStderr();
        if (!why.empty()) {
            ASSERT_TRUE(hostrefusals::GiveTo(dir_, 0));
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(0, result);
        EXPECT_NE(std::string::npos,
                  said.find("memory card 1A: formatted, but the card's old folder '" + dir_ + "/.1A."))
            << said;
        EXPECT_NE(std::string::npos, said.find("could not be removed: Operation not permitted")) << said;
        EXPECT_TRUE(fs::is_empty(dir_ + "/1A"));
        struct stat st {};
        ASSERT_EQ(0, ::stat((dir_ + "/1A").c_str(), &st));
        EXPECT_EQ(hostrefusals::kOtherUser, st.st_uid);
        EXPECT_EQ(0775u, st.st_mode & 07777);
        std::size_t left = 0;
        for (const auto& [path, bytes] : Tree())
            left += path.find("/.1A.") != std::string::npos &&
                    path.find(folder.substr(folder.rfind('/'))) != std::string::npos;
        EXPECT_EQ(4u, left) << "the root's folder and its three files";
        // Root formats the card again, its folder another user's: the
        // leftovers go, and the folder stays the user's.
        ASSERT_TRUE(WriteFile(0, 0, "/DATA", "new"));
        EXPECT_EQ(0, Done(sceMcFormat(0, 0)));
        platform::iop::mc::CannotExchangeFolders(false);
        ASSERT_EQ(0, ::stat((dir_ + "/1A").c_str(), &st));
        EXPECT_EQ(hostrefusals::kOtherUser, st.st_uid);
        EXPECT_EQ(0775u, st.st_mode & 07777);
        const std::map<std::string, std::string> empty = {{dir_ + "/1A", "<folder>"}};
        EXPECT_EQ(empty, Tree());
        ASSERT_TRUE(hostrefusals::GiveTo(dir_, 0));
    }
}

// A format that did not finish (stopped, or its undo failed) left the
// card's folder beside it: the server's start puts it back where the card's
// folder is missing or empty, whichever step it stopped at, and under the
// names earlier builds left it at too. What a finished format left
// (".2A.gone") is never put back, nor is a card folder holding files of its
// own replaced: the leftover is kept beside it under a name the player
// finds ("2A.kept").
TEST_F(MemoryCard, AFormatStoppedHalfWayIsUndoneAtTheStart) {
    const std::map<std::string, std::string> card = {
        {dir_ + "/2A", "<folder>"}, {dir_ + "/2A/SAVE", "<folder>"}, {dir_ + "/2A/SAVE/DATA", "kept"}};
    const std::map<std::string, std::string> kept = {{dir_ + "/2A", "<folder>"},
                                                     {dir_ + "/2A/OWN", "<folder>"},
                                                     {dir_ + "/2A.kept", "<folder>"},
                                                     {dir_ + "/2A.kept/SAVE", "<folder>"},
                                                     {dir_ + "/2A.kept/SAVE/DATA", "kept"}};
    const struct {
        const char* what;
        std::vector<std::string> folders; // made first
        const char* held;                 // where the card's folder, holding SAVE/DATA "kept", is
        const std::map<std::string, std::string>* after; // nullptr: as it was
        const char* said;
    } cases[] = {
        {"the exchange's empty folder made", {"/.2A.held"}, nullptr, nullptr, ""},
        {"after the exchange", {"/2A"}, "/.2A.held", &card, "memory card 2A: an interrupted format was undone"},
        {"between the two renames", {"/.2A.new"}, "/.2A.held", &card, "memory card 2A: an interrupted format was undone"},
        {"after the format was sure", {"/2A"}, "/.2A.gone", nullptr, ""},
        {"an earlier build, between the two renames", {"/.2A.old"}, "/.2A.swap", &card,
         "memory card 2A: an interrupted format was undone"},
        {"an earlier build, the empty folder gone", {}, "/.2A.swap", &card, "an interrupted format was undone"},
        {"an earlier build, after the empty folder came in", {"/2A"}, "/.2A.swap", &card,
         "an interrupted format was undone"},
        {"an earlier build, after the exchange", {"/2A"}, "/.2A.old", &card, "an interrupted format was undone"},
        {"beside a card folder holding files", {"/2A/OWN"}, "/.2A.old", &kept,
         "holds files beside the card's folder, which holds files of its own: both are kept, it as '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        for (const std::string& folder : c.folders) fs::create_directories(dir_ + folder);
        if (c.held) {
            fs::create_directories(dir_ + c.held + "/SAVE");
            std::ofstream(dir_ + c.held + "/SAVE/DATA") << "kept";
        }
        const auto before = Tree();
        const std::string said = Restart();
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        EXPECT_EQ(c.after ? *c.after : before, Tree());
        if (c.after == &card) {
            EXPECT_EQ("kept", ReadFile(1, 0, "/SAVE/DATA"));
        } else {
            EXPECT_EQ(std::string::npos, said.find("undone")) << said;
        }
    }
    // The card's folder cannot be put back (every rename fails): the card
    // needs attention, a format is refused and removes nothing, and the next
    // start puts it back.
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/.1A.swap/SAVE");
    std::ofstream(dir_ + "/.1A.swap/SAVE/DATA") << "kept";
    const auto before = Tree();
    FailCalls({{Call::Rename, 0}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(-6, Done(sceMcFormat(0, 0)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("memory card 1A: the card needs attention: its folder waits at '" + dir_ +
                                           "/.1A.swap'"))
        << said;
    EXPECT_NE(std::string::npos, said.find("not formatted: the card needs attention: its folder, left beside it by a "
                                           "format that did not finish, could not be put back"))
        << said;
    EXPECT_EQ(before, Tree());
    Restart();
    EXPECT_EQ("kept", ReadFile(0, 0, "/SAVE/DATA"));
}

// A format failing at any step of either way of emptying the card (one
// exchange of names, or renames where the host has none), and then failing
// to undo what it did, leaves the card as the player finds it or, needing
// attention, where the next start puts it back: after the next start every
// profile is on the card with its bytes. A format said to succeed did: its
// old folder is not put back. Either way the card's next format leaves the
// card empty and nothing beside it.
TEST_F(MemoryCard, AFormatFailingAtAnyStepKeepsTheCard) {
    using C = Call;
    const struct {
        const char* what;
        bool exchange;
        std::vector<Injection> fail;
        int result;
        const char* said;
        bool putBackAtStart;
    } cases[] = {
        // One exchange with an empty folder made at ".1A.held", a sync, the
        // old folder renamed ".1A.gone" (rename 1), a sync; undone by
        // renaming ".1A.held" back over the empty folder.
        {"the exchange", true, {{C::Exchange, 1}}, -5, "could not be exchanged for an empty folder", false},
        {"the exchange, then the empty folder's removal", true, {{C::Exchange, 1}, {C::Rmdir, 1}}, -5,
         "stays beside the card", false},
        {"the sync", true, {{C::Sync, 1}}, -5, "could not be synced: Input/output error", false},
        {"the sync, then the put-back", true, {{C::Sync, 1}, {C::Rename, 1}}, -6, "could not be put back from", true},
        {"the rename", true, {{C::Rename, 1}}, -5, "could not be renamed", false},
        {"the rename, then the put-back", true, {{C::Rename, 1}, {C::Rename, 2}}, -6, "could not be put back from",
         true},
        {"the last sync", true, {{C::Sync, 2}}, 0, "formatted, but the folder", false},
        // Renames: the empty folder to ".1A.new" (1), the card's folder to
        // ".1A.held" (2), the empty folder into its place (3), a sync,
        // ".1A.held" renamed ".1A.gone" (4), a sync; undone by renaming
        // ".1A.held" back.
        {"the first rename", false, {{C::Rename, 1}}, -5, "could not be renamed", false},
        {"the second rename", false, {{C::Rename, 2}}, -5, "could not be renamed", false},
        {"the third rename", false, {{C::Rename, 3}}, -5, "could not take the place of", false},
        {"the third rename, then the put-back", false, {{C::Rename, 3}, {C::Rename, 4}}, -6,
         "could not be put back from", true},
        {"the sync", false, {{C::Sync, 1}}, -5, "could not be synced: Input/output error", false},
        {"the sync, then the put-back", false, {{C::Sync, 1}, {C::Rename, 4}}, -6, "could not be put back from", true},
        {"the fourth rename", false, {{C::Rename, 4}}, -5, "could not be renamed", false},
        {"the fourth rename, then the put-back", false, {{C::Rename, 4}, {C::Rename, 5}}, -6,
         "could not be put back from", true},
        {"the last sync", false, {{C::Sync, 2}}, 0, "formatted, but the folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exchange ? "one exchange: " : "renames: ") + c.what);
        EmptyCardsAndRestart();
        ThreeProfiles();
        const auto before = CardTree();
        FailCalls(c.fail, c.exchange);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.result, Done(sceMcFormat(0, 0)));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        EXPECT_EQ(c.result == -6, said.find("the card needs attention") != std::string::npos) << said;
        const std::string started = Restart();
        EXPECT_EQ(c.putBackAtStart, started.find("an interrupted format was undone") != std::string::npos) << started;
        if (c.result < 0) {
            EXPECT_EQ(before, CardTree());
        } else {
            const std::map<std::string, std::string> empty = {{dir_ + "/1A", "<folder>"}};
            EXPECT_EQ(empty, CardTree());
        }
        EXPECT_EQ(0, Done(sceMcFormat(0, 0)));
        const std::map<std::string, std::string> empty = {{dir_ + "/1A", "<folder>"}};
        EXPECT_EQ(empty, Tree());
    }
}

// The name a message gives in quotes after `lead`, or "".
std::string NamedAfter(const std::string& said, const std::string& lead) {
    const std::size_t at = said.find(lead);
    if (at == std::string::npos) return {};
    const std::size_t from = at + lead.size(), to = said.find('\'', from);
    return to == std::string::npos ? std::string() : said.substr(from, to - from);
}

// Two faults in one sitting lose no profile. A put-back that fails, at each
// point where the card's folder goes back (a format's undo after its sync,
// after its rename to ".1A.gone" or after its empty folder's way in, either
// way of emptying the card, and the server's start over a folder a format
// left), leaves the card needing attention: its files answer so (never
// "not found"), and a save, a new profile, a delete and a second format in
// the same sitting each try the put-back again and, while it fails, are
// refused, making no fresh card folder; the profiles wait where the message
// says. A leftover holding profiles beside a card folder holding its own is
// kept under the name the message gives, and no format removes it (a
// format refuses while it cannot be moved out of the way). No line is said
// twice for one state. After the next start every profile is on the card,
// or at that name.
TEST_F(MemoryCard, TwoFaultsInOneSittingLoseNoProfile) {
    using C = Call;
    const Names putBack = Renames("/.1A.held", "/1A");
    std::map<std::string, std::string> three;
    for (const char* profile : {"P1", "P2", "P3"}) {
        three[std::string("/") + profile] = "<folder>";
        for (const char* file : {"A", "B", "C"})
            three[std::string("/") + profile + "/" + file] = std::string(profile) + "/" + file;
    }
    auto changed = three; // after the save, the new profile and the delete
    changed["/P1/A"] = "saved";
    changed["/P4"] = "<folder>";
    changed.erase("/P3/C");
    const std::map<std::string, std::string> other = {{"/Q1", "<folder>"}, {"/Q1/A", "kept"}};
    // Another set of profiles, written on card 1B and moved to `to`.
    const auto otherProfiles = [this](const std::string& to) {
        fs::create_directories(dir_ + "/1B");
        EXPECT_EQ(0, Done(sceMcMkdir(0, 1, "Q1")));
        EXPECT_TRUE(WriteFile(0, 1, "Q1/A", "kept"));
        fs::rename(dir_ + "/1B", dir_ + to);
    };
    const auto formatFault = [this](std::vector<Injection> fail, bool exchange) {
        return [this, fail, exchange] {
            ThreeProfiles();
            FailCalls(fail, exchange);
            EXPECT_EQ(-6, Done(sceMcFormat(0, 0)));
        };
    };
    // The three profiles at ".1A.swap", where an earlier build's format
    // left them, card 1A's folder missing; the server starts over them.
    const auto startFault = [this](std::vector<Injection> fail) {
        return [this, fail] {
            ThreeProfiles();
            platform::iop::ResetMcServ();
            fs::rename(dir_ + "/1A", dir_ + "/.1A.swap");
            FailCalls(fail);
            platform::iop::StartMcServ();
        };
    };
    const struct {
        const char* what;
        std::function<void()> setup; // the first fault, and what it meets
        int writes;                  // the save's, the new profile's and the delete's result
        int format;                  // the second format's
        std::function<void()> beforeFormat;
        bool kept; // the other profiles wait beside the card, kept
    } cases[] = {
        {"a format's exchange, its sync and the put-back refused",
         formatFault({{C::Sync, 1}, {C::Rename, 0, putBack}}, true), -6, -6, {}, false},
        {"a format's exchange, its rename to .1A.gone and the put-back refused",
         formatFault({{C::Rename, 0, Renames("/.1A.held", "")}}, true), -6, -6, {}, false},
        {"a format's renames, the empty folder's way in and the put-back refused",
         formatFault({{C::Rename, 1, Renames("/.1A.new", "/1A")}, {C::Rename, 0, putBack}}, false), -6, -6, {}, false},
        {"a format's renames, its sync and the put-back refused",
         formatFault({{C::Sync, 1}, {C::Rename, 0, putBack}}, false), -6, -6, {}, false},
        {"the start's put-back refused", startFault({{C::Rename, 0, Renames("/.1A.swap", "/1A")}}), -6, -6, {}, false},
        {"the start's put-back refused once: the save puts the card back",
         startFault({{C::Rename, 1, Renames("/.1A.swap", "/1A")}}), 0, 0, {}, false},
        {"two leftovers holding profiles at the start",
         [&, this] {
             ThreeProfiles();
             platform::iop::ResetMcServ();
             fs::rename(dir_ + "/1A", dir_ + "/.1A.swap");
             otherProfiles("/.1A.old");
             platform::iop::StartMcServ();
         },
         0, 0, {}, true},
        {"a leftover holding a profile beside the card's at the format's first step", [this] { ThreeProfiles(); }, 0, 0,
         [&] { otherProfiles("/.1A.old"); }, true},
        {"a leftover holding a profile beside the card's that cannot be moved",
         [&, this] {
             ThreeProfiles();
             otherProfiles("/.1A.old");
             FailCalls({{C::Rename, 0, Renames("/.1A.old", "")}});
         },
         0, -5, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyCardsAndRestart();
        testing::internal::CaptureStderr();
        c.setup();
        const int saved = Save(0, 0, "P1/A", "saved");
        const int made = Done(sceMcMkdir(0, 0, "P4"));
        const int deleted = Done(sceMcDelete(0, 0, "P3/C"));
        const std::string read = ReadFile(0, 0, "P2/A");
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.writes, saved);
        EXPECT_EQ(c.writes, made);
        EXPECT_EQ(c.writes, deleted);
        if (c.writes == 0) {
            EXPECT_EQ(changed, TreeOf(dir_ + "/1A"));
        } else {
            EXPECT_EQ("<-6>", read) << "the card's files need attention; they are there";
            int free = 0;
            EXPECT_EQ(-1, Info(0, 0, &free)) << "a formatted card, new since it went aside";
            EXPECT_EQ(8000 - 3 - 9, free) << "what its folder holds where it waits";
            EXPECT_EQ(three, TreeOf(NamedAfter(said, "its folder waits at '"))) << said;
            EXPECT_TRUE(TreeOf(dir_ + "/1A").empty()) << "no card folder made afresh holds what was refused";
        }
        if (c.beforeFormat) c.beforeFormat();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.format, Done(sceMcFormat(0, 0)));
        said += testing::internal::GetCapturedStderr();
        std::map<std::string, int> lines;
        std::istringstream text(said);
        for (std::string line; std::getline(text, line);) EXPECT_EQ(1, ++lines[line]) << line;
        said += Restart();
        if (c.format == 0) {
            EXPECT_TRUE(TreeOf(dir_ + "/1A").empty());
        } else {
            EXPECT_EQ(c.writes == 0 ? changed : three, TreeOf(dir_ + "/1A"));
        }
        if (c.kept) {
            const std::string kept = NamedAfter(said, "both are kept, it as '");
            EXPECT_EQ(dir_ + "/1A.kept", kept) << said;
            EXPECT_EQ(other, TreeOf(kept));
        }
        for (const auto& [path, bytes] : Tree())
            EXPECT_TRUE(path.rfind(dir_ + "/1A/", 0) == 0 || path == dir_ + "/1A" ||
                        (c.kept && path.rfind(dir_ + "/1A.kept", 0) == 0))
                << path << " is left beside the card";
    }
}

// Every line the card server prints goes through the program's print with
// its kind, so the warning check hears each failure (a gated run then ends
// with exit code 6): a save refused at its rename, a save whose folder sync
// failed after it, a write-protected card, a card needing attention. The
// put-back of an interrupted format is no failure, and is not counted.
TEST_F(MemoryCard, TheWarningCheckHearsTheServersFailures) {
    const std::string list = dir_ + "-expected.txt";
    std::ofstream(list) << "memory card 2D: nothing of this test\n    no line of the test is expected\n";
    const struct {
        const char* what;
        std::function<void()> run;
        const char* heard; // the line said as unexpected, or nullptr: none
    } cases[] = {
        {"a save refused at its rename",
         [] {
             FailCalls({{Call::Rename, 1}});
             EXPECT_FALSE(WriteFile(0, 0, "/DATA", "new"));
         },
         "/1A/DATA' was not saved: Input/output error"},
        {"a save whose folder sync failed after its rename",
         [] {
             FailCalls({{Call::Sync, 1}});
             EXPECT_TRUE(WriteFile(0, 0, "/DATA", "new"));
         },
         "/1A/DATA' was saved, but the folder '"},
        {"a write-protected card",
         [this] {
             fs::permissions(dir_ + "/1A", fs::perms::owner_write, fs::perm_options::remove);
             EXPECT_FALSE(WriteFile(0, 0, "/DATA", "new"));
             fs::permissions(dir_ + "/1A", fs::perms::owner_write, fs::perm_options::add);
         },
         "/1A/DATA' was not saved: the folder '"},
        {"a card needing attention",
         [this] {
             platform::iop::ResetMcServ();
             fs::rename(dir_ + "/1A", dir_ + "/.1A.swap");
             FailCalls({{Call::Rename, 0}});
             platform::iop::StartMcServ();
         },
         "memory card 1A: the card needs attention: its folder waits at '"},
        {"a put-back at the start",
         [this] {
             platform::iop::ResetMcServ();
             fs::rename(dir_ + "/1A", dir_ + "/.1A.swap");
             platform::iop::StartMcServ();
         },
         nullptr},
    };
    platform::Settings& settings = platform::GetSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyCardsAndRestart();
        ASSERT_TRUE(WriteFile(0, 0, "/DATA", "old"));
        settings.warningsFile = list;
        platform::ArmGameWarnings();
        testing::internal::CaptureStderr();
        c.run();
        const long long unexpected = platform::UnexpectedGameWarnings();
        const int exit = platform::GameWarningsExitCode();
        const std::string said = testing::internal::GetCapturedStderr();
        settings.warningsFile.clear();
        platform::ArmGameWarnings();
        platform::iop::mc::Host() = platform::iop::mc::RealHostCalls();
        if (c.heard) {
            EXPECT_EQ(1, unexpected) << said;
            EXPECT_EQ(6, exit);
            EXPECT_NE(std::string::npos, said.find("unexpected game warning: memory card 1A: ")) << said;
            EXPECT_NE(std::string::npos, said.find(c.heard)) << said;
        } else {
            EXPECT_EQ(0, unexpected) << said;
            EXPECT_EQ(0, exit);
            EXPECT_NE(std::string::npos, said.find("an interrupted format was undone")) << said;
        }
    }
}

// A save whose rename fails and whose temporary file then cannot be removed
// either says so, naming the file, and keeps the old file. The server's
// next start removes what saves left: only regular files of the temporary
// name, "NAME.tmp" with NAME a card name (1 to 32 bytes), each said.
TEST_F(MemoryCard, ASaveThatCannotCleanUpSaysSoAndTheNextStartRemovesItsTemporary) {
    ASSERT_EQ(0, Done(sceMcMkdir(0, 0, "/SAVE")));
    ASSERT_TRUE(WriteFile(0, 0, "/SAVE/DATA", "old"));
    FailCalls({{Call::Rename, 1}, {Call::Remove, 1}});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFile(0, 0, "/SAVE/DATA", "new", SCE_RDWR | SCE_TRUNC));
    std::string said = testing::internal::GetCapturedStderr();
    const std::string tmp = dir_ + "/1A/SAVE/DATA.tmp";
    EXPECT_NE(std::string::npos, said.find("memory card 1A: '" + dir_ + "/1A/SAVE/DATA' was not saved: Input/output "
                                           "error; its temporary file '" + tmp +
                                           "' could not be removed: Input/output error; the card's next start "
                                           "removes it"))
        << said;
    EXPECT_TRUE(fs::is_regular_file(tmp));
    EXPECT_EQ("old", ReadFile(0, 0, "/SAVE/DATA"));

    const std::string card = dir_ + "/1A";
    const std::string longName(33, 'n');
    std::ofstream(card + "/icon.sys.tmp") << "left";
    std::ofstream(card + "/NOTE.tmpx") << "a card file";
    std::ofstream(card + "/" + longName + ".tmp") << "not a card name's";
    fs::create_directories(card + "/DIR.tmp");
    std::ofstream(dir_ + "/outside.tmp") << "outside the card";
    fs::create_symlink(dir_ + "/outside.tmp", card + "/LINK.tmp");
    said = Restart();
    for (const std::string& gone : {tmp, card + "/icon.sys.tmp"}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
        EXPECT_NE(std::string::npos, said.find("'" + gone + "', left by a save that did not finish, was removed"))
            << said;
    }
    for (const std::string& kept : {card + "/NOTE.tmpx", card + "/" + longName + ".tmp", card + "/DIR.tmp",
                                    card + "/LINK.tmp", dir_ + "/outside.tmp"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    EXPECT_EQ("old", ReadFile(0, 0, "/SAVE/DATA"));
}

// A card reports no more free space than the host disk has left, so that
// a save on a nearly full disk is refused as on a full card, before it
// begins. A save or new folder that fails removes the folders it made (card
// 1A's first folder), never what was there before.
TEST_F(MemoryCard, FreeSpaceIsTheHostsAtMostAndAFailedSaveLeavesNothingItMade) {
    const struct {
        std::uint64_t hostBytes;
        int free;
    } spaces[] = {{std::uint64_t{1} << 40, 8000}, {10 * 1024 + 1023, 10}, {1023, 0}, {0, 0}};
    for (const auto& c : spaces) {
        SCOPED_TRACE(c.hostBytes);
        HostFree(c.hostBytes);
        int free = -1;
        Info(0, 0, &free);
        EXPECT_EQ(c.free, free);
    }
    // No folder without room for it; a file only where its clusters fit.
    HostFree(0);
    EXPECT_EQ(-3, Done(sceMcMkdir(0, 0, "/SAVE")));
    EXPECT_FALSE(WriteFile(0, 0, "/DATA", "x"));
    HostFree(3 * 1024);
    EXPECT_TRUE(WriteFile(0, 0, "/DATA", std::string(2500, 'a')));
    EXPECT_FALSE(WriteFile(0, 0, "/MORE", std::string(3100, 'b')));
    EXPECT_FALSE(fs::exists(dir_ + "/1A/MORE"));
    platform::iop::mc::Host() = platform::iop::mc::RealHostCalls();

    const struct {
        const char* what;
        bool cardFolder; // card 1A's folder is there, holding /SAVE, before the request
        std::function<bool()> request;
        std::map<std::string, std::string> after; // card 1A's names
    } failed[] = {
        {"card 1A's first save", false, [] { return WriteFile(0, 0, "/DATA", "new"); }, {}},
        {"card 1A's first new folder", false, [] { return Done(sceMcMkdir(0, 0, "/SAVE")) == 0; }, {}},
        {"a save on a card with a folder", true, [] { return WriteFile(0, 0, "/SAVE/DATA", "new"); },
         {{dir_ + "/1A", "<folder>"}, {dir_ + "/1A/SAVE", "<folder>"}}},
    };
    for (const auto& c : failed) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ + "/1A");
        if (c.cardFolder) {
            ASSERT_EQ(0, Done(sceMcMkdir(0, 0, "/SAVE")));
        }
        // The save's rename, or the new folder's sync (after card 1A's
        // folder's), fails.
        FailCalls({{Call::Rename, 1}, {Call::Sync, 2}});
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.request());
        testing::internal::GetCapturedStderr();
        platform::iop::mc::Host() = platform::iop::mc::RealHostCalls();
        EXPECT_EQ(c.after, CardTree());
    }
}

TEST_F(MemoryCard, FilesAreWrittenWholeAtClose) {
    EXPECT_EQ(0, Done(sceMcMkdir(0, 0, "/SAVE")));
    EXPECT_EQ(-4, Done(sceMcMkdir(0, 0, "/SAVE"))); // exists
    EXPECT_TRUE(fs::is_directory(dir_ + "/1A/SAVE"));
    ASSERT_TRUE(WriteFile(0, 0, "/SAVE/DATA", std::string(2500, 'a')));
    EXPECT_EQ(std::string(2500, 'a'), ReadFile(0, 0, "/SAVE/DATA"));
    EXPECT_EQ(2500u, fs::file_size(dir_ + "/1A/SAVE/DATA"));
    // One cluster for the folder, three for the file.
    int free = 0;
    Info(0, 0, &free);
    EXPECT_EQ(8000 - 4, free);

    // A save cut short before its close (the program stopped) leaves the
    // file as it was; a stale temporary file is no file of the card.
    const int fd = Done(sceMcOpen(0, 0, "/SAVE/DATA", SCE_WRONLY));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(3, Done(sceMcWrite(fd, "bbb", 3)));
    platform::iop::ResetMcServ();
    platform::iop::StartMcServ();
    EXPECT_EQ(std::string(2500, 'a'), ReadFile(0, 0, "/SAVE/DATA"));
    std::ofstream(dir_ + "/1A/SAVE/DATA.tmp") << "stale";
    // Writing over the start keeps the rest.
    ASSERT_TRUE(WriteFile(0, 0, "/SAVE/DATA", "bbb", SCE_WRONLY));
    std::ifstream in(dir_ + "/1A/SAVE/DATA", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("bbb" + std::string(2497, 'a'), all);
    EXPECT_FALSE(fs::exists(dir_ + "/1A/SAVE/DATA.tmp"));
    EXPECT_EQ(-4, Done(sceMcOpen(0, 0, "/SAVE/NONE", SCE_RDONLY)));
    EXPECT_EQ(-4, Done(sceMcOpen(0, 0, "/NODIR/F", SCE_CREAT | SCE_RDWR)));
}

// A file opened with SCE_TRUNC is what is written to it, nothing of the old
// file after; until its close the old file stays. A folder without its
// owner's write permission is read-only to the card (root included): the
// write and a new folder are refused with a message, and the file on the
// card stays whole.
TEST_F(MemoryCard, TruncatedWritesAndReadOnlyFolders) {
    ASSERT_TRUE(WriteFile(0, 0, "/DATA", std::string(3000, 'a')));
    const int fd = Done(sceMcOpen(0, 0, "/DATA", SCE_WRONLY | SCE_TRUNC));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(3, Done(sceMcWrite(fd, "bbb", 3)));
    EXPECT_EQ(std::string(3000, 'a'), ReadFile(0, 0, "/DATA")) << "the old file until the close";
    EXPECT_EQ(0, Done(sceMcClose(fd)));
    EXPECT_EQ("bbb", ReadFile(0, 0, "/DATA"));

    ASSERT_EQ(0, Done(sceMcMkdir(0, 0, "/SAVE")));
    ASSERT_TRUE(WriteFile(0, 0, "/SAVE/DATA", "old"));
    const struct {
        const char* folder;
        const char* file;
    } locked[] = {{"/1A/SAVE", "/SAVE/DATA"}, {"/1A", "/DATA"}, {"/1A", "/SAVE/DATA"}};
    for (const auto& c : locked) {
        SCOPED_TRACE(c.folder);
        const std::string folder = dir_ + c.folder;
        const std::string before = ReadFile(0, 0, c.file);
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(WriteFile(0, 0, c.file, "new", SCE_CREAT | SCE_RDWR | SCE_TRUNC));
        EXPECT_EQ(-5, Done(sceMcMkdir(0, 0, "/SAVE/SUB")));
        const std::string said = testing::internal::GetCapturedStderr();
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_NE(std::string::npos, said.find("the folder '" + folder + "' is read-only")) << said;
        EXPECT_EQ(before, ReadFile(0, 0, c.file));
        EXPECT_FALSE(fs::exists(dir_ + "/1A" + c.file + ".tmp"));
    }
    EXPECT_TRUE(WriteFile(0, 0, "/SAVE/DATA", "new", SCE_WRONLY | SCE_TRUNC));
    EXPECT_EQ("new", ReadFile(0, 0, "/SAVE/DATA"));
}

// A card is write-protected whichever level is read-only: the cards'
// folder, the card's folder or the profile folder. Saves, new folders,
// deletes and formats are all refused with a message naming the folder, and
// every file stays (root included, where the host would let them through).
TEST_F(MemoryCard, AWriteProtectedCardRefusesEveryChangeAtEveryLevel) {
    const struct {
        const char* level;
        std::string folder;
    } levels[] = {{"cards' folder", dir_}, {"card folder", dir_ + "/1A"}, {"profile folder", dir_ + "/1A/SAVE"}};
    for (const auto& c : levels) {
        SCOPED_TRACE(c.level);
        ASSERT_TRUE(fs::is_directory(dir_ + "/1A/SAVE") || Done(sceMcMkdir(0, 0, "/SAVE")) == 0);
        ASSERT_TRUE(WriteFile(0, 0, "/SAVE/DATA", "kept"));
        fs::permissions(c.folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(WriteFile(0, 0, "/SAVE/DATA", "new", SCE_CREAT | SCE_RDWR | SCE_TRUNC));
        EXPECT_EQ(-5, Done(sceMcMkdir(0, 0, "/SAVE/SUB")));
        EXPECT_EQ(-5, Done(sceMcDelete(0, 0, "/SAVE/DATA")));
        EXPECT_EQ(-5, Done(sceMcFormat(0, 0)));
        const std::string said = testing::internal::GetCapturedStderr();
        fs::permissions(c.folder, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_NE(std::string::npos, said.find("was not deleted: the folder '" + c.folder + "' is read-only")) << said;
        EXPECT_NE(std::string::npos, said.find("not formatted: the folder '" + c.folder + "' is read-only")) << said;
        EXPECT_EQ("kept", ReadFile(0, 0, "/SAVE/DATA"));
        EXPECT_FALSE(fs::exists(dir_ + "/1A/SAVE/SUB"));
    }
    // The profile folder itself, read-only and empty, is not deleted.
    ASSERT_EQ(0, Done(sceMcDelete(0, 0, "/SAVE/DATA")));
    fs::permissions(dir_ + "/1A/SAVE", fs::perms::owner_write, fs::perm_options::remove);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-5, Done(sceMcDelete(0, 0, "/SAVE")));
    testing::internal::GetCapturedStderr();
    fs::permissions(dir_ + "/1A/SAVE", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(fs::is_directory(dir_ + "/1A/SAVE"));
    EXPECT_EQ(0, Done(sceMcDelete(0, 0, "/SAVE")));
    EXPECT_EQ(0, Done(sceMcFormat(0, 0)));

    // A read-only cards' folder holding no card folder yet: card 1A's first
    // save makes none.
    fs::remove_all(dir_ + "/1A");
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFile(0, 0, "/DATA", "new"));
    EXPECT_EQ(-5, Done(sceMcMkdir(0, 0, "/SAVE")));
    const std::string said = testing::internal::GetCapturedStderr();
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_NE(std::string::npos, said.find("the folder '" + dir_ + "' is read-only")) << said;
    EXPECT_FALSE(fs::exists(dir_ + "/1A"));
}

// A folder sync that fails (the names just made, or just removed, may not
// outlive a power loss) fails the request with a message where nothing is
// changed yet: a new folder, card 1A's first folder and a format (which
// puts the card back as it was). A folder the failed request made is
// removed again. A save whose rename put the new bytes in place, and a
// delete, have happened all the same: they succeed, and say the sync failed.
TEST_F(MemoryCard, AFailedFolderSyncIsAFailedRequest) {
    const struct {
        const char* what;
        bool cardFolder; // the card's folder is there, holding "/DATA" "old", before the request
        std::function<int()> request;
        int result;
        const char* said;
        const char* after; // what "/DATA" reads afterwards
        const char* gone;  // a folder the request made, not left behind
    } cases[] = {
        {"the first save's card folder", false, [] { return WriteFile(0, 0, "/DATA", "x") ? 0 : -5; }, -5,
         "cannot make the folder '", "<-4>", "/1A"},
        {"a save", true, [] { return WriteFile(0, 0, "/DATA", "new") ? 0 : -5; }, 0,
         "/1A/DATA' was saved, but the folder '", "new", nullptr},
        {"a new folder", true, [] { return Done(sceMcMkdir(0, 0, "/SAVE")); }, -5, "/1A/SAVE' was not made", "old",
         "/1A/SAVE"},
        {"a format", true, [] { return Done(sceMcFormat(0, 0)); }, -5, "not formatted: the folder '", "old", nullptr},
        {"a delete", true, [] { return Done(sceMcDelete(0, 0, "/DATA")); }, 0,
         "/1A/DATA' was deleted, but the folder '", "<-4>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ + "/1A");
        if (c.cardFolder) {
            ASSERT_TRUE(WriteFile(0, 0, "/DATA", "old"));
        }
        platform::iop::mc::FailFolderSyncs(true);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.result, c.request());
        const std::string said = testing::internal::GetCapturedStderr();
        platform::iop::mc::FailFolderSyncs(false);
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        EXPECT_EQ(c.after, ReadFile(0, 0, "/DATA"));
        if (c.gone) {
            EXPECT_FALSE(fs::exists(dir_ + c.gone));
        }
    }
}

// A host file larger than the card (a profile's data file extended to 2 GB
// once took minutes and gigabytes to open) is a damaged file: refused at
// open, with a message naming it, and never read; a read takes the bytes
// asked for from the host file, at the position reached.
TEST_F(MemoryCard, AFileLargerThanTheCardIsDamagedAndReadsTakeWhatIsAsked) {
    ASSERT_TRUE(WriteFile(0, 0, "/DATA", std::string(3000, 'x') + "tail"));
    const std::string host = dir_ + "/1A/DATA";
    fs::resize_file(host, 2ull << 30); // sparse: nothing is written
    testing::internal::CaptureStderr();
    EXPECT_EQ(-5, Done(sceMcOpen(0, 0, "/DATA", SCE_RDONLY)));
    EXPECT_EQ(-5, Done(sceMcOpen(0, 0, "/DATA", SCE_RDWR)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("\"/DATA\" is larger than the card")) << said;
    fs::resize_file(host, 3004);
    const int fd = Done(sceMcOpen(0, 0, "/DATA", SCE_RDONLY));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(3000, Done(sceMcSeek(fd, 3000, 0)));
    char four[8] = {};
    EXPECT_EQ(4, Done(sceMcRead(fd, four, sizeof four)));
    EXPECT_EQ("tail", std::string(four));
    EXPECT_EQ(0, Done(sceMcRead(fd, four, sizeof four)));
    EXPECT_EQ(-5, Done(sceMcWrite(fd, "no", 2)));
    EXPECT_EQ(0, Done(sceMcClose(fd)));
}

// Saves that fail say why on standard error; a card folder that is a file
// holds no card (1A included) rather than a usable one.
TEST_F(MemoryCard, FailedSavesAndDeletesSayWhyAndAFileIsNoCard) {
    fs::create_directories(dir_ + "/1A/FOLDER");
    std::ofstream(dir_ + "/1A/FOLDER/F") << "x";
    testing::internal::CaptureStderr();
    EXPECT_EQ(-5, Done(sceMcOpen(0, 0, "/FOLDER", SCE_RDWR)));
    EXPECT_EQ(-5, Done(sceMcDelete(0, 0, "/FOLDER"))); // not empty
    // The save's temporary name taken by a folder: the write cannot happen,
    // and the message names the leftover in the way.
    fs::create_directories(dir_ + "/1A/DATA.tmp/inside");
    const int fd = Done(sceMcOpen(0, 0, "/DATA", SCE_CREAT | SCE_RDWR));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(2, Done(sceMcWrite(fd, "ok", 2)));
    EXPECT_EQ(-5, Done(sceMcClose(fd)));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("memory card 1A: '" + dir_ + "/1A/FOLDER' cannot be written: it is a folder")) << said;
    EXPECT_NE(std::string::npos,
              said.find("memory card 1A: '" + dir_ + "/1A/FOLDER' was not deleted: Directory not empty"))
        << said;
    EXPECT_NE(std::string::npos, said.find("memory card 1A: '" + dir_ + "/1A/DATA' was not saved: '" + dir_ +
                                              "/1A/DATA.tmp' is in the way: it is a folder")) << said;

    fs::remove_all(dir_ + "/1A");
    std::ofstream(dir_ + "/1A") << "a file";
    std::ofstream(dir_ + "/1B") << "a file";
    testing::internal::CaptureStderr();
    EXPECT_EQ(-10, Info(0, 0));
    EXPECT_EQ(-10, Info(0, 1));
    EXPECT_EQ(-10, Info(0, 0));
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("memory card 1A: '" + dir_ + "/1A' is not a folder: no card there")) << said;
    EXPECT_EQ(said.find("memory card 1A"), said.rfind("memory card 1A")) << said;
    EXPECT_EQ(-10, Done(sceMcOpen(0, 0, "/DATA", SCE_CREAT | SCE_RDWR)));
}

// Card 1A is in without a folder of its own, which its first write makes:
// only where that folder can be made. A cards' folder that is a file (or a
// file further up) holds no card, said once, and nothing is written.
TEST_F(MemoryCard, CardOneAIsAbsentWhenItsFolderCannotBeMade) {
    const std::string file = dir_ + "/cards";
    std::ofstream(file) << "a file";
    for (const std::string& cards : {file, file + "/below"}) {
        SCOPED_TRACE(cards);
        platform::GetSettings().cardsDir = cards;
        platform::iop::ResetMcServ();
        platform::iop::StartMcServ();
        testing::internal::CaptureStderr();
        EXPECT_EQ(-10, Info(0, 0));
        EXPECT_EQ(-10, Info(0, 0));
        EXPECT_EQ(-10, Done(sceMcMkdir(0, 0, "SAVE")));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find("memory card 1A: '" + file + "' is not a folder: no card there")) << said;
        EXPECT_EQ(said.find("memory card 1A"), said.rfind("memory card 1A")) << said;
    }
    // A cards' folder still to be made (its parent a folder) holds card 1A.
    platform::GetSettings().cardsDir = dir_ + "/new/cards";
    platform::iop::ResetMcServ();
    platform::iop::StartMcServ();
    EXPECT_EQ(-1, Info(0, 0));
    EXPECT_TRUE(WriteFile(0, 0, "/DATA", "ok"));
    EXPECT_EQ("ok", ReadFile(0, 0, "/DATA"));
    platform::GetSettings().cardsDir = dir_;
}

TEST_F(MemoryCard, NamesStayInsideTheCard) {
    fs::create_directories(dir_ + "/1A");
    fs::create_directories(dir_ + "/outside");
    std::ofstream(dir_ + "/outside/secret") << "no";
    fs::create_directory_symlink(dir_ + "/outside", dir_ + "/1A/link");
    const char* const refused[] = {"/../outside/secret", "..", "/a/../b", "/.", "", "/",
                                   "/link/secret", "/123456789012345678901234567890123"};
    for (const char* name : refused) {
        EXPECT_EQ(-5, Done(sceMcOpen(0, 0, name, SCE_RDONLY))) << name;
        EXPECT_EQ(-5, Done(sceMcOpen(0, 0, name, SCE_CREAT | SCE_RDWR))) << name;
        EXPECT_EQ(-5, Done(sceMcMkdir(0, 0, name))) << name;
    }
    EXPECT_TRUE(WriteFile(0, 0, "/12345678901234567890123456789012", "ok")); // 32 bytes
    EXPECT_EQ("ok", ReadFile(0, 0, "12345678901234567890123456789012"));
}

TEST(ConsoleClock, FixedDateAndTimeInBinaryCodedDecimal) {
    platform::Settings& s = platform::GetSettings();
    s.clockFixed = true;
    s.clockYear = 2003;
    s.clockMonth = 12;
    s.clockDay = 31;
    s.clockHour = 15;
    s.clockMinute = 4;
    s.clockSecond = 5;
    s.clockTwelveHour = false;
    sceCdCLOCK c{};
    ASSERT_EQ(1, sceScfGetLocalTimefromRTC(&c));
    EXPECT_EQ(0x03, c.year);
    EXPECT_EQ(0x12, c.month);
    EXPECT_EQ(0x31, c.day);
    EXPECT_EQ(0x15, c.hour);
    EXPECT_EQ(0x04, c.minute);
    EXPECT_EQ(0x05, c.second);
    EXPECT_EQ(0, sceScfGetTimeNotation());
    s.clockTwelveHour = true;
    EXPECT_EQ(1, sceScfGetTimeNotation());
    // Unfixed: the host's local time, valid BCD.
    s.clockFixed = false;
    s.clockTwelveHour = false;
    ASSERT_EQ(1, sceScfGetLocalTimefromRTC(&c));
    for (unsigned char b : {c.second, c.minute, c.hour, c.day, c.month, c.year}) {
        EXPECT_LT(b & 0xF, 10);
        EXPECT_LT(b >> 4, 10);
    }
    EXPECT_EQ(0, sceScfGetTimeNotation());
}

} // namespace
