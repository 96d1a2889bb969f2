// Host implementation of the memory-card modules (MCMAN, MCSERV): the cards
// are folders BRONDELS_CARDS/1A ... 2D (controller port 1-2, multitap slot
// A-D). A card is present while its folder exists; card 1A always holds a
// formatted card, its folder made at the first write. File names resolve
// inside the card's folder only. A file written is kept in memory until it
// is closed, then written to "NAME.tmp", synced and renamed over NAME, so a
// file on a card is either whole or as it was, and a folder made is synced
// into the folder it is in; a sync that fails before a change is in place
// fails the request, and a request that fails removes the folders it made.
// A save or delete whose change is in place succeeds even where its
// folder's sync then fails (said, as it may not outlive a power loss). A
// temporary file a failed save could not remove is said, and removed at the
// server's next start. A card's free space is never more than the host disk
// has left. A card is write-protected where the cards' folder, the card's
// folder or a folder inside it on the way has no owner write permission:
// saves, new folders, deletes and formats there are refused whoever runs
// the program. A format removes everything or nothing: it is refused before
// anything goes when the host would refuse to remove something (another
// user's folder, an immutable file), and it empties the card by exchanging
// its folder for an empty one beside it, so whatever then fails to be
// removed lies outside the card (".1A.gone", removed at the card's next
// format). A format that fails puts the card's folder back; where even that
// fails, the folder waits beside the card (".1A.held"; ".1A.old" or
// ".1A.swap" from earlier builds) and the card needs attention: it answers
// as present and formatted, every file request answers kNeedsAttention, and
// every request that writes (and the server's next start) first tries again
// to put the folder back in place of the missing or empty card folder. A
// folder holding files beside a card folder holding files of its own is
// kept under a name the player finds ("1A.kept"). Nothing holding files is
// removed but the folder a format that counted as done emptied the card of.
// Every line the server prints goes through the program's print for the
// user with its kind. The host calls that change the folders go through
// mchost.h's table.
#pragma once

#include <cstdint>
#include <string>

namespace platform::iop {

void StartMcServ();
bool McServRunning();
// Closes every open file, forgets the cards' states and test settings, and
// stops the server (tests; a new sitting).
void ResetMcServ();

namespace mc {

// Result codes of the card requests.
constexpr int kNew = -1;          // GetInfo: a formatted card not seen before
constexpr int kSame = 0;          // GetInfo: the card seen by the last request
constexpr int kUnformatted = -2;  // GetInfo and file calls: the card is not formatted
constexpr int kNoSpace = -3;      // not enough free clusters
constexpr int kNotFound = -4;     // no such file or folder (mkdir: it exists already)
constexpr int kDenied = -5;       // a refused name, a card of the wrong type, a bad handle
constexpr int kNeedsAttention = -6; // the card's folder waits beside it and cannot be put back: nothing is
                                   // read or written
constexpr int kTooManyOpen = -7;  // every file handle is in use
constexpr int kNoCard = -10;      // no card in the slot

constexpr int kCapacityClusters = 8000; // 1 KB clusters of an 8 MB card
constexpr int kFullClusters = 40;       // free clusters a card forced "full" reports

// Open modes.
constexpr int kRead = 0x1;
constexpr int kWrite = 0x2;
constexpr int kCreate = 0x200;
constexpr int kTruncate = 0x400; // the file opened for writing starts empty: what is written is all it holds

// What the pad script's "card LABEL ..." statement makes of a card.
enum class CardForce { None, In, Out, Unformatted, Full, WrongType };
void ForceCard(int code, CardForce force);
// "1A" ... "2D" to card code port * 4 + slot; -1 when not a card label.
int CardCode(const std::string& label);
// The host folder of a card.
std::string CardFolder(int code);

// The requests, run by the memory-card library when they complete.
int GetInfo(int port, int slot, int* type, int* freeClusters, int* formatted);
int Open(int port, int slot, const char* name, int mode);
int Close(int fd);
int Read(int fd, void* buffer, int size);
int Write(int fd, const void* buffer, int size);
int Seek(int fd, int offset, int whence);
int Mkdir(int port, int slot, const char* name);
int Delete(int port, int slot, const char* name);
int Format(int port, int slot);
// Tests: makes every sync of a card's folder fail (EIO) until reset.
void FailFolderSyncs(bool fail);
// Tests: the host cannot exchange two folders' names in one step (as some
// network filesystems), until reset: a format takes its two renames.
void CannotExchangeFolders(bool cannot);
// Free clusters: the capacity less one per started kilobyte of each file
// and one per folder, at most the host disk's free kilobytes
// (kFullClusters for a card forced full).
int FreeClusters(int code);

} // namespace mc
} // namespace platform::iop
