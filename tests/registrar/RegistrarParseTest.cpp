// The registry script reader: every construct of the syntax, read into its tree, and the
// errors of scripts that are not well formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registrar/Registrar.h"

namespace {

using platform::registrar::Key;
using platform::registrar::ParseScript;
using platform::registrar::Replacements;
using platform::registrar::Root;
using platform::registrar::Value;

// Puts a type letter before the content, so that text and number stay apart in a dump: the string
// 7 becomes s[7], the number 7 becomes d[7]. A value read with the wrong type therefore fails the
// tree comparison even when its characters agree.
std::wstring ValueText(const Value& v)
{
    switch (v.type) {
    case Value::Type::String:
        return L"s[" + v.text + L"]";
    case Value::Type::Dword:
        return L"d[" + std::to_wstring(v.dword) + L"]";
    // The braces give t a scope of its own; without them a later label in the switch would jump
    // past its initialization.
    case Value::Type::Binary: {
        std::wstring t = L"b[";
        // Bytes come out as decimal numbers with a blank between them, so 00FF10a0 gives b[0 255
        // 16 160] and an empty value gives b[].
        for (size_t i = 0; i < v.bytes.size(); ++i)
            t += (i ? L" " : L"") + std::to_wstring(v.bytes[i]);
        return t + L"]";
    }
    }
    // Reached by a type that none of the cases handles. The question mark occurs in no expected
    // tree, so such a value fails the test instead of passing unnoticed.
    return L"?";
}

// The trailing blank belongs to the text, because DumpKey puts the result straight before the
// name. A key without a flag adds nothing at all.
const wchar_t* FlagText(Key::Flag f)
{
    switch (f) {
    case Key::Flag::None:
        return L"";
    case Key::Flag::NoRemove:
        return L"NoRemove ";
    case Key::Flag::ForceRemove:
        return L"ForceRemove ";
    case Key::Flag::Delete:
        return L"Delete ";
    }
    return L"? ";
}

// Appends one key and everything below it to out, calling itself for the subkeys. Values are
// written before subkeys whatever their order in the script: "Sub1 val A Sub2 val B" dumps as A,
// B, Sub1, Sub2. Expected trees have to follow that order.
void DumpKey(const Key& key, int depth, std::wstring& out)
{
    // Two blanks per level show the nesting. The flag stands outside the angle brackets, which
    // tells the flag NoRemove from a key that is itself named <NoRemove>.
    out += std::wstring(depth * 2, L' ') + FlagText(key.flag) + L"<" + key.name + L">";
    // Separates a key without a default from one whose default is empty: "Z = b ''" dumps as <Z> =
    // b[], a bare key as its name alone.
    if (key.hasDefault)
        out += L" = " + ValueText(key.defaultValue);
    out += L"\n";
    // Named values are indented like subkeys, one level below their key; the word val keeps the
    // two apart.
    for (const auto& [name, value] : key.values)
        out += std::wstring(depth * 2 + 2, L' ') + L"val <" + name + L"> = " + ValueText(value) + L"\n";
    for (const auto& sub : key.subkeys)
        DumpKey(sub, depth + 1, out);
}

// The tree as indented text: one line per root, key and named value.
std::wstring Dump(const std::vector<Root>& roots)
{
    std::wstring out;
    // Roots keep their order in the list and equal names are not merged. Their keys start at depth
    // 1, which gives the two blanks in the expected texts. An empty list gives an empty string, as
    // the empty script expects.
    for (const auto& root : roots) {
        out += L"root " + root.name + L"\n";
        for (const auto& key : root.keys)
            DumpKey(key, 1, out);
    }
    return out;
}

// The names are listed without the percent signs that a script puts around them. The GUID texts
// bring braces of their own, so a test also shows that an expanded brace is part of a name and
// opens no key body.
const Replacements kReplacements{{L"MODULE", L"/opt/vantro/lib/libvantro.so"},
                                 {L"APPID", L"{B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3}"},
                                 {L"CLSID", L"{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}"}};

// One script and the exact text Dump must give for its tree; what names the case in failure
// messages.
struct ReadCase {
    const char* what;
    const wchar_t* script;
    const wchar_t* tree;
};

// GoogleTest finds this overload through the namespace of ReadCase. Without it the parameter would
// be printed as raw bytes, and a failing case could be told by its index alone.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << '"' << c.what << '"';
}


