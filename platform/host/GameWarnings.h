// The game's own warnings, heard. The game reports missing data and failed
// set-ups through its prints ("WARNING: ...", "ERROR: ...", "FAILED TO FIND
// ..."), which reach nobody on a console's retail build. Here every such
// line can be shown (the `dbg` trace channel) and checked: with
// BRONDELS_WARNINGS naming a file of the lines a run may print, any other
// warning, error or failure line is said on standard error when it first
// comes, and the frame limit's exit then ends the program with exit code 6
// instead of 0, so a run that meets a new warning fails.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One line of the expected list: a pattern (`*` stands for any run of
// characters, the rest is matched as written against the whole line) and
// the reason it is expected.
struct ExpectedWarning {
    std::string pattern;
    std::string reason;
};

// Reads the expected list's text: each entry is a pattern line, followed by
// one or more indented lines giving the reason; lines starting with '#'
// and blank lines are skipped. False with `error` naming the line when an
// entry has no reason.
bool ParseExpectedWarnings(const std::string& text, std::vector<ExpectedWarning>& out, std::string& error);

// Whether a line says something went wrong: it holds "warn", "error",
// "fail" or "is not on the disc" in any case.
bool IsWarningLine(const std::string& line);

// Whether the pattern matches the whole line (`*`: any run of characters).
bool MatchesWarningPattern(const std::string& pattern, const std::string& line);

// Starts the check for a program's run (its entry calls it): forgets what
// an earlier run in this process saw, reads BRONDELS_WARNINGS's list (a
// file that cannot be read or parsed stops the program with exit code 1)
// and takes over the count a hand-off passed on (BRONDELS_SESSION_WARNINGS).
// Without BRONDELS_WARNINGS nothing is checked.
void ArmGameWarnings();

// Every line the game prints (its own print, the engine's, an error for
// the user) comes here, one or more lines in a text: each unexpected
// warning line is said on standard error the first time its text comes,
// and counted.
void NoteGameLine(const std::string& line);

// The console's own print (scePrintf), which carries the engine's messages
// and the trace channels' lines, in pieces that need not end a line: each
// finished line that is not a trace line ("CHANNEL: ...") or a screen's
// text as it appears ("text 0x... at (x, y): ...") is noted as above.
void NoteConsoleText(const std::string& text);

// Whether the check is running (BRONDELS_WARNINGS set and the program's run
// started).
bool GameWarningsArmed();

// The unexpected warning lines seen so far in this sitting.
long long UnexpectedGameWarnings();

// The exit code the frame limit's exit ends with: 0, or 6 after an
// unexpected warning (said once more, with the count, on standard error).
int GameWarningsExitCode();

} // namespace platform
