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
#include <string>
#include <utility>
#include <vector>

#include "platform/ee/mc.h"
#include "platform/ee/mtap.h"
#include "platform/ee/scf.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "platform/iop/mchost.h"
#include "platform/iop/mcserv.h"
#include "tests/common/HostRefusals.h"

namespace {

namespace fs = std::filesystem;

// The card server's host calls made to fail (EIO) at the calls named, each
// kind counted from the calls' replacement on; the server's reset puts the
// host's own back.
enum class Call { Rename, Exchange, Sync, Rmdir, Kinds };
struct Injection {
    Call call;
    int nth; // from 1
};
struct Injected {
    std::vector<Injection> fail;
    int seen[static_cast<int>(Call::Kinds)] = {};
    std::uint64_t freeBytes = 0;
};
Injected& Inject() {
    static Injected injected;
    return injected;
}
bool Fails(Call call) {
    const int n = ++Inject().seen[static_cast<int>(call)];
    for (const Injection& f : Inject().fail)
        if (f.call == call && f.nth == n) return true;
    return false;
}
// The failures given; `exchange` false: the host has no exchange of two
// names (EINVAL, not counted).
void FailCalls(std::vector<Injection> fail, bool exchange = true) {
    Inject() = Injected{std::move(fail)};
    namespace mc = platform::iop::mc;
    mc::HostCalls& host = mc::Host();
    host.rename = [](const char* a, const char* b) {
        return Fails(Call::Rename) ? EIO : mc::RealHostCalls().rename(a, b);
    };
    if (exchange)
        host.exchange = [](const char* a, const char* b) {
            return Fails(Call::Exchange) ? EIO : mc::RealHostCalls().exchange(a, b);
        };
    else
        host.exchange = [](const char*, const char*) { return EINVAL; };
    host.syncFolder = [](const char* dir) { return Fails(Call::Sync) ? EIO : mc::RealHostCalls().syncFolder(dir); };
    host.rmdir = [](const char* dir) { return Fails(Call::Rmdir) ? EIO : mc::RealHostCalls().rmdir(dir); };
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
// folder is missing or empty, whichever step it stopped at. What a finished
// format left (".2A.gone") is never put back, nor is a card folder holding
// files of its own replaced.
TEST_F(MemoryCard, AFormatStoppedHalfWayIsUndoneAtTheStart) {
    const struct {
        const char* what;
        std::vector<std::string> folders; // made first
        const char* held;                 // where the card's folder, holding SAVE/DATA "kept", is
        bool putBack;
        const char* said;
    } cases[] = {
        {"between the two renames", {"/.2A.old"}, "/.2A.swap", true, "an interrupted format was undone"},
        {"between the two renames, the empty folder gone", {}, "/.2A.swap", true, "an interrupted format was undone"},
        {"after the empty folder came in", {"/2A"}, "/.2A.swap", true, "an interrupted format was undone"},
        {"after the exchange", {"/2A"}, "/.2A.old", true, "an interrupted format was undone"},
        {"after the format was sure", {"/2A"}, "/.2A.gone", false, ""},
        {"beside a card folder holding files", {"/2A/OWN"}, "/.2A.old", false, "stays beside the card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        for (const std::string& folder : c.folders) fs::create_directories(dir_ + folder);
        fs::create_directories(dir_ + c.held + "/SAVE");
        std::ofstream(dir_ + c.held + "/SAVE/DATA") << "kept";
        const auto before = Tree();
        const std::string said = Restart();
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        if (c.putBack) {
            EXPECT_NE(std::string::npos, said.find("memory card 2A: an interrupted format was undone")) << said;
            EXPECT_EQ("kept", ReadFile(1, 0, "/SAVE/DATA"));
            const std::map<std::string, std::string> tree = {
                {dir_ + "/2A", "<folder>"}, {dir_ + "/2A/SAVE", "<folder>"}, {dir_ + "/2A/SAVE/DATA", "kept"}};
            EXPECT_EQ(tree, Tree());
        } else {
            EXPECT_EQ(std::string::npos, said.find("undone")) << said;
            EXPECT_EQ(before, Tree());
        }
    }
    // The card's folder cannot be put back (every rename fails): a format
    // is refused and removes nothing, and the next start puts it back.
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/.1A.swap/SAVE");
    std::ofstream(dir_ + "/.1A.swap/SAVE/DATA") << "kept";
    const auto before = Tree();
    FailCalls({{Call::Rename, 1}, {Call::Rename, 2}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(-5, Done(sceMcFormat(0, 0)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("not formatted: the card's folder, left beside it by a format that did not "
                                           "finish, could not be put back"))
        << said;
    EXPECT_EQ(before, Tree());
    Restart();
    EXPECT_EQ("kept", ReadFile(0, 0, "/SAVE/DATA"));
}

// A format failing at any step of either way of emptying the card (one
// exchange of names, or two renames where the host has none), and then
// failing to undo what it did, leaves the card as the player finds it or
// where the next start puts it back: after the next start every profile is
// on the card with its bytes. A format said to succeed did: its old folder
// is not put back. Either way the card's next format leaves the card empty
// and nothing beside it.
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
        // One exchange: the exchange, a sync, the old folder renamed
        // ".1A.gone", a sync; undone by a second exchange.
        {"the exchange", true, {{C::Exchange, 1}}, -5, "could not be exchanged for an empty folder", false},
        {"the sync", true, {{C::Sync, 1}}, -5, "could not be synced: Input/output error", false},
        {"the sync, then the undo", true, {{C::Sync, 1}, {C::Exchange, 2}}, -5, "the next start puts it back", true},
        {"the rename", true, {{C::Rename, 1}}, -5, "could not be renamed", false},
        {"the rename, then the undo", true, {{C::Rename, 1}, {C::Exchange, 2}}, -5, "the next start puts it back", true},
        {"the sync, then the empty folder's removal", true, {{C::Sync, 1}, {C::Rmdir, 1}}, -5, "stays beside the card",
         false},
        {"the last sync", true, {{C::Sync, 2}}, 0, "formatted, but the folder", false},
        // Two renames: the card's folder to ".1A.swap" (1), the empty one in
        // (2), a sync, ".1A.swap" renamed ".1A.gone" (3), a sync; undone by
        // the empty folder out and the card's folder back.
        {"the first rename", false, {{C::Rename, 1}}, -5, "could not be exchanged for an empty folder", false},
        {"the second rename", false, {{C::Rename, 2}}, -5, "could not take the place of", false},
        {"the second rename, then its undo", false, {{C::Rename, 2}, {C::Rename, 3}}, -5, "the next start puts it back",
         true},
        {"the sync", false, {{C::Sync, 1}}, -5, "could not be synced: Input/output error", false},
        {"the sync, then the empty folder's way out", false, {{C::Sync, 1}, {C::Rename, 3}}, -5,
         "the next start puts it back", true},
        {"the sync, then the card folder's way back", false, {{C::Sync, 1}, {C::Rename, 4}}, -5,
         "the next start puts it back", true},
        {"the third rename", false, {{C::Rename, 3}}, -5, "could not be renamed", false},
        {"the third rename, then the empty folder's way out", false, {{C::Rename, 3}, {C::Rename, 4}}, -5,
         "the next start puts it back", true},
        {"the third rename, then the card folder's way back", false, {{C::Rename, 3}, {C::Rename, 5}}, -5,
         "the next start puts it back", true},
        {"the last sync", false, {{C::Sync, 2}}, 0, "formatted, but the folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exchange ? "one exchange: " : "two renames: ") + c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::iop::ResetMcServ();
        platform::iop::StartMcServ();
        ThreeProfiles();
        const auto before = CardTree();
        FailCalls(c.fail, c.exchange);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.result, Done(sceMcFormat(0, 0)));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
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
// outlive a power loss) fails the request with a message: the save of a
// file, a new folder, card 1A's first folder and a format (which puts the
// card back as it was). A folder the failed request made is removed again.
// A delete has happened all the same: it succeeds, and says the sync failed.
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
        {"a save", true, [] { return WriteFile(0, 0, "/DATA", "new") ? 0 : -5; }, -5, "/1A' could not be synced", "new",
         nullptr},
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