// Holds no state; it ties the test body below to the parameter type and to the case list that is
// instantiated for it.
class ScriptReads : public ::testing::TestWithParam<ReadCase> {};

// Reads each script into fresh roots and compares the dump of the whole tree, so a surplus key or
// value fails a case just as a missing one does.
TEST_P(ScriptReads, IntoItsTree)
{
    const auto& c = GetParam();
    std::vector<Root> roots;
    std::wstring error;
    // Stops the case when the script is refused, since a comparison of trees would then only hide
    // the parser's own message.
    ASSERT_TRUE(ParseScript(c.script, kReplacements, roots, error)) << c.what << ": " << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Dump(roots), c.tree) << c.what;
}

// Some results need a second look. "d 010" is 10, as a leading zero does not mean octal, while
// 0x1F is 31. The largest number is 4294967295, the top of 32 bits. In "A { B { C }} D" the two
// braces close B and then A, so D is a sibling of A. Root names are kept as written: hkcr stays in
// small letters and HKEY_CURRENT_USER is not shortened. Keywords lose their meaning inside quotes,
// and %%MODULE%% yields the plain text %MODULE%.
const ReadCase kReadCases[] = {
    {"empty script", L"", L""},
    {"only white space", L" \t\r\n\n  ", L""},
    {"root without keys", L"HKCR { }", L"root HKCR\n"},
    {"nested keys with default values",
     L"HKCR\n{\n\tVantro.VantroHelper = s 'VantroHelper Class'\n\t{\n\t\tCLSID = s 'x'\n\t\tCurVer = s "
     L"'Vantro.VantroHelper.1'\n\t}\n}\n",
     L"root HKCR\n  <Vantro.VantroHelper> = s[VantroHelper Class]\n    <CLSID> = s[x]\n    <CurVer> = "
     L"s[Vantro.VantroHelper.1]\n"},
    {"keys separated by tabs and line ends only", L"HKCU\r\n{\r\n\tA\r\n\t{\r\n\t\tB\r\n\t}\r\n}\r\n",
     L"root HKCU\n  <A>\n    <B>\n"},
    {"braces packed together close several keys",
     L"HKCU { A { B { C }} D }", L"root HKCU\n  <A>\n    <B>\n      <C>\n  <D>\n"},
    {"named values of every type",
     L"HKLM { K { val S = s 'text' val D = d 42 val H = d 0x1F val B = b 00FF10a0 } }",
     L"root HKLM\n  <K>\n    val <S> = s[text]\n    val <D> = d[42]\n    val <H> = d[31]\n    val <B> = b[0 255 16 "
     L"160]\n"},
    {"defaults of number and binary type", L"HKCU { N = d '7' Z = b '' }", L"root HKCU\n  <N> = d[7]\n  <Z> = b[]\n"},
    {"decimal numbers keep their leading zeros decimal", L"HKCU { A = d 010 B = d 08 C = d 0 }",
     L"root HKCU\n  <A> = d[10]\n  <B> = d[8]\n  <C> = d[0]\n"},
    {"the largest numbers", L"HKCU { A = d 4294967295 B = d 0xFFFFFFFF C = d 0X10 }",
     L"root HKCU\n  <A> = d[4294967295]\n  <B> = d[4294967295]\n  <C> = d[16]\n"},
    {"flags before key names",
     L"HKCR { NoRemove CLSID { ForceRemove {5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65} = s 'Helper' { ForceRemove "
     L"'Programmable' } } Delete Stale }",
     L"root HKCR\n  NoRemove <CLSID>\n    ForceRemove <{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}> = s[Helper]\n      "
     L"ForceRemove <Programmable>\n  Delete <Stale>\n"},
    {"keywords in any letter case", L"hkcr { noremove A { VAL x = S 'y' } FORCEREMOVE B delete C }",
     L"root hkcr\n  NoRemove <A>\n    val <x> = s[y]\n  ForceRemove <B>\n  Delete <C>\n"},
    {"quoted names and values with doubled quotes and spaces",
     L"HKCU { 'It''s a key' = s 'say ''hi''' { val 'Value Name' = s '' } }",
     L"root HKCU\n  <It's a key> = s[say 'hi']\n    val <Value Name> = s[]\n"},
    {"a quoted flag word is a name", L"HKCU { 'NoRemove' K { 'val' = s 'v' } }",
     L"root HKCU\n  <NoRemove>\n  <K>\n    <val> = s[v]\n"},
    {"a quoted text may span lines", L"HKCU { K = s 'one\ntwo' }", L"root HKCU\n  <K> = s[one\ntwo]\n"},
    {"bare GUID names, quoted GUID names",
     L"HKCR { {B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3} '{C7E2A9F1-5B3D-4A60-9F18-2D4B6E8C0A71}' = s 'lib' }",
     L"root HKCR\n  <{B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3}>\n  <{C7E2A9F1-5B3D-4A60-9F18-2D4B6E8C0A71}> = s[lib]\n"},
    {"replacements in names, values and bare words",
     L"HKCR { NoRemove AppID { '%APPID%' = s 'Vantro' 'Vantro.DLL' { val AppID = s '%APPID%' } } ForceRemove "
     L"%CLSID% { InprocServer32 = s '%MODULE%' } }",
     L"root HKCR\n  NoRemove <AppID>\n    <{B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3}> = s[Vantro]\n    <Vantro.DLL>\n      "
     L"val <AppID> = s[{B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3}]\n  ForceRemove <{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}>\n  "
     L"  <InprocServer32> = s[/opt/vantro/lib/libvantro.so]\n"},
    {"replacement names in any letter case", L"HKCR { K = s '%module%' }",
     L"root HKCR\n  <K> = s[/opt/vantro/lib/libvantro.so]\n"},
    {"%% is one percent sign", L"HKCU { 'Load 100%%' = s '%%MODULE%%' }",
     L"root HKCU\n  <Load 100%> = s[%MODULE%]\n"},
    {"several roots with long names",
     L"HKEY_CURRENT_USER { A } HKEY_LOCAL_MACHINE { B } HKEY_CLASSES_ROOT { C } HKCU { D } HKLM { E }",
     L"root HKEY_CURRENT_USER\n  <A>\nroot HKEY_LOCAL_MACHINE\n  <B>\nroot HKEY_CLASSES_ROOT\n  <C>\nroot HKCU\n  "
     L"<D>\nroot HKLM\n  <E>\n"},
    {"values and subkeys mixed in any order", L"HKCU { K { Sub1 val A = d 1 Sub2 = s 'x' val B = d 2 } }",
     L"root HKCU\n  <K>\n    val <A> = d[1]\n    val <B> = d[2]\n    <Sub1>\n    <Sub2> = s[x]\n"},
    {"non-ASCII names and values", L"HKCU { 'Zurück' = s 'Grüße €' }", L"root HKCU\n  <Zurück> = s[Grüße €]\n"},
};

