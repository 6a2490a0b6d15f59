// The module's resource script, compiled by windres into a DLL, read back through the
// platform's resource calls and compared with the files it was made from.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registrar/Registrar.h"
#include "platform/registrar/ScriptResource.h"
#include "platform/resources/IconFile.h"
#include "platform/resources/ResourceModule.h"
#include "platform/resources/StringTable.h"
#include "platform/text/Text.h"
#include "tests/win32/RegistryQuery.h"

namespace {

namespace fs = std::filesystem;

// A folder of this machine named for the program under Wine (its Z: drive).
fs::path HostFolder(const char* variable)
{
    // The variable holds an absolute Unix path, so "/src/vantro" becomes "Z:/src/vantro". When it
    // is unset the empty path makes everything built on it relative to the current folder.
    const char* value = std::getenv(variable);
    return value ? fs::path(std::string("Z:") + value) : fs::path();
}

// Root of the files that the DLL's resources are compared with. SetUp checks that it is a folder
// before a test reads from it.
fs::path SourceResources() { return HostFolder("VANTRO_SOURCE_DIR") / "addon" / "resources"; }

// Returns an empty string for a missing file as well as for an empty one, so a test that needs the
// file has to check the result itself.
std::string ReadAll(const fs::path& p)
{
    // Binary mode keeps line ends and picture bytes as they are on disk, which the exact
    // comparisons need.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The test DLL, loaded for the whole program.
HMODULE ResourceDll()
{
    // Loaded at the first call and not freed, so handles and resource pointers stay valid from
    // test to test. A failed load is remembered too and leaves the handle null for the rest of the
    // run.
    static HMODULE dll = ::LoadLibraryW(L"VantroResources.dll");
    return dll;
}

class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so the tests can use the
        // handle without checking it again.
        ASSERT_NE(ResourceDll(), nullptr) << "VantroResources.dll: error " << ::GetLastError();
        ASSERT_TRUE(fs::is_directory(SourceResources())) << SourceResources();
    }
};

// Parses the text file of each language into a table and holds the DLL's strings against it, id by
// id.
TEST_F(ModuleResources, StringTablesInBothLanguagesHoldTheTextFiles)
{
    for (const char* language : {"en", "de"}) {
        // The start value of -1 lets the check for 0 also show that Parse has written its count of
        // invalid lines.
        int invalid = -1;
        const auto expected =
            platform::CStringTable::Parse(ReadAll(SourceResources() / ("strings." + std::string(language) + ".txt")), &invalid);
        ASSERT_EQ(invalid, 0) << language;
        // Without this check an empty table on both sides would count as agreement.
        ASSERT_GT(expected.Size(), 0u) << language;
        const auto module = platform::CResourceModule::Load(ResourceDll(), language);
        EXPECT_EQ(module.Language(), language);
        // Ids missing from the file are asked for as well, so a string that is in the DLL but not
        // in the file fails the test. String resources are stored in blocks of 16 ids, so 0 to 255
        // covers sixteen whole blocks.
        for (unsigned id = 0; id < 256; ++id) {
            std::wstring want, got;
            const bool present = expected.Find(id, want);
            EXPECT_EQ(module.LoadString(id, got), present) << language << " " << id;
            if (present) {
                EXPECT_EQ(got, want) << language << " " << id;
            }
        }
    }
}

// Same comparison as for the real tables, on a fixture DLL with its own text files and with ids
// picked by hand.
TEST_F(ModuleResources, TextsThatAreHardToCarryArriveExactly)
{
    const fs::path folder = HostFolder("VANTRO_SOURCE_DIR") / "tests" / "win32" / "resource-fixture";
    HMODULE dll = ::LoadLibraryW(L"VantroFixtureResources.dll");
    ASSERT_NE(dll, nullptr) << "VantroFixtureResources.dll: error " << ::GetLastError();
    for (const char* language : {"en", "de"}) {
        int invalid = -1;
        const auto expected =
            platform::CStringTable::Parse(ReadAll(folder / ("strings." + std::string(language) + ".txt")), &invalid);
        ASSERT_EQ(invalid, 0) << language;
        const auto module = platform::CResourceModule::Load(dll, language);
        EXPECT_EQ(module.Language(), language);
        size_t found = 0;
        // The ids sit around the edges of the 16-string blocks: 15 ends one block and 16 starts
        // the next, 1007 and 1008 do the same (63 * 16 = 1008), and 65535 is the largest 16-bit
        // id.
        for (unsigned id : {0u, 1u, 14u, 15u, 16u, 17u, 999u, 1000u, 1001u, 1002u, 1003u, 1004u, 1005u, 1006u, 1007u,
                            1008u, 1009u, 1010u, 1011u, 65534u, 65535u}) {
            std::wstring want, got;
            const bool present = expected.Find(id, want);
            // Adds 1 for an id the file has and 0 for the others.
            found += present;
            EXPECT_EQ(module.LoadString(id, got), present) << language << " " << id;
            if (present) {
                EXPECT_EQ(got, want) << language << " " << id;
            }
        }
        // If the fixture gains a string whose id is not in the list, found stays below Size() and
        // this fails, so the list has to grow with the files.
        EXPECT_EQ(found, expected.Size()) << language << ": every entry of the file is in the list above";
    }
    ::FreeLibrary(dll);
}

