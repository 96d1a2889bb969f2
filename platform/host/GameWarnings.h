// The game's own warnings, heard. The game reports missing data and failed
// set-ups through its prints ("WARNING: ...", "ERROR: ...", "FAILED TO FIND
// ..."), which reach nobody on a console's retail build, and the host's own
// code reports the data it finds missing, unreadable or refused. Here every
// such line can be shown (the `dbg` trace channel) and checked: with
// BRONDELS_WARNINGS naming a file of the lines a run may print, any other
// such line is said on standard error when it first comes, and the frame
// limit's exit then ends the program with exit code 6 instead of 0, so a run
// that meets a new warning fails.
//
// A print says what kind of line it is (`LineKind`): a line of missing,
// refused data, a warning or an error is checked whatever its words. Only a
// free text (`LineKind::Text`: the game's own prints, whose texts are the
// system's and carry no kind) is judged by its words (IsWarningLine).
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace platform {

// What a printed line tells.
enum class LineKind {
    Text,        // free text: a warning when its words say so (IsWarningLine)
    MissingData, // data the run looked for is not there
    RefusedData, // data is there but unreadable or refused
    Warning,     // something went wrong; the run goes on
    Error,       // something failed
};

// One line of the expected list: a pattern (`*` stands for any run of
// characters, the rest is matched as written against the whole line), the
// reason it is expected, and the list's line the pattern stands on.
struct ExpectedWarning {
    std::string pattern;
    std::string reason;
    int line = 0;
    std::string level; // "on level NAME: PATTERN": expected only while level NAME runs
};

// Reads the expected list's text: each entry is a pattern line, followed by
// one or more indented lines giving the reason (an indented line is always
// a reason, even one starting with '#'); unindented lines starting with '#'
// and blank lines are skipped. Blanks are spaces and tabs (a line's one
// carriage return before its line feed is dropped): a line that starts with
// one is indented, a line of only them is blank, and any other character
// (a form feed, a vertical tab) is text, as tests/expected_warnings_met.sh
// reads the list. An entry written "on level NAME: PATTERN" excuses its
// line only while the level NAME is the world's (SetWarningLevel). False
// with `error` naming the line when an
// entry has no reason, or its pattern would match every line (only `*`s and
// blanks).
bool ParseExpectedWarnings(const std::string& text, std::vector<ExpectedWarning>& out, std::string& error);

// The level the world has started (its name, "" before any): the entries
// written for one level excuse their lines only while it runs.
void SetWarningLevel(const std::string& level);

// Whether a free text says something went wrong: it holds "warn", "error",
// "fail" or "is not on the disc" in any case.
bool IsWarningLine(const std::string& line);

// Whether the pattern matches the whole line (`*`: any run of characters).
bool MatchesWarningPattern(const std::string& pattern, const std::string& line);

// Starts the check for a program's run (its entry calls it): forgets what
// an earlier run in this process saw, reads BRONDELS_WARNINGS's list (a
// file that cannot be read or parsed stops the program with exit code 1)
// and takes over the count a hand-off passed on (BRONDELS_SESSION_WARNINGS).
// Without BRONDELS_WARNINGS nothing is checked. With BRONDELS_WARNINGS_MET,
// the first time the run meets an entry it appends "LIST:LINE" (the list's
// file and the entry's line) to that file.
void ArmGameWarnings();

// Every line a print hands on comes here, one or more lines in a text: each
// line of a kind other than Text, and each Text line that IsWarningLine
// finds, is checked against the list: an unexpected one is said on standard
// error the first time its text comes, and counted.
void NoteGameLine(const std::string& text, LineKind kind = LineKind::Text);

// The console's own print (scePrintf), which carries the engine's messages
// and the trace channels' lines, in pieces that need not end a line: each
// finished line that is not a trace line ("CHANNEL: ...") or a screen's
// text as it appears ("text 0x... at (x, y): ...") is noted as a Text line.
void NoteConsoleText(const std::string& text);

// How a print's text reaches the check: as whole lines (NoteGameLine) or as
// pieces of the console print (NoteConsoleText, free text only).
enum class NoteAs { Lines, ConsolePieces };

// The one path every print takes to the check: when it is armed, formats
// the text (as the print does, at most 4,095 characters) and notes it.
void NoteFormatted(LineKind kind, NoteAs as, const char* fmt, va_list args);

// A line of the host's own of the given kind, printed on tty0 (the console's
// standard output channel, where the engine's prints go) and noted.
void Report(LineKind kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// A line of the given kind for the user, printed on standard error (or the
// console hook a test installs) and noted.
void ReportToUser(LineKind kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Whether the check is running (BRONDELS_WARNINGS set and the program's run
// started).
bool GameWarningsArmed();

// The unexpected warning lines seen so far in this sitting.
long long UnexpectedGameWarnings();

// The exit code the frame limit's exit ends with: 0, or 6 after an
// unexpected warning (said once more, with the count, on standard error).
int GameWarningsExitCode();

} // namespace platform