// GoogleTest wants unique test names of letters, digits and underscores. The descriptions contain
// blanks, so the position in the list gives the name: case0, case1 and so on. Inserting a case
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Registrar, ScriptReads, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A replacement's text is data: quotes or braces in it never change the script's structure.
TEST(RegistrarReplacements, TextWithQuotesAndBracesStaysOneValue)
{
    // If the text were pasted in before the script is split into words, the apostrophe would end
    // the quoted value after /home/o, and {lib} would look like a key body.
    const Replacements r{{L"MODULE", L"/home/o'brien/{lib}/libvantro.so"}};
    std::vector<Root> roots;
    std::wstring error;
    // The same replacement stands in a key's default and in a named value, so both places are
    // covered by one script.
    ASSERT_TRUE(ParseScript(L"HKCR { K = s '%MODULE%' { val Path = s '%MODULE%' } }", r, roots, error)) << error;
    EXPECT_EQ(Dump(roots), L"root HKCR\n  <K> = s[/home/o'brien/{lib}/libvantro.so]\n    val <Path> = "
                           L"s[/home/o'brien/{lib}/libvantro.so]\n");
}

struct ErrorCase {
    const char* what;
    const wchar_t* script;
    const wchar_t* message; // a part of the error text
};

// A second overload for the other parameter type, needed for the same readable failure output.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << '"' << c.what << '"';
}