TEST_F(ModuleResources, LanguagesWithoutATableFallBackToEnglish)
{
    struct Case {
        const char* language;
        const char* used;
        const wchar_t* text114;
    };
    // A regional form uses the German table but Language() still reports the region, in lower
    // case: "de-AT" gives "de-at". A language with no table, an empty one and one that looks like
    // a path all end at "en".
    const Case cases[] = {
        {"de", "de", L"Zum Shop"},      {"DE", "de", L"Zum Shop"},    {"de-AT", "de-at", L"Zum Shop"},
        {"de-CH", "de-ch", L"Zum Shop"},
        {"fr", "en", L"Visit Shop"},    {"", "en", L"Visit Shop"},    {"../strings", "en", L"Visit Shop"},
    };
    for (const Case& c : cases) {
        const auto module = platform::CResourceModule::Load(ResourceDll(), c.language);
        EXPECT_EQ(module.Language(), c.used) << c.language;
        std::wstring text;
        EXPECT_TRUE(module.LoadString(114, text)) << c.language;
        EXPECT_EQ(text, c.text114) << c.language;
    }
    // A module without resources (this program) has nothing.
    const auto none = platform::CResourceModule::Load(::GetModuleHandleW(nullptr), "de");
    std::wstring text;
    // An empty Language() marks a module in which no table was found, and lookups on such an
    // object fail quietly instead of crashing. A null module handle gives the same result.
    EXPECT_EQ(none.Language(), "");
    EXPECT_FALSE(none.LoadString(114, text));
    EXPECT_EQ(none.LoadIcon(203), nullptr);
    EXPECT_FALSE(none.LoadHtmlResource("208"));
    EXPECT_EQ(platform::CResourceModule::Load(nullptr, "en").Language(), "");
}

// The platform picks the strings of the user interface language (the locale Wine runs under,
// see the ctest entries), and the add-on's choice of table agrees with it. (For a German other
// than Germany's, "de_CH", Wine's LoadString falls back to English where the table chosen by the
// language stays German, as the add-on's users expect.)
TEST_F(ModuleResources, TheUserInterfaceLanguagePicksTheTable)
{
    // The expected language comes from the environment because it depends on the locale the run
    // was started with.
    const char* expected = std::getenv("VANTRO_EXPECT_LANGUAGE");
    if (!expected)
        GTEST_SKIP() << "VANTRO_EXPECT_LANGUAGE is not set";
    // PRIMARYLANGID drops the region, so Austrian or Swiss German passes this check as well.
    if (std::string(expected) == "de" && PRIMARYLANGID(::GetThreadUILanguage()) != LANG_GERMAN)
        GTEST_SKIP() << "Wine did not take the German locale";
    EXPECT_EQ(platform::UserInterfaceLanguage(), expected);
    const auto module = platform::CResourceModule::Load(ResourceDll(), platform::UserInterfaceLanguage());
    EXPECT_EQ(module.Language(), expected);
    for (unsigned id : {101u, 102u, 105u, 109u, 114u, 116u}) {
        const wchar_t* platformText = nullptr;
        // With a size of 0 LoadStringW copies nothing. It stores a pointer to the text inside the
        // loaded resource and returns its length, which is why the address of a pointer is passed
        // as the buffer.
        const int length = ::LoadStringW(ResourceDll(), id, reinterpret_cast<LPWSTR>(&platformText), 0);
        ASSERT_GT(length, 0) << id;
        std::wstring ours;
        ASSERT_TRUE(module.LoadString(id, ours)) << id;
        // The resource text has no terminating null, so the string must be built with the length.
        EXPECT_EQ(std::wstring(platformText, length), ours) << id;
    }
}

