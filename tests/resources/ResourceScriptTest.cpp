// The sources of the Windows build's resources, checked where the Linux build can: the script
// writer refuses string tables it cannot carry, and the type library's source names what the
// module's description names.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "addon/core/TypeLibrary.h"
#include "platform/com/Guid.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

using vantro::test::ReadFile;
using vantro::test::SourceDir;
using vantro::test::TempDir;
using vantro::test::WriteFile;

// Runs the Python script writer as a process of its own, so the tests judge it by its exit code,
// its error output and the file it leaves. The interpreter is looked up on the path at each call,
// so python3 must be installed where the tests run.
vantro::test::ProcessResult WriteScript(const std::filesystem::path& resources, const std::filesystem::path& output)
{
    return vantro::test::RunProcess({platform::process::FindOnPath("python3"),
                                     (SourceDir() / "addon" / "resources" / "make_resource_script.py").string(),
                                     resources.string(), "-", "-", output.string()});
}

// Gives the writer a folder with a single string table per case and expects exit code 1, a message
// with file and line, and no output.
TEST(ResourceScript, ALineItCannotCarryStopsTheScriptNamingItsPlace)
{
    struct Case {
        const char* file;
        const char* text;
        const char* message;   // part of what it says
    };
    const Case cases[] = {
        {"strings.en.txt", "1 \"fine\"\n2 \"open\n", "strings.en.txt:2: not an entry"},
        {"strings.en.txt", "# comment\n\n3 \"a\" junk\n", "strings.en.txt:3: not an entry"},
        {"strings.en.txt", "65536 \"too big for a resource id\"\n", "strings.en.txt:1: not an entry"},
        {"strings.en.txt", "4 \"bad \\q escape\"\n", "strings.en.txt:1: unknown escape \\q"},
        {"strings.de.txt", "x5 \"x\"\n", "strings.de.txt:1: not an entry"},
        {"strings.fr.txt", "1 \"Bonjour\"\n", "no LANGUAGE statement known for 'fr'"},
    };
    for (const Case& c : cases) {
        // A new folder per case keeps the table and output of one case from being seen by the
        // next.
        TempDir folder("vantro-rc");
        WriteFile(folder / c.file, c.text);
        const auto run = WriteScript(folder.path(), folder / "out" / "Vantro.rc");
        EXPECT_EQ(run.exitCode, 1) << c.text;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.text << ": " << run.err;
        // A script left behind by a failed run could be taken for a finished one by a later build
        // step.
        EXPECT_FALSE(std::filesystem::exists(folder / "out" / "Vantro.rc")) << c.text;
    }
}

TEST(ResourceScript, TheModulesResourcesMakeAScript)
{
    TempDir folder("vantro-rc");
    const auto run = WriteScript(SourceDir() / "addon" / "resources", folder / "Vantro.rc");
    // Without a successful run there is no script worth reading, so the test ends here with the
    // writer's own message.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string script = ReadFile(folder / "Vantro.rc");
    // Looks for fragments, which keeps the file paths that follow them out of the test. Each
    // language line must be directly followed by its STRINGTABLE, otherwise the strings would
    // belong to another language.
    for (const char* part : {"LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\nSTRINGTABLE",
                             "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\nSTRINGTABLE", "\"208\" HTML ",
                             "\"zelkoHead.png\" HTML ", "203 ICON ", "101 REGISTRY ", "103 REGISTRY "})
        EXPECT_NE(script.find(part), std::string::npos) << part;
}

// The attribute blocks of the .idl: [ ... uuid(...) ... helpstring("...") ... ] KIND NAME, with
// an interface's base and the interface a class implements.
struct IdlItem {
    // The texts stay empty when the source has no such attribute, so a missing help string differs
    // from an expected one.
    std::string kind, uuid, help, version, base;
};

// Works in two passes over the text: the first collects the items that carry a uuid, the second
// adds to each class the interface it implements.
std::map<std::string, IdlItem> ReadIdl(const std::string& idl)
{
    std::map<std::string, IdlItem> items;
    // The groups are the attributes, the kind, the name and an optional base. The attributes end
    // at the first closing bracket, so none may occur inside them.
    const std::regex block(R"(\[([^\]]*)\]\s*(interface|coclass|library)\s+(\w+)\s*(?::\s*(\w+))?)");
    // The help pattern needs the longer raw string delimiter because it contains a closing
    // parenthesis followed by a quote, which would end a plain raw string.
    const std::regex uuid(R"(uuid\(([0-9A-Fa-f-]{36})\))"), help(R"re(helpstring\("([^"]*)"\))re"),
        version(R"(version\(([0-9.]+)\))");
    for (auto it = std::sregex_iterator(idl.begin(), idl.end(), block); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1];
        IdlItem item{(*it)[2], "", "", "", (*it)[4]};
        std::smatch m;
        if (!std::regex_search(attributes, m, uuid))
            continue;  // "[default] interface X;" inside a class
        item.uuid = m[1];
        if (std::regex_search(attributes, m, help))
            item.help = m[1];
        if (std::regex_search(attributes, m, version))
            item.version = m[1];
        items[(*it)[3]] = item;
    }
    // The search stays inside one class body, as it cannot cross a closing brace. With several
    // interfaces in a body, the greedy match takes the last.
    const std::regex implements(R"(coclass\s+(\w+)\s*\{[^}]*interface\s+(\w+))");
    // Indexing adds an entry if a class had no uuid in the first pass; the size comparison in the
    // test below then notices it.
    for (auto it = std::sregex_iterator(idl.begin(), idl.end(), implements); it != std::sregex_iterator(); ++it)
        items[(*it)[1]].base = (*it)[2];
    return items;
}

TEST(TypeLibrarySource, NamesTheGuidsAndHelpStringsOfTheModulesDescription)
{
    const auto idl = ReadIdl(ReadFile(SourceDir() / "addon" / "resources" / "VantroLib.idl"));
    const auto& library = vantro::VantroTypeLibrary();
    auto text = [](const wchar_t* s) { return platform::WideToUtf8(s); };

    // Checked first because at() throws for a name that is not there.
    ASSERT_EQ(idl.count(text(library.name)), 1u);
    const IdlItem& lib = idl.at(text(library.name));
    EXPECT_EQ(lib.kind, "library");
    // The pattern captures 36 characters without braces, so the module's GUID is needed in that
    // form. The comparison is exact, letter case included.
    EXPECT_EQ(lib.uuid, text(platform::com::GuidToString(library.libid, false).c_str()));
    EXPECT_EQ(lib.help, text(library.helpString));
    EXPECT_EQ(lib.version, std::to_string(library.major) + "." + std::to_string(library.minor));

    // The extra one is the library itself. Together with the lookup of each item by name, equal
    // counts show that the source declares nothing more.
    EXPECT_EQ(idl.size(), library.items.size() + 1) << "nothing more in the library's source";
    for (const auto& item : library.items) {
        const std::string name = text(item.name);
        ASSERT_EQ(idl.count(name), 1u) << name;
        const IdlItem& found = idl.at(name);
        EXPECT_EQ(found.kind, item.kind == vantro::TypeLibraryItem::Kind::Interface ? "interface" : "coclass") << name;
        EXPECT_EQ(found.uuid, text(platform::com::GuidToString(item.guid, false).c_str())) << name;
        EXPECT_EQ(found.help, text(item.helpString)) << name;
        // For an interface this compares the base it derives from, for a class the interface named
        // in its body.
        EXPECT_EQ(found.base, text(item.implements)) << name;
    }
}

} // namespace
