// The effects' text form: a postfix language over a word stack and a value
// stack. Every token is pushed as a word except "!", which runs the command
// named by the word on top. A stored effect is "FXPS\n0\n" and the body.
#pragma once

#include <string>
#include <vector>

#include "effects/EffectsRegistry.h"

namespace Vorn {
class IFile;
}

namespace EffectsUtil {

using ValueStack = std::vector<IValue*>;
using WordStack = std::vector<std::string>;

// A command handler: pops its words and values, pushes at most one value.
// Returns false (with the reason) when the stacks do not hold what it needs
// or a name is not registered as the kind it needs; the stacks then hold
// whatever was not popped, and a popped value is destroyed.
using CommandHandler = bool (*)(ValueStack& values, WordStack& words, std::string* reason);

struct Command {
    const char* word;
    CommandHandler handler;
};
extern const Command funcs[9];

bool Func_RawMake(ValueStack& values, WordStack& words, std::string* reason);
bool Func_EnumMake(ValueStack& values, WordStack& words, std::string* reason);
bool Func_ArrayMake(ValueStack& values, WordStack& words, std::string* reason);
bool Func_ArrayAdd(ValueStack& values, WordStack& words, std::string* reason);
bool Func_StructMake(ValueStack& values, WordStack& words, std::string* reason);
bool Func_StructSet(ValueStack& values, WordStack& words, std::string* reason);
bool Func_ObjectMake(ValueStack& values, WordStack& words, std::string* reason);
bool Func_ObjectSet(ValueStack& values, WordStack& words, std::string* reason);
bool Func_ResourceMake(ValueStack& values, WordStack& words, std::string* reason);

// Reads a stored effect: skips the four-byte tag and parses the rest. The
// file is destroyed before the call returns. Null for a file shorter than
// four bytes, one that cannot be read, or text that does not parse.
IValue* Parse(Vorn::IFile* file, std::string* reason = nullptr);
// The deepest value tree the reader builds: a value holding no other is 1
// deep. Every walk over a tree (writing, counting, destroying,
// instantiating) recurses once a level, so the bound keeps those walks
// shallow whatever a file holds; the effects the game ships nest 5 deep.
inline constexpr int kMaxValueDepth = 64;

// Parses a text whose first two lines are header lines (never checked).
// Returns the value on top of the value stack at the end, or null when the
// text breaks the language (an unterminated quote, a command without its
// words or values, a name not registered as the kind needed, values nested
// deeper than kMaxValueDepth, nothing left); every value not returned is
// destroyed. A reason for values nested too deep names the line (the
// header lines are 1 and 2).
IValue* Parse(char const* text, std::string* reason = nullptr);
// Feeds one token. False when the command it ran failed.
bool Parse(std::string const& token, ValueStack& values, WordStack& words, std::string* reason = nullptr);

// The body text of a value tree, without the header lines.
std::string ToString(IValue* value);
// "FXPS\n0\n" followed by the body.
std::string MakeParsable(std::string body);
// The editor's export hook: stores nothing.
void DumpToFile(std::string const& text);

// Reads raw text by the raw type's name: "int" saturates to the 32-bit
// range and stops at the first non-digit, the float types must give a
// finite single-precision value, "bool" is true only for "true". Types
// without a text form leave the bytes as they are. False for a float text
// that is not finite.
bool ReadRawText(IRawValue* value, std::string const& text);
// The raw value's text ("%d", "%f" widened to double, "true"/"false").
std::string RawText(IRawValue* value);

// How many values a tree holds (the root, its elements, members and
// parameters).
int CountValues(IValue* value);

} // namespace EffectsUtil