// Calls into the DLL so that the lookup starts from code that lies there, then repeats the lookup
// from this program's own code and expects nothing.
TEST_F(ModuleResources, TheModuleReadsItsOwnResourcesNotThoseOfTheProgram)
{
    using OwnString = int (*)(unsigned, const char*, wchar_t*, int);
    // Nothing checks the signature behind GetProcAddress, so OwnString has to be kept equal to the
    // export's declaration. The step through void* avoids a compiler warning about casting between
    // unlike function types.
    auto own = reinterpret_cast<OwnString>(reinterpret_cast<void*>(::GetProcAddress(ResourceDll(), "VantroOwnString")));
    ASSERT_NE(own, nullptr);
    wchar_t text[64];
    // The return value is the full length of the string without the null, here the 12 letters of
    // "Lagerbestand".
    EXPECT_EQ(own(113, "de", text, 64), 12);
    EXPECT_STREQ(text, L"Lagerbestand");
    // The placeholders come back unfilled and count as ordinary characters, which makes 19.
    EXPECT_EQ(own(105, "en", text, 64), 19);
    EXPECT_STREQ(text, L"Go back to %s at %s");
    // No string has this id, so the export returns -1 and leaves text as it was.
    EXPECT_EQ(own(115, "en", text, 64), -1);
    // The same call from this program's code finds the program's (none).
    std::wstring found;
    // The address of a function of this program selects the program's module, although the DLL
    // with string 113 is loaded in the same process.
    EXPECT_FALSE(platform::CResourceModule::OfModuleContaining(reinterpret_cast<const void*>(&ResourceDll), "en")
                     .LoadString(113, found));
}

