// The development command line.
#include "core/CommandLine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "world/World.h"

// Splits the development command line into arguments and applies them through a table of options.
// InitCommandLine builds the parser and makes a first pass; CommandLineSecondPass parses the same
// arguments again, so that world variables can reach a world created in between, and then deletes
// the parser. The two report differently: InitCommandLine returns true when the line was refused,
// CommandLineSecondPass returns true on success.
BrondelsCommandLineParser* command_line_parser = nullptr;

// ---- splitting ---------------------------------------------------------------

bool CommandLine::add_line(const char* line) {
    // Arguments are appended to those already held, so several lines can be added; a null line
    // adds nothing and counts as success.
    if (!line) return true;
    const char* p = line;
    bool ok = true;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string arg;
        bool tooLong = false;
        bool quoting = false;
        auto put = [&](char c, int n) {
            for (int i = 0; i < n; ++i) {
                // Once the limit is reached further characters are dropped, but scanning goes on
                // to the argument's end so that the next one starts in the right place.
                if (static_cast<int>(arg.size()) >= kMaxArgumentLength) {
                    tooLong = true;
                    return;
                }
                arg.push_back(c);
            }
        };
        while (*p) {
            char c = *p;
            if (c == '\\') {
                int k = 0;
                while (p[k] == '\\') ++k;
                // Backslashes are special only in front of a quote, where each pair gives one
                // backslash. Two and a quote give one backslash and switch quoting; three and a
                // quote give one backslash and a literal quote. In C:\dir the backslash stays as
                // it is.
                if (p[k] == '"') {
                    put('\\', k / 2);
                    if (k % 2) {
                        put('"', 1);
                        p += k + 1;
                    } else {
                        p += k; // the quote switches quoting below
                    }
                } else {
                    put('\\', k);
                    p += k;
                }
            } else if (c == '"') {
                // Quotes may open and close inside an argument: a"b c"d becomes the single
                // argument ab cd. An empty pair gives an empty argument, and an unclosed quote
                // runs to the end of the line.
                quoting = !quoting;
                ++p;
            } else if ((c == ' ' || c == '\t') && !quoting) {
                break;
            } else {
                put(c, 1);
                ++p;
            }
        }
        // An overlong argument is left out whole, not shortened, while the others are kept;
        // refusedArgument stays set until clear.
        if (tooLong) {
            refusedArgument = true;
            ok = false;
            continue;
        }
        args.push_back(std::move(arg));
    }
    return ok;
}

void CommandLine::clear() {
    args.clear();
    cursor = 0;
    refusedArgument = false;
}

// ---- the generic pass ----------------------------------------------------------