// A separate fixture, because a parameterized fixture is bound to one parameter type.
class ScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

// Requires three things of a refused script: the result is false, no root is left, and the error
// contains the expected part.
TEST_P(ScriptErrors, AreReportedWithTheirPlace)
{
    const auto& c = GetParam();
    // The list starts with an entry on purpose. With an empty one the check below would also pass
    // for a parser that leaves its output untouched on failure.
    std::vector<Root> roots{Root{L"stale", {}}};
    std::wstring error;
    EXPECT_FALSE(ParseScript(c.script, kReplacements, roots, error)) << c.what << ": read as\n" << Dump(roots);
    EXPECT_TRUE(roots.empty()) << c.what << ": nothing of a broken script is kept";
    EXPECT_NE(error.find(c.message), std::wstring::npos) << c.what << ": the error was \"" << error << "\"";
}

const ErrorCase kErrorCases[] = {
    {"an unclosed key body", L"HKCR\n{\n  Key\n  {\n", L"\"}\" was expected"},
    {"an unclosed root", L"HKCR { Key", L"\"}\" was expected"},
    {"a closing brace too many", L"HKCR { Key }\n}", L"line 2: a root key name was expected"},
    {"a root without braces", L"HKCR Key", L"\"{\" after the root key was expected"},
    {"a root key name in quotes", L"'HKCR' { }", L"a root key name was expected"},
    {"an unknown root", L"HKCR { A }\nHKEY_USERS { B }", L"HKEY_USERS"},
    {"a misspelt root", L"HKCX { }", L"HKCX"},
    {"a value without its type", L"HKCR { Key = 'text' }", L"a value type (s, d or b) was expected"},
    {"a value without its text", L"HKCR { Key = s }", L"a value was expected"},
    {"a value cut off at the end", L"HKCR { Key = s", L"a value was expected"},
    {"an equals sign alone", L"HKCR { Key = }", L"a value type"},
    {"an unknown value type", L"HKCR { Key = q 'text' }", L"the value type \"q\" is not known"},
    {"a val without its name", L"HKCR { Key { val = s 'x' } }", L"a value name was expected after \"val\""},
    {"a val without its equals sign", L"HKCR { Key { val Name s 'x' } }", L"\"=\" after the value name was expected"},
    {"a val without its value", L"HKCR { Key { val Name = } }", L"a value type"},
    {"a flag without a name", L"HKCR { NoRemove }", L"a key name was expected after the flag"},
    {"a number with letters", L"HKCR { Key = d '12x' }", L"\"12x\" is not a number"},
    {"a number that is a word", L"HKCR { Key = d abc }", L"\"abc\" is not a number"},
    {"an empty number", L"HKCR { Key = d '' }", L"is not a number"},
    {"a negative number", L"HKCR { Key = d '-1' }", L"\"-1\" is not a number"},
    {"a number with a sign", L"HKCR { Key = d '+1' }", L"\"+1\" is not a number"},
    {"a number with white space", L"HKCR { Key = d ' 5' }", L"is not a number"},
    {"a number too large", L"HKCR { Key = d 4294967296 }", L"\"4294967296\" is not a number"},
    {"a hex number too large", L"HKCR { Key = d 0x100000000 }", L"is not a number"},
    {"hex without digits", L"HKCR { Key = d 0x }", L"\"0x\" is not a number"},
    {"hex with a bad digit", L"HKCR { Key = d 0x1G }", L"\"0x1G\" is not a number"},
    {"an odd number of binary digits", L"HKCR { Key = b '123' }", L"an even number of hex digits"},
    {"binary digits that are not hex", L"HKCR { Key = b 'zz00' }", L"\"zz00\" is not hex"},
    {"binary digits with a sign", L"HKCR { Key = b '+1' }", L"is not hex"},
    {"binary digits with white space", L"HKCR { Key = b '1 ' }", L"is not hex"},
    {"an unterminated quote", L"HKCR\n{\n  'Key\n}\n", L"line 3: a quoted text is not closed"},
    {"an unterminated quoted value", L"HKCR { Key = s 'abc }", L"a quoted text is not closed"},
    {"an unknown replacement", L"HKCR { Key = s '%NOPE%' }", L"no replacement for %NOPE%"},
    {"a percent sign without its partner", L"HKCR { Key = s '100%' }", L"\"%\""},
    {"an empty key name", L"HKCR { NoRemove CLSID { ForceRemove '' } }", L"a key name may not be empty"},
    {"a key name of backslashes only", L"HKCU { Software { Delete '\\\\' } }", L"a key name may not be empty"},
};