// Decodes the .ico files with the project's own parser and compares size and pixels with what
// LoadIcon made of the resource, in which an icon's directory and its images are stored apart.
TEST_F(ModuleResources, IconsMatchTheirFiles)
{
    const auto module = platform::CResourceModule::Load(ResourceDll(), "en");
    for (unsigned id : {203u, 204u}) {
        const auto file = platform::ParseIconFile(ReadAll(SourceResources() / "icons" / (std::to_string(id) + ".ico")));
        ASSERT_TRUE(file) << id;
        const platform::Icon* icon = module.LoadIcon(id);
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(icon->width, file->width) << id;
        EXPECT_EQ(icon->height, file->height) << id;
        EXPECT_EQ(icon->pixels, file->pixels) << id;
    }
    // 205 exists as a picture but not as an icon, so the lookup must keep the resource types
    // apart.
    EXPECT_EQ(module.LoadIcon(205), nullptr);
    // The system's own icon loader takes them too (user32 wants the run's display for it).
    if (!std::getenv("DISPLAY"))
        return;
    for (unsigned id : {203u, 204u}) {
        // Loaded without LR_SHARED, so the handle belongs to the test and has to be destroyed.
        HICON icon = static_cast<HICON>(::LoadImageW(ResourceDll(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
        EXPECT_NE(icon, nullptr) << id;
        if (icon)
            ::DestroyIcon(icon);
    }
}

// Takes each address through the steps of a page request: split it, look the name up, then compare
// the bytes and the type with the file. The table must list the whole html folder.
TEST_F(ModuleResources, PicturesAreFoundAsTheirResAddressesNameThem)
{
    struct Case {
        const char* address;   // as the overlay's markup writes it
        const char* file;      // in addon/resources/html
        const char* mime;
    };
    const Case cases[] = {
        {"res://Vantro.dll/zelkoHead.png", "zelkoHead.png", "image/png"},
        {"res://Vantro.dll/pfeilani.gif", "pfeilani.gif", "image/gif"},
        {"res://Vantro.dll/205", "205.png", "image/png"}, {"res://Vantro.dll/206", "206.png", "image/png"},
        {"res://Vantro.dll/208", "208.png", "image/png"}, {"res://Vantro.dll/210", "210.png", "image/png"},
        {"res://Vantro.dll/211", "211.png", "image/png"}, {"res://Vantro.dll/212", "212.png", "image/png"},
        {"res://Vantro.dll/213", "213.png", "image/png"}, {"res://Vantro.dll/214", "214.png", "image/png"},
        {"res://Vantro.dll/215", "215.png", "image/png"}, {"res://Vantro.dll/216", "216.png", "image/png"},
        {"res://Vantro.dll/217", "217.png", "image/png"}, {"res://Vantro.dll/218", "218.png", "image/png"},
        {"res://Vantro.dll/219", "219.png", "image/png"}, {"res://Vantro.dll/220", "220.png", "image/png"},
    };
    // Counts the regular files of the folder, so a new picture without a row in the table fails
    // the test.
    size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(SourceResources() / "html"))
        pictures += entry.is_regular_file();
    EXPECT_EQ(pictures, std::size(cases)) << "every picture of the folder is in the table";

    const auto module = platform::CResourceModule::Load(ResourceDll(), "en");
    for (const Case& c : cases) {
        std::string moduleName, name;
        ASSERT_TRUE(platform::ParseResourceUrl(c.address, moduleName, name)) << c.address;
        const std::string bytes = ReadAll(SourceResources() / "html" / c.file);
        // ReadAll gives an empty string for a missing file, so this catches a wrong file name in
        // the table.
        ASSERT_FALSE(bytes.empty()) << c.file;
        auto found = module.LoadHtmlResource(name);
        ASSERT_TRUE(found) << c.address;
        // Comparing a bool keeps a failure from printing the whole picture as text.
        EXPECT_EQ(found->bytes == bytes, true) << c.address << ": the resource's bytes differ from " << c.file;
        // For a name such as "205" the type cannot come from an extension in the address.
        EXPECT_EQ(found->mimeType, c.mime) << c.address;
        // Where the res: protocol looks: type RT_HTML, the name as the address spells it.
        const std::wstring wide = platform::Utf8ToWide(name);
        // A plain "205" is searched as a string name, which is not the same resource as one with
        // the integer id 205. The resource script must therefore store these names as strings.
        EXPECT_NE(::FindResourceW(ResourceDll(), wide.c_str(), RT_HTML), nullptr) << c.address;
    }
    // Empty names, paths, dot names and a backslash must be refused. 999 and 207 are well formed
    // but belong to no picture.
    for (const char* name : {"", "../strings.en.txt", "..", ".hidden", "html/208.png", "208\\x", "999", "207"})
        EXPECT_FALSE(module.LoadHtmlResource(name)) << name;
}

// Checks the script text against the .rgs files, then that it parses with a full set of
// replacements. Writing to the registry is left to the next test.
TEST_F(ModuleResources, RegistryScriptsAreTheFilesAndParse)
{
    const auto module = platform::CResourceModule::Load(ResourceDll(), "en");
    const platform::registrar::Replacements replacements{
        {L"MODULE", L"C:\\Vantro\\Vantro.dll"},
        {L"APPID", L"{00000000-0000-0000-0000-000000000001}"},
        {L"CLSID", L"{00000000-0000-0000-0000-000000000002}"},
        {L"LIBID", L"{00000000-0000-0000-0000-000000000003}"}};
    for (unsigned id : {101u, 102u, 103u}) {
        // The files are read as UTF-8 and compared as wide text, so a wrong conversion in
        // LoadScriptResource shows up here.
        const std::wstring script = platform::registrar::LoadScriptResource(module, id);
        EXPECT_EQ(script, platform::Utf8ToWide(ReadAll(SourceResources() / "registry" / (std::to_string(id) + ".rgs"))))
            << id;
        std::vector<platform::registrar::Root> roots;
        std::wstring error;
        ASSERT_TRUE(platform::registrar::ParseScript(script, replacements, roots, error)) << id << ": " << platform::WideToUtf8(error);
        ASSERT_EQ(roots.size(), 1u) << id;
        EXPECT_EQ(roots[0].name, L"HKCR") << id;
    }
    // An empty string is the sign of failure, both for an id without a script and for a module
    // without resources.
    EXPECT_EQ(platform::registrar::LoadScriptResource(module, 104), L"");
    EXPECT_EQ(platform::registrar::LoadScriptResource(platform::CResourceModule::Load(nullptr, "en"), 101), L"");
}

// The scripts of the resources, run by the registrar against the system's registry: for the
// machine and for the user, and gone again at unregistration but for the keys they keep.
TEST_F(ModuleResources, TheModulesScriptsRegisterOnTheSystemsRegistryAndGoAgain)
{
    using vantro::test::DefaultValue;
    using vantro::test::KeyExists;
    const auto module = platform::CResourceModule::Load(ResourceDll(), "en");
    const std::wstring clsid = L"{0D1C2B3A-4958-4677-8899-AABBCCDDEEF0}";  // of this test only
    const platform::registrar::Replacements replacements{
        {L"MODULE", L"C:\\Program Files\\Vantro\\Vantro.dll"}, {L"CLSID", clsid},
        {L"LIBID", L"{C7E2A9F1-5B3D-4A60-9F18-2D4B6E8C0A71}"}};
    // One way of registering, with the hive it must write to and the hive it must leave alone.
    struct Case {
        bool perUser;
        HKEY root;    // whose Software\Classes the script writes
        HKEY other;   // where nothing may appear
    };
    const Case cases[] = {{false, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}, {true, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}};
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring script = platform::registrar::LoadScriptResource(module, 102);
    ASSERT_FALSE(script.empty());
    // Each round removes what it wrote before the next begins. That matters because the hive
    // written by the first round is the one that must be without the key in the second.
    for (const Case& c : cases) {
        platform::registrar::Options options;
        options.perUser = c.perUser;
        std::wstring error;
        ASSERT_EQ(platform::registrar::RegisterScript(script, replacements, options, &error), S_OK)
            << platform::WideToUtf8(error);
        const std::wstring key = classes + L"CLSID\\" + clsid;
        // DefaultValue returns an empty optional for a missing key, which compares unequal to any
        // text, so these lines check the key and its value together.
        EXPECT_EQ(DefaultValue(c.root, classes + L"Vantro.VantroHelper.1"), L"VantroHelper Class") << c.perUser;
        EXPECT_EQ(DefaultValue(c.root, classes + L"Vantro.VantroHelper\\CurVer"), L"Vantro.VantroHelper.1");
        EXPECT_EQ(DefaultValue(c.root, key), L"VantroHelper Class");
        EXPECT_EQ(DefaultValue(c.root, key + L"\\InprocServer32"), L"C:\\Program Files\\Vantro\\Vantro.dll");
        // The third argument asks for a named value instead of the key's default one.
        EXPECT_EQ(DefaultValue(c.root, key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_EQ(DefaultValue(c.root, key + L"\\TypeLib"), L"{C7E2A9F1-5B3D-4A60-9F18-2D4B6E8C0A71}");
        // This key matters by being there, so its existence is checked and not a value.
        EXPECT_TRUE(KeyExists(c.root, key + L"\\Programmable"));
        EXPECT_FALSE(KeyExists(c.other, key)) << c.perUser;

        // Unregistering walks the same script, so it needs the same replacements and options. With
        // another CLSID or hive it would look for different keys.
        ASSERT_EQ(platform::registrar::UnregisterScript(script, replacements, options, &error), S_OK)
            << platform::WideToUtf8(error);
        EXPECT_FALSE(KeyExists(c.root, key)) << c.perUser;
        EXPECT_FALSE(KeyExists(c.root, classes + L"Vantro.VantroHelper.1")) << c.perUser;
        EXPECT_FALSE(KeyExists(c.root, classes + L"Vantro.VantroHelper")) << c.perUser;
        // Other classes on the system live under this key too, so removing it would unregister
        // them all.
        EXPECT_TRUE(KeyExists(c.root, classes + L"CLSID")) << "NoRemove keeps the classes' key";
    }
}

// Reads the version resource through the file calls, once as strings and once as the fixed binary
// block.
TEST_F(ModuleResources, TheVersionResourceHoldsTheAddOnsVersion)
{
    wchar_t path[MAX_PATH];
    // The version calls take a file path and not a module handle, so the path of the loaded DLL is
    // fetched first.
    ASSERT_GT(::GetModuleFileNameW(ResourceDll(), path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    // Used as a plain byte buffer. The pointers that VerQueryValueW returns below point into it,
    // so it must outlive them.
    std::string block(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, block.data()));
    // The middle part of the path names a language and code page in hexadecimal and must match a
    // block the resource declares.
    for (const wchar_t* value : {L"\\StringFileInfo\\040904b0\\FileVersion", L"\\StringFileInfo\\040904b0\\ProductVersion"}) {
        wchar_t* text = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(block.data(), value, reinterpret_cast<void**>(&text), &length)) << value;
        EXPECT_EQ(std::wstring(text), L"2.0");
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major and the low word the minor number, so 0x00020000 is 2.0, in step
    // with the strings above.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

} // namespace