void CommandLineParser::report_error(const char* fmt, ...) {
    // Large enough for the longest argument (255) with any option name and
    // the message around it; vsnprintf truncates anything beyond.
    char message[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    DbgPrint("Error parsing command line: %s", message);
    // The game's debug print is empty: the user sees the error here.
    std::fprintf(stderr, "brondels: command line: %s\n", message);
}

bool CommandLineParser::parse(CommandLine* line) {
    // Clearing the marks and the cursor lets the same line be parsed twice without reporting
    // options as repeated.
    for (int i = 0; i < count; ++i) table[i]->seen = false;
    line->cursor = 0;
    if (line->done()) return true;
    while (!line->done()) {
        const char* arg = line->current();
        if (arg[0] == '-' || arg[0] == '/') {
            const char* text = arg + 1;
            std::size_t n = std::strlen(text);
            Option* option = nullptr;
            // The typed text may be any leading part of a name, in either case, and the first
            // match in table order wins: -prev finds preview, while -mapx matches nothing because
            // it is longer than map.
            for (int i = 0; i < count && !option; ++i)
                if (strncasecmp(table[i]->name, text, n) == 0) option = table[i];
            if (!option) {
                report_error("invalid parameter: %s", arg);
                return false;
            }
            if (option->seen && !option->repeatable) {
                report_error("-%s specified twice", option->name);
                return false;
            }
            // The cursor moves past the option name first, so the option's own parse sees its
            // value as the current argument. It must move on over whatever it uses.
            ++line->cursor;
            if (!option->parse(line)) {
                // A value option given last has no value to show.
                const char* value = line->done() ? "<missing>" : line->current();
                report_error("invalid value for -%s: %s", option->name, value);
                return false;
            }
            option->seen = true;
        } else {
            // A bare argument is offered to the positional options in table order until one
            // accepts it. The cursor is put back before each try, so a failed attempt cannot
            // affect the next.
            int start = line->cursor;
            bool taken = false;
            for (int i = 0; i < count && !taken; ++i) {
                Option* option = table[i];
                if (!option->positional || (option->seen && !option->repeatable)) continue;
                line->cursor = start;
                if (option->parse(line)) {
                    option->seen = true;
                    taken = true;
                }
            }
            if (!taken) {
                line->cursor = start;
                report_error("invalid parameter: %s", arg);
                return false;
            }
        }
    }
    return true;
}

// ---- option kinds --------------------------------------------------------------

bool CommandLineParser::Switch::parse(CommandLine*) {
    *target = toggle ? !*target : value;
    // The cursor stays where it is, since a switch takes no value.
    return true;
}

bool CommandLineParser::String::parse(CommandLine* line) {
    const char* arg = line->current();
    if (!arg) return false;
    // The capacity includes the terminator, so a buffer of 16 takes at most 15 characters. The
    // target is written only after both checks, and a refused value leaves it unchanged.
    if (static_cast<int>(std::strlen(arg)) >= capacity || !validate(arg)) return false;
    ++line->cursor;
    std::memcpy(target, arg, std::strlen(arg) + 1);
    return true;
}

bool WorldVariable::parse(CommandLine* line) {
    const char* arg = line->current();
    if (!arg) return false;
    // The first equals sign divides name from value, so a=b=c sets a to b=c.
    const char* eq = std::strchr(arg, '=');
    if (!eq) return false;
    std::size_t nameLength = static_cast<std::size_t>(eq - arg);
    if (nameLength > 255) return false;
    std::string name(arg, nameLength);
    const char* value = eq + 1;
    // Without a world yet, the setting is only remembered in the map; the second pass applies it
    // once the world exists.
    if (*world) (*world)->GetVariable(name.c_str())->SetValue(value);
    (*variables)[name] = value;
    ++line->cursor;
    return true;
}

namespace {
// Reads an unsigned decimal number (leading blanks allowed, as a scanf
// conversion does); false without a digit. Values are capped, not wrapped.
bool ReadNumber(const char*& p, unsigned& value) {
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    if (*p < '0' || *p > '9') return false;
    value = 0;
    // Digits are still consumed after the cap, so the caller finds the character that follows the
    // number. The result cannot exceed 999999, which fits and still fails the limit of 256.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < 100000) value = value * 10 + static_cast<unsigned>(*p - '0');
    return true;
}
} // namespace

// Accepts two numbers joined by a hyphen, each from 0 to 255: 1-3 passes, 256-1 does not. They are
// checked and printed, not stored.
bool LevelNumber::parse(CommandLine* line) {
    const char* p = line->current();
    if (!p) return false;
    unsigned mission = 0, subSection = 0;
    if (!ReadNumber(p, mission) || *p != '-') return false;
    ++p;
    if (!ReadNumber(p, subSection)) return false;
    if (mission >= 256 || subSection >= 256) return false;
    DbgPrint("Level is %d-%d\n", static_cast<int>(mission), static_cast<int>(subSection));
    ++line->cursor;
    return true;
}

bool CmdPreview::parse(CommandLine*) {
    *target = true;
    return true;
}

// ---- the game's parser -----------------------------------------------------------

BrondelsCommandLineParser::BrondelsCommandLineParser(MainLoop* mainLoop)
    : CommandLineParser(options, 0), worldVariableOption(&theWorld, &variables),
      mapOption("map", true, level_name, sizeof level_name), previewOption(&previewFlag),
      cacheOnlyOption("cacheonly", &cacheOnlyFlag, false, true), options{} {
    // Table order is matching order: built-in options come before the main loop's handlers and win
    // when a shortened name fits both.
    options[count++] = &worldVariableOption;
    options[count++] = &mapOption;
    options[count++] = &previewOption;
    options[count++] = &cacheOnlyOption;
    options[count++] = &levelOption;
    int extra = mainLoop ? mainLoop->GetNumCommandHandlers() : 0;
    for (int i = 0; i < extra; ++i) {
        // The table keeps the handler's pointer and both passes use it, so the handler must
        // outlive the second pass.
        Option* handler = mainLoop->GetHandler(i);
        if (!handler) continue;
        if (count >= kMaxOptions) {
            scePrintf("Command line: more than %d options, the rest are ignored\n", kMaxOptions);
            break;
        }
        options[count++] = handler;
    }
}

bool BrondelsCommandLineParser::Parse() {
    if (!parse(&commandLine)) return false;
    // Only the presence of a variable named animation counts, not its value.
    g_NeedSingleFileAccess = variables.count("animation") != 0;
    // Preview takes precedence. Otherwise an empty line or a missing level name selects 1, so
    // clamp=30 alone gives 1, while a line with -map 1-03 keeps the 2 set by InitCommandLine.
    if (previewFlag)
        g_StartupMethod = 0;
    else if (commandLine.count() == 0 || level_name[0] == '\0')
        g_StartupMethod = 1;
    return true;
}

// The text is fixed and covers the built-in options; handlers added by the main loop do not appear
// in it.
const char* CommandLineUsage() {
    return "usage: brondels [OPTION...]\n"
           "  Without arguments the game boots from the disc folder (BRONDELS_DISC);\n"
           "  with arguments it boots for development (BRONDELS_HOST) with these options\n"
           "  (names may be shortened, case does not matter):\n"
           "    -map NAME            start on this level (e.g. -map 1-03)\n"
           "    -preview             preview start-up\n"
           "    -cacheonly           the cache-only switch\n"
           "    [-level] M-S         a level number (two numbers below 256), checked\n"
           "    [-worldvariable] NAME=VALUE  set a world variable (e.g. clamp=30)\n"
           "  --help                 this text\n"
           "  Settings: BRONDELS_* environment variables (see the README).\n";
}

bool InitCommandLine(const char* line, MainLoop* mainLoop) {
    scePrintf("InitCommandLine()....\n");
    delete command_line_parser;
    command_line_parser = new BrondelsCommandLineParser(mainLoop);
    if (line && *line) {
        if (!command_line_parser->commandLine.add_line(line))
            CommandLineParser::report_error("argument longer than %d characters", CommandLine::kMaxArgumentLength);
        // This must be set before Parse, which may replace it with 0 or 1.
        g_StartupMethod = 2;
    } else {
        g_StartupMethod = 1;
    }
    // With a refused argument nothing is parsed, so no option takes effect from an incomplete
    // line.
    if (command_line_parser->commandLine.refused()) return true;
    return !command_line_parser->Parse();
}

bool CommandLineSecondPass() {
    // On failure the parser is kept; after success it is gone, and another call returns false
    // until InitCommandLine runs again.
    if (!command_line_parser || !command_line_parser->Parse()) return false;
    delete command_line_parser;
    command_line_parser = nullptr;
    // Set after parsing, so it overrides a no_glow value given on the command line.
    if (theWorld) theWorld->GetVariable("no_glow")->SetValue(1);
    return true;
}