// Shares the prefix Registrar with the other suite; the names stay distinct because the fixture's
// name is part of them.
INSTANTIATE_TEST_SUITE_P(Registrar, ScriptErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(RegistrarErrors, EmptyReplacementIsNotAName)
{
    // The name EMPTY is known, so this is not the error for a missing replacement. The key name
    // becomes empty through expansion, which means the check has to look at the expanded text and
    // not at '%EMPTY%' in the script.
    Replacements r{{L"EMPTY", L""}};
    std::vector<Root> roots;
    std::wstring error;
    EXPECT_FALSE(ParseScript(L"HKCR { NoRemove CLSID { Delete '%EMPTY%' } }", r, roots, error));
    EXPECT_NE(error.find(L"empty"), std::wstring::npos) << error;
}

TEST(RegistrarErrors, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // 60 levels must be read and 100000 refused. The exact limit lies between them and is left
    // open; the smaller depth guards against a limit so low that it would reject moderately nested
    // scripts.
    for (int depth : {60, 100000}) {
        std::wstring script = L"HKCU ";
        // Builds one key inside the other: a depth of 2 gives "HKCU { k { k } } ". The first brace
        // belongs to the root, and the script is well formed at both depths, so depth is the one
        // reason to refuse it.
        for (int i = 0; i < depth; ++i)
            script += L"{ k ";
        for (int i = 0; i < depth; ++i)
            script += L"} ";
        std::vector<Root> roots;
        std::wstring error;
        bool ok = ParseScript(script, {}, roots, error);
        if (depth == 60) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            // The wording matters here: any other error would mean the deep script failed for a
            // different reason than its nesting.
            EXPECT_NE(error.find(L"nested too deeply"), std::wstring::npos) << error;
        }
    }
}

TEST(RegistrarErrors, LongRunsOfBracesFailQuickly)
{
    // Three shapes of 200000 braces: closing ones, of which the first ends the root and the rest
    // are surplus; opening ones with no key name between them; and a balanced run inside a key,
    // again without names.
    for (const std::wstring& script : {L"HKCU { " + std::wstring(200000, L'}'), L"HKCU " + std::wstring(200000, L'{'),
                                       L"HKCU { K " + std::wstring(200000, L'{') + std::wstring(200000, L'}') + L" }"}) {
        std::vector<Root> roots;
        std::wstring error;
        EXPECT_FALSE(ParseScript(script, {}, roots, error));
        // Any message will do, since the three shapes may fail at different points of the syntax.
        EXPECT_FALSE(error.empty());
    }
}

// Parsing a script again gives a fresh result: nothing stays from an earlier call.
TEST(RegistrarErrors, ResultsAndErrorsAreReplacedByTheNextRead)
{
    // Both variables are shared by the three calls below, as a leftover could not show with fresh
    // ones.
    std::vector<Root> roots;
    std::wstring error;
    ASSERT_FALSE(ParseScript(L"HKCR { Key = s }", {}, roots, error));
    // Makes sure there is an old error to clear; otherwise the empty error after the next read
    // would prove nothing.
    ASSERT_FALSE(error.empty());
    ASSERT_TRUE(ParseScript(L"HKCU { A }", {}, roots, error));
    EXPECT_TRUE(error.empty());
    ASSERT_TRUE(ParseScript(L"HKLM { B }", {}, roots, error));
    // The root HKCU from the read before must be gone, so a successful read replaces the list and
    // does not append to it.
    EXPECT_EQ(Dump(roots), L"root HKLM\n  <B>\n");
}

} // namespace
