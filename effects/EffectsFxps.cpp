/*
 * Reads and writes effect values as postfix text. The text reader skips two header lines, cuts the
 * rest into tokens and keeps two stacks, one of words and one of values. A "!" pops the newest
 * word and runs the command of that name, which takes its operands off the stacks and pushes a new
 * value or folds the top value into the one beneath. Writing goes the other way: ToString walks a
 * value tree and emits words and commands in the order the reader needs, and MakeParsable puts the
 * header in front.
 */
#include "effects/EffectsFxps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "Vorn/FileManager.h"
#include "platform/host/Folders.h"
#include "platform/host/Settings.h"

namespace EffectsUtil {

// Parse looks a command up here by exact spelling, and ToString writes these same spellings, so a
// word changed here must change there too.
const Command funcs[9] = {
    {"raw-make", Func_RawMake},       {"enum-make", Func_EnumMake},     {"array-make", Func_ArrayMake},
    {"array-add", Func_ArrayAdd},     {"struct-make", Func_StructMake}, {"struct-set", Func_StructSet},
    {"object-make", Func_ObjectMake}, {"object-set", Func_ObjectSet},   {"resource-make", Func_ResourceMake},
};

namespace {

// Returns false so that a command can set the reason and leave in one statement. A null reason is
// allowed and drops the text.
bool Fail(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return false;
}

// Words come off last first, so a command pops its operands in the reverse of their order in the
// text.
bool PopWord(WordStack& words, std::string& out, const char* command, std::string* reason) {
    if (words.empty()) return Fail(reason, std::string(command) + ": too few words");
    out = std::move(words.back());
    words.pop_back();
    return true;
}

// Pops the top value into an owner, so a failing command destroys it.
bool PopValue(ValueStack& values, std::unique_ptr<IValue>& out, const char* command, std::string* reason) {
    if (values.empty()) return Fail(reason, std::string(command) + ": too few values");
    out.reset(values.back());
    values.pop_back();
    return true;
}

// Decides for both ReadRawText and RawText which types are held as a 4-byte float, so a name added
// here is read and written alike.
bool IsFloatType(std::string const& n) {
    return n == "float" || n == "Metres" || n == "Seconds" || n == "Hertz" || n == "MetresPerSecond" ||
           n == "Degrees";
}

// The setters call this before they give a value away, so an unknown name is refused while the
// popped value still has an owner. A null type has no members, and members without a name are
// skipped.
bool HasStructMember(IStructType* type, std::string const& name) {
    if (!type) return false;
    for (int i = 0; i < type->GetNumMembers(); ++i) {
        const char* n = type->GetMember(i).name;
        if (n && name == n) return true;
    }
    return false;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The stack holds plain owning pointers, so each must be deleted by hand; clearing afterwards
// leaves no dangling pointer behind.
void DestroyAll(ValueStack& values) {
    for (IValue* v : values) delete v;
    values.clear();
}

} // namespace

// ---- raw text ----------------------------------------------------------------

bool ReadRawText(IRawValue* value, std::string const& text) {
    // With no value or no type there is nothing to fill, which counts as success. A raw type that
    // matches no branch below also succeeds and leaves the value as it was made.
    if (!value || !value->GetType()) return true;
    std::string const& type = value->GetType()->GetName();
    if (type == "int") {
        // Decimal with saturation: leading white space, a sign, then digits
        // up to the first other character.
        const char* p = text.c_str();
        while (IsSpace(*p)) ++p;
        bool negative = false;
        // The sign is stepped over whether it is plus or minus, and only minus sets the flag. "
        // -12abc" gives -12, and text without digits gives 0.
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        std::int64_t magnitude = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            magnitude = magnitude * 10 + (*p - '0');
            // Capping at 2^32 after each digit keeps the next multiplication far inside 64 bits,
            // however long the text is. The cap lies beyond both 32-bit limits, so the clamps
            // below still saturate: "-99999999999" is capped to 4294967296, negated, and ends as
            // -2147483648.
            if (magnitude > std::int64_t(1) << 32) magnitude = std::int64_t(1) << 32;
        }
        std::int64_t v = negative ? -magnitude : magnitude;
        if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
        const std::int32_t i = std::int32_t(v);
        value->Read(&i);
    } else if (IsFloatType(type)) {
        const float f = float(std::atof(text.c_str()));
        // atof accepts words such as "inf" and "nan"; they are refused here, before anything is
        // written to the value. Text that is no number at all reads as 0 and passes.
        if (!std::isfinite(f)) return false;
        value->Read(&f);
    } else if (type == "bool") {
        // Only the exact text "true" sets the flag; "True" and "1" both read as false.
        const std::uint8_t b = text == "true" ? 1 : 0;
        value->Read(&b);
    }
    return true;
}

// The inverse of ReadRawText for the same type names. A missing value, a missing type or an
// unlisted raw type gives empty text.
std::string RawText(IRawValue* value) {
    if (!value || !value->GetType()) return "";
    IRawType* t = value->GetType();
    std::string const& type = t->GetName();
    // The 8 spare zero bytes keep the 4-byte copies and the read of bytes[0] in bounds even if the
    // type reports a size of zero or less.
    std::vector<std::uint8_t> bytes(std::size_t(t->GetSize() > 0 ? t->GetSize() : 0) + 8, 0);
    value->Write(bytes.data());
    char buffer[400];
    if (type == "int") {
        std::int32_t i;
        std::memcpy(&i, bytes.data(), 4);
        std::snprintf(buffer, sizeof buffer, "%d", int(i));
        return buffer;
    }
    if (IsFloatType(type)) {
        float f;
        std::memcpy(&f, bytes.data(), 4);
        // %f writes plain digits with six decimals, so 0.5 becomes "0.500000". The largest float
        // needs 39 digits before the point, which fits the buffer easily.
        std::snprintf(buffer, sizeof buffer, "%f", double(f));
        return buffer;
    }
    if (type == "bool") return bytes[0] ? "true" : "false";
    return "";
}

// ---- commands -----------------------------------------------------------------

bool Func_RawMake(ValueStack& values, WordStack& words, std::string* reason) {
    std::string text, typeName;
    // The text was written after the type name, so it comes off first: in "int 5 raw-make !" the 5
    // is popped, then int.
    if (!PopWord(words, text, "raw-make", reason) || !PopWord(words, typeName, "raw-make", reason)) return false;
    IType* t = Registry().GetType(typeName);
    if (!t || !t->GetRawTypeInterface()) return Fail(reason, "raw-make: \"" + typeName + "\" is no raw type");
    // The new value stays in an owner until its text has been read, so a refused number destroys
    // it instead of leaking it.
    auto v = std::make_unique<RawValue>(t->GetRawTypeInterface());
    if (!ReadRawText(v.get(), text)) return Fail(reason, "raw-make: \"" + text + "\" is not a finite number");
    values.push_back(v.release());
    return true;
}

bool Func_EnumMake(ValueStack& values, WordStack& words, std::string* reason) {
    std::string member, typeName;
    if (!PopWord(words, member, "enum-make", reason) || !PopWord(words, typeName, "enum-make", reason)) return false;
    IType* t = Registry().GetType(typeName);
    IEnumType* e = t ? t->GetEnumTypeInterface() : nullptr;
    if (!e) return Fail(reason, "enum-make: \"" + typeName + "\" is no enumeration");
    const int index = e->GetMemberIndexByName(member.c_str());
    if (index < 0) return Fail(reason, "enum-make: \"" + member + "\" is no member of " + typeName);
    auto* v = new EnumValue(e);
    // The value stored is the member's own value, not its index in the type; ToString turns it
    // back into a name by searching on that value.
    v->SetValue(e->GetMember(index).value);
    values.push_back(v);
    return true;
}

bool Func_ArrayMake(ValueStack& values, WordStack& words, std::string* reason) {
    std::string typeName;
    if (!PopWord(words, typeName, "array-make", reason)) return false;
    IType* t = Registry().GetType(typeName);
    if (!t || !t->GetArrayTypeInterface()) return Fail(reason, "array-make: \"" + typeName + "\" is no array type");
    values.push_back(new ArrayValue(t->GetArrayTypeInterface()));
    return true;
}

bool Func_ArrayAdd(ValueStack& values, WordStack&, std::string* reason) {
    std::unique_ptr<IValue> element;
    if (!PopValue(values, element, "array-add", reason)) return false;
    // With the element popped, the top of the stack is the array. It is only looked at, not
    // popped, so further elements can be added to it.
    IArrayValue* array = values.empty() ? nullptr : values.back()->GetArrayValueInterface();
    if (!array) return Fail(reason, "array-add: no array under the element");
    // release() gives the element up to the array. On the failing paths above, the owner still
    // holds it and deletes it.
    array->AddElement(element.release());
    return true;
}

bool Func_StructMake(ValueStack& values, WordStack& words, std::string* reason) {
    std::string typeName;
    if (!PopWord(words, typeName, "struct-make", reason)) return false;
    IType* t = Registry().GetType(typeName);
    if (!t || !t->GetStructTypeInterface()) return Fail(reason, "struct-make: \"" + typeName + "\" is no struct type");
    values.push_back(new StructValue(t->GetStructTypeInterface()));
    return true;
}

bool Func_StructSet(ValueStack& values, WordStack& words, std::string* reason) {
    std::string name;
    std::unique_ptr<IValue> member;
    // The member name is written before its value and waits on the word stack meanwhile. In "x int
    // 5 raw-make ! struct-set !" the first command takes 5 and int, leaving x for this pop.
    if (!PopWord(words, name, "struct-set", reason) || !PopValue(values, member, "struct-set", reason)) return false;
    IStructValue* s = values.empty() ? nullptr : values.back()->GetStructValueInterface();
    if (!s) return Fail(reason, "struct-set: no struct under the member " + name);
    if (!HasStructMember(s->GetType(), name)) return Fail(reason, "struct-set: \"" + name + "\" is no member");
    s->SetMember(name.c_str(), member.release());
    return true;
}

bool Func_ObjectMake(ValueStack& values, WordStack& words, std::string* reason) {
    std::string name;
    if (!PopWord(words, name, "object-make", reason)) return false;
    IConstructor* c = Registry().GetConstructor(name);
    if (!c) return Fail(reason, "object-make: no constructor \"" + name + "\"");
    auto* o = new ObjectValue(c->GetReturnType());
    // ToString writes an object under its constructor's name, not its type's name, so the
    // constructor has to be kept with the value.
    o->SetConstructor(c);
    values.push_back(o);
    return true;
}

bool Func_ObjectSet(ValueStack& values, WordStack& words, std::string* reason) {
    std::string name;
    std::unique_ptr<IValue> member;
    if (!PopWord(words, name, "object-set", reason) || !PopValue(values, member, "object-set", reason)) return false;
    IObjectValue* o = values.empty() ? nullptr : values.back()->GetObjectValueInterface();
    // A value that is no object and an object without parameters both end up as null here and
    // share one error.
    IStructValue* params = o ? o->GetParams() : nullptr;
    if (!params) return Fail(reason, "object-set: no object under the parameter " + name);
    if (!HasStructMember(params->GetType(), name))
        return Fail(reason, "object-set: \"" + name + "\" is no parameter");
    params->SetMember(name.c_str(), member.release());
    return true;
}

bool Func_ResourceMake(ValueStack& values, WordStack& words, std::string* reason) {
    std::string resource, typeName;
    if (!PopWord(words, resource, "resource-make", reason) || !PopWord(words, typeName, "resource-make", reason))
        return false;
    IType* t = Registry().GetType(typeName);
    if (!t || !t->GetResourceTypeInterface())
        return Fail(reason, "resource-make: \"" + typeName + "\" is no resource type");
    // Only the type is checked by this command; the resource name is passed on as it was written.
    values.push_back(new ResourceValue(t->GetResourceTypeInterface(), Resource(resource)));
    return true;
}

// ---- reading --------------------------------------------------------------------

bool Parse(std::string const& token, ValueStack& values, WordStack& words, std::string* reason) {
    // A command's name is an ordinary word until a "!" follows it, so nothing runs early.
    if (token != "!") {
        words.push_back(token);
        return true;
    }
    if (words.empty()) return Fail(reason, "\"!\" with no command word");
    // The command word must leave the stack before the handler runs, because the handler expects
    // its own operands on top.
    std::string word = std::move(words.back());
    words.pop_back();
    for (const Command& c : funcs)
        if (word == c.word) return c.handler(values, words, reason);
    return true; // an unknown command word is dropped
}

// Returns a value the caller owns, or null with the reason set. Values still on the stack are
// destroyed on each failing path.
IValue* Parse(char const* text, std::string* reason) {
    if (!text) {
        Fail(reason, "no text");
        return nullptr;
    }
    const char* p = text;
    // The content of the two header lines is not examined; they only have to end in a newline.
    for (int line = 0; line < 2; ++line) {
        while (*p && *p != '\n') ++p;
        if (!*p) {
            Fail(reason, "the text ends in its header lines");
            return nullptr;
        }
        ++p;
    }
    ValueStack values;
    WordStack words;
    // How deep each value on the stack nests (1 for a value holding no
    // other), kept beside the stack: every command pushes one new value or
    // folds the top value into the one under it.
    std::vector<int> depths;
    int line = 3;
    std::string token;
    while (true) {
        while (*p && IsSpace(*p)) line += *p++ == '\n';
        if (!*p) break;
        // Taken before the token is read, because a quoted token may span lines and move the
        // counter on.
        const int tokenLine = line;
        if (*p == '"') {
            // A quoted token runs to the very next quote, with no escapes, and may be empty or
            // hold white space. Inside an unquoted token a quote is an ordinary character.
            const char* end = std::strchr(p + 1, '"');
            if (!end) {
                DestroyAll(values);
                Fail(reason, "a quote is not closed");
                return nullptr;
            }
            token.assign(p + 1, end);
            line += int(std::count(p + 1, end, '\n'));
            p = end + 1;
        } else {
            const char* start = p;
            while (*p && !IsSpace(*p)) ++p;
            token.assign(start, p);
        }
        // Comparing the stack size before and after tells what the token did: growth means a new
        // value, shrinkage a fold, and no change means the depths stay as they are.
        const std::size_t before = values.size();
        if (!Parse(token, values, words, reason)) {
            DestroyAll(values);
            return nullptr;
        }
        if (values.size() > before) {
            depths.push_back(1);
        } else if (values.size() < before && depths.size() >= 2) {
            const int inner = depths.back();
            depths.pop_back();
            // The outer value is as deep as its deepest child plus one. Adding an int to an array
            // makes the array 2 deep; adding that array to another makes the outer one 3, and a
            // further int there leaves it at 3.
            if (inner + 1 > depths.back()) depths.back() = inner + 1;
            // Depth grows only through a fold, so this is the one place to check it. The limit
            // also bounds how far ToString and CountValues recurse over a parsed value.
            if (depths.back() > kMaxValueDepth) {
                DestroyAll(values);
                Fail(reason, "line " + std::to_string(tokenLine) + ": values nest deeper than " +
                                 std::to_string(kMaxValueDepth) + " levels");
                return nullptr;
            }
        }
    }
    if (values.empty()) {
        Fail(reason, "no value at the end");
        return nullptr;
    }
    IValue* result = values.back();
    // The result must leave the stack before the rest is destroyed, or it would be deleted too.
    // Values left beneath it are dropped, as are unused words.
    values.pop_back();
    DestroyAll(values);
    return result;
}

IValue* Parse(Vorn::IFile* file, std::string* reason) {
    if (!file) {
        Fail(reason, "no file");
        return nullptr;
    }
    // The file is owned from here on, so it is deleted on every path out, including the failing
    // ones.
    std::unique_ptr<Vorn::IFile> owner(file);
    const unsigned size = file->GetSize();
    if (size < 4) {
        Fail(reason, "shorter than its tag");
        return nullptr;
    }
    // Room for everything after the 4-byte tag plus a terminator: a size of 10 gives 7 bytes, 6 of
    // them read from the file.
    std::vector<char> buffer(std::size_t(size) - 3, '\0');
    // The tag is passed over unchecked. For text from MakeParsable this leaves "\n0\n" in front,
    // which still supplies the two header lines the text reader skips.
    file->Skip(4);
    // A file holding just the tag skips the read; its empty text then fails in the header lines.
    if (size > 4 && !file->Read(buffer.data(), int(size - 4))) {
        Fail(reason, "cannot be read");
        return nullptr;
    }
    buffer.back() = '\0';
    return Parse(buffer.data(), reason);
}

// ---- writing --------------------------------------------------------------------

std::string ToString(IValue* value) {
    // Yields the body without a header. Nested values are written in full before the command that
    // folds them in, which is the order the stacks need.
    if (!value) return "";
    if (IRawValue* raw = value->GetRawValueInterface()) {
        std::string type = raw->GetType() ? std::string(raw->GetType()->GetName()) : std::string();
        return type + " " + RawText(raw) + " raw-make !";
    }
    if (IEnumValue* e = value->GetEnumValueInterface()) {
        IEnumType* t = e->GetType();
        if (!t) return "";
        const int index = t->GetMemberIndexByValue(e->GetValue());
        const char* member = index >= 0 ? t->GetMember(index).name : nullptr;
        return std::string(t->GetName()) + " " + (member ? member : "") + " enum-make !";
    }
    if (IArrayValue* a = value->GetArrayValueInterface()) {
        std::string out = std::string(a->GetType() ? std::string(a->GetType()->GetName()) : "") + " array-make !\n";
        // The array is made first and stays on the value stack while each element is built above
        // it and folded in by its own array-add.
        for (int i = 0; i < a->GetNumElements(); ++i) out += ToString(a->GetElement(i)) + " array-add !\n";
        return out;
    }
    if (IStructValue* s = value->GetStructValueInterface()) {
        IStructType* t = s->GetType();
        if (!t) return "";
        std::string out = std::string(t->GetName()) + " struct-make !\n";
        for (int i = 0; i < t->GetNumMembers(); ++i) {
            const char* n = t->GetMember(i).name;
            if (!n) continue;
            // The name goes ahead of the value's text so that it lies under that value's own words
            // and is on top again when struct-set runs.
            out += std::string(n) + " " + ToString(s->GetMember(n)) + " struct-set !\n";
        }
        return out;
    }
    if (IObjectValue* o = value->GetObjectValueInterface()) {
        IConstructor* c = o->GetConstructor();
        std::string out = std::string(c && c->GetName() ? c->GetName() : "") + " object-make !\n";
        IStructValue* params = o->GetParams();
        IStructType* t = params ? params->GetType() : nullptr;
        for (int i = 0; t && i < t->GetNumMembers(); ++i) {
            const char* n = t->GetMember(i).name;
            if (!n) continue;
            out += std::string(n) + " " + ToString(params->GetMember(n)) + " object-set !\n";
        }
        return out;
    }
    if (IResourceValue* r = value->GetResourceValueInterface()) {
        std::string type = r->GetType() ? std::string(r->GetType()->GetName()) : std::string();
        // The quotes keep a resource name that contains white space together as one token.
        return type + " \"" + r->GetResource().GetName() + "\" resource-make !\n";
    }
    return "";
}

// ToString's output needs these two lines in front before Parse can take it, since Parse skips two
// lines whatever they hold.
std::string MakeParsable(std::string body) {
    return "FXPS\n0\n" + body;
}

void DumpToFile(std::string const& text) {
    // BRONDELS_FXDUMP: "-" is standard output; a file is replaced whole.
    const std::string& target = platform::GetSettings().fxDump;
    // An empty setting turns dumping off.
    if (target.empty()) return;
    if (target == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    // A failed write is reported on stderr only; the caller gets no result and carries on.
    if (!platform::ReplaceFileWhole(target, text))
        std::fprintf(stderr, "BRONDELS_FXDUMP: cannot write '%s'; the effect is not dumped\n", target.c_str());
}

// Counts the value itself and everything nested in it; a null child adds nothing.
int CountValues(IValue* value) {
    if (!value) return 0;
    int n = 1;
    if (IArrayValue* a = value->GetArrayValueInterface()) {
        for (int i = 0; i < a->GetNumElements(); ++i) n += CountValues(a->GetElement(i));
    } else if (IStructValue* s = value->GetStructValueInterface()) {
        IStructType* t = s->GetType();
        for (int i = 0; t && i < t->GetNumMembers(); ++i)
            if (const char* name = t->GetMember(i).name) n += CountValues(s->GetMember(name));
    } else if (IObjectValue* o = value->GetObjectValueInterface()) {
        // The parameter struct is part of its object and not counted separately, hence the minus
        // one. An object with two raw parameters gives 1 + (3 - 1) = 3.
        if (IStructValue* p = o->GetParams()) n += CountValues(p) - 1;
    }
    return n;
}

} // namespace EffectsUtil
