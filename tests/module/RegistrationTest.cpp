// Registration of libvantro.so as a user does it: the real vantro-regsvr on the built module,
// each test with its own registry root, checked through the registry API and vantro-reg.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "addon/core/ClassIds.h"
#include "platform/com/Com.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tests/support/Process.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using platform::com::GuidToString;
using vantro::test::DumpRegistry;
using vantro::test::DumpWholeRegistry;
using vantro::test::RegistryKeyExists;
using vantro::test::RegistryString;

// These strings serve as key names and as expected data alike. They are made from the ids in
// ClassIds.h, so a changed id changes the expectations with it.
const std::wstring kHelper = GuidToString(vantro::CLSID_VantroHelper, true);
const std::wstring kBand = GuidToString(vantro::CLSID_VantroBand, true);
const std::wstring kAppId = GuidToString(vantro::APPID_Vantro, true);
const std::wstring kLibId = GuidToString(vantro::LIBID_VantroLib, true);
const std::wstring kHelperInterface = GuidToString(vantro::IID_IVantroHelper, true);
const std::wstring kBandInterface = GuidToString(vantro::IID_IVantroBand, true);
const std::wstring kCommBand = L"{00021494-0000-0000-C000-000000000046}";
// This one is built from kHelper and must stay below it: namespace variables of one source file
// are initialised in the order of their definitions.
const std::wstring kBho = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + kHelper;
// It ends in a backslash so that a category id can be appended directly, unlike kBho, which is a
// complete key.
const std::wstring kPostSetup =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\Component Categories\\";

// One string value that registration writes under the classes root.
struct ClassValue {
    // The path is relative to the classes root. The caller's prefix decides whether it is looked
    // up in HKCR or below a hive's Software\Classes.
    std::wstring key;
    // An empty name means the default value of the key.
    std::wstring name;
    std::wstring data; // "$MODULE" for the module's path, "$FOLDER" for its folder
};

// The table holds the expected end state after both the scripts and the direct writes, so a value
// written twice appears once, with the data written last. ExpectClassValues puts in the real
// paths, which lets one table serve any copy of the module.
std::vector<ClassValue> ClassValues()
{
    const std::wstring helper = L"CLSID\\" + kHelper, band = L"CLSID\\" + kBand;
    const std::wstring lib = L"TypeLib\\" + kLibId + L"\\1.0";
    std::vector<ClassValue> v = {
        {L"AppID\\" + kAppId, L"", L"Vantro"},
        {L"AppID\\Vantro.DLL", L"AppID", kAppId},
        {L"Vantro.VantroHelper.1", L"", L"VantroHelper Class"},
        {L"Vantro.VantroHelper.1\\CLSID", L"", kHelper},
        {L"Vantro.VantroHelper", L"", L"VantroHelper Class"},
        {L"Vantro.VantroHelper\\CLSID", L"", kHelper},
        {L"Vantro.VantroHelper\\CurVer", L"", L"Vantro.VantroHelper.1"},
        // The direct write replaces the script's "VantroHelper Class".
        {helper, L"", L"VantroHelper"},
        {helper + L"\\ProgID", L"", L"Vantro.VantroHelper.1"},
        {helper + L"\\VersionIndependentProgID", L"", L"Vantro.VantroHelper"},
        {helper + L"\\InProcServer32", L"", L"$MODULE"},
        {helper + L"\\InProcServer32", L"ThreadingModel", L"Apartment"},
        {helper + L"\\TypeLib", L"", kLibId},
        {L"Vantro.VantroBand.1", L"", L"VantroBand Class"},
        {L"Vantro.VantroBand.1\\CLSID", L"", kBand},
        {L"Vantro.VantroBand", L"", L"VantroBand Class"},
        {L"Vantro.VantroBand\\CLSID", L"", kBand},
        {L"Vantro.VantroBand\\CurVer", L"", L"Vantro.VantroBand.1"},
        {band, L"", L"Vantro"},
        {band + L"\\ProgID", L"", L"Vantro.VantroBand.1"},
        {band + L"\\VersionIndependentProgID", L"", L"Vantro.VantroBand"},
        {band + L"\\InProcServer32", L"", L"$MODULE"},
        {band + L"\\InProcServer32", L"ThreadingModel", L"Apartment"},
        {band + L"\\TypeLib", L"", kLibId},
        {lib, L"", L"Vantro 1.0 Type Library"},
        {lib + L"\\0\\win32", L"", L"$MODULE"},
        {lib + L"\\FLAGS", L"", L"0"},
        {lib + L"\\HELPDIR", L"", L"$FOLDER"},
    };
    // Both interfaces get the same four values, which brings the table from 28 entries to 36.
    for (const auto& [iid, name] : {std::pair{kHelperInterface, L"IVantroHelper"}, std::pair{kBandInterface, L"IVantroBand"}}) {
        const std::wstring key = L"Interface\\" + iid;
        v.push_back({key, L"", name});
        v.push_back({key + L"\\ProxyStubClsid32", L"", L"{00020424-0000-0000-C000-000000000046}"});
        v.push_back({key + L"\\TypeLib", L"", kLibId});
        v.push_back({key + L"\\TypeLib", L"Version", L"1.0"});
    }
    return v;
}

// Keys that registration makes and unregistration takes away again (the NoRemove keys AppID
// and CLSID stay).
std::vector<std::wstring> RemovedClassKeys()
{
    // The top key of each tree is enough, because a key that is gone has no subkeys left. The type
    // library is listed without its version, so the whole library key has to go.
    return {L"AppID\\" + kAppId,
            L"AppID\\Vantro.DLL",
            L"Vantro.VantroHelper.1",
            L"Vantro.VantroHelper",
            L"Vantro.VantroBand.1",
            L"Vantro.VantroBand",
            L"CLSID\\" + kHelper,
            L"CLSID\\" + kBand,
            L"TypeLib\\" + kLibId,
            L"Interface\\" + kHelperInterface,
            L"Interface\\" + kBandInterface};
}

// vantro-regsvr runs as a separate process while the checks read the registry from the test's own
// process. A test therefore sees what was really stored, not a state kept in the memory of the
// registering program.
class ModuleRegistration : public ::testing::Test {
protected:
    ModuleRegistration() : m_module(vantro::test::BuildDir() / "lib" / "libvantro.so") {}

    // The options go before the module path, which is the last argument. The result is returned
    // unchecked, as several tests expect a failure; each caller has to look at the exit code.
    vantro::test::ProcessResult Regsvr(std::vector<std::string> options, const fs::path& module)
    {
        std::vector<std::string> argv{vantro::test::BuildProgram("vantro-regsvr").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(module.string());
        return vantro::test::RunProcess(argv, std::chrono::seconds(60));
    }
    vantro::test::ProcessResult Regsvr(std::vector<std::string> options = {}) { return Regsvr(options, m_module); }

    // Every value of the table, read from `classes` (HKCR, or a hive's Software\Classes).
    void ExpectClassValues(HKEY root, const std::wstring& prefix, const fs::path& module)
    {
        // The module is expected to register its resolved path, so links in the build folder do
        // not matter. The file must still exist at this point, because canonical throws otherwise.
        // For /x/lib/libvantro.so the folder becomes /x/lib/ with the closing slash.
        const std::wstring path = NarrowToWide(fs::canonical(module).string());
        const std::wstring folder = NarrowToWide(fs::canonical(module).parent_path().string()) + L"/";
        for (const auto& v : ClassValues()) {
            // A marker is replaced only when it is the entire data; any other text is compared as
            // it stands.
            const std::wstring expected = v.data == L"$MODULE" ? path : v.data == L"$FOLDER" ? folder : v.data;
            // The check does not stop at the first difference, so one run lists each missing or
            // wrong value with its key.
            EXPECT_EQ(RegistryString(root, prefix + v.key, v.name), expected)
                << "key " << prefix + v.key << " value \"" << v.name << "\"";
        }
        // These keys are checked for existence only and so have no entry in the table.
        EXPECT_TRUE(RegistryKeyExists(root, prefix + L"CLSID\\" + kHelper + L"\\Programmable"));
        EXPECT_TRUE(RegistryKeyExists(root, prefix + L"CLSID\\" + kBand + L"\\Programmable"));
        EXPECT_TRUE(RegistryKeyExists(root, prefix + L"CLSID\\" + kBand + L"\\Implemented Categories\\" + kCommBand));
    }

    // A failed ASSERT leaves this helper alone; the calling test is marked as failed but goes on.
    void ExpectBrowserHelperObjectKey()
    {
        CRegKey bho;
        ASSERT_EQ(bho.Open(HKEY_LOCAL_MACHINE, kBho), ERROR_SUCCESS) << "the Browser Helper Objects key";
        RegValue def;
        ASSERT_EQ(RegGetValue(bho.get(), L"", &def), ERROR_SUCCESS);
        // The type and the raw bytes are compared here, not a converted string, so a default value
        // of another type does not pass.
        EXPECT_EQ(def.type, REG_SZ);
        EXPECT_EQ(def.data, RegStringToData(L"")) << "an empty string, written with its terminating null";
        // Starting from 0 keeps the second check honest: if the read fails, the comparison with 1
        // fails too.
        std::uint32_t noExplorer = 0;
        EXPECT_EQ(RegQueryDword(bho.get(), L"NoExplorer", &noExplorer), ERROR_SUCCESS);
        EXPECT_EQ(noExplorer, 1u);
    }

    // With HKCR and no prefix this looks at the merged view, where a key left in either the user's
    // or the machine's classes would show. With a hive and the Software\Classes prefix it looks at
    // that one tree.
    void ExpectNothingRegistered(HKEY root, const std::wstring& prefix = L"")
    {
        for (const auto& key : RemovedClassKeys())
            EXPECT_FALSE(RegistryKeyExists(root, prefix + key)) << prefix + key << " is still there";
    }

    vantro::test::TestEnvironment m_env;
    fs::path m_module;
};

TEST_F(ModuleRegistration, RegistersEveryKeyPerMachine)
{
    auto r = Regsvr();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The message repeats the path as it was given on the command line, so it is compared with
    // m_module and not with the resolved path that the registry holds.
    EXPECT_NE(r.out.find("DllRegisterServer in " + m_module.string() + " succeeded."), std::string::npos) << r.out;
    ExpectClassValues(HKEY_CLASSES_ROOT, L"", m_module);
    // Per machine: in the machine's classes, none in the user's.
    ExpectClassValues(HKEY_LOCAL_MACHINE, L"Software\\Classes\\", m_module);
    // The helper's class key serves as the sample for the user's tree.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + kHelper));
    ExpectBrowserHelperObjectKey();
}

TEST_F(ModuleRegistration, RegistryToolShowsTheKeys)
{
    ASSERT_EQ(Regsvr({"/s"}).exitCode, 0);
    auto q = vantro::test::RunProcess({vantro::test::BuildProgram("vantro-reg").string(), "query",
                                       "HKCR\\CLSID\\" + WideToNarrow(kHelper), "/s"});
    ASSERT_EQ(q.exitCode, 0) << q.err;
    // The newline belongs to the pattern: without it the text would also match "VantroHelper
    // Class", the data that the direct write has to replace.
    EXPECT_NE(q.out.find("    (Default)    REG_SZ    VantroHelper\n"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("ThreadingModel    REG_SZ    Apartment"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find(fs::canonical(m_module).string()), std::string::npos) << q.out;
    auto bho = vantro::test::RunProcess(
        {vantro::test::BuildProgram("vantro-reg").string(), "query", "HKLM\\" + WideToNarrow(kBho)});
    ASSERT_EQ(bho.exitCode, 0) << bho.err;
    // The tool prints a DWORD in hexadecimal, hence 0x1.
    EXPECT_NE(bho.out.find("NoExplorer    REG_DWORD    0x1"), std::string::npos) << bho.out;
    auto band = vantro::test::RunProcess({vantro::test::BuildProgram("vantro-reg").string(), "query",
                                          "HKCR\\CLSID\\" + WideToNarrow(kBand) + "\\Implemented Categories", "/s"});
    ASSERT_EQ(band.exitCode, 0) << band.err;
    EXPECT_NE(band.out.find(WideToNarrow(kCommBand)), std::string::npos) << band.out;
}

TEST_F(ModuleRegistration, SilentPrintsNothing)
{
    auto r = Regsvr({"/s"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    auto u = Regsvr({"-U", "-s"}); // the options in their other spelling
    EXPECT_EQ(u.exitCode, 0) << u.err;
    EXPECT_EQ(u.out, "");
    // Without output to look at, the registry has to show that the silent unregistration did its
    // work. Silence covers the output of success only; RegsvrUsage expects an error text even with
    // /s.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kHelper));
}

TEST_F(ModuleRegistration, UnregisteringRemovesAllButTheNoRemoveKeys)
{
    ASSERT_EQ(Regsvr({"/s"}).exitCode, 0);
    auto u = Regsvr({"/u"});
    ASSERT_EQ(u.exitCode, 0) << u.err;
    EXPECT_NE(u.out.find("DllUnregisterServer in " + m_module.string() + " succeeded."), std::string::npos) << u.out;
    ExpectNothingRegistered(HKEY_CLASSES_ROOT);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kBho));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    // What is left of the classes is the two NoRemove keys and the type library's parents.
    std::vector<std::wstring> left;
    CRegKey classes;
    ASSERT_EQ(classes.Open(HKEY_CLASSES_ROOT, L""), ERROR_SUCCESS);
    // RegEnumKeys lists the direct subkeys of the merged classes root. The loop below allows four
    // names but does not demand them; AppID and CLSID have been demanded above.
    RegEnumKeys(classes.get(), &left);
    for (const auto& name : left)
        EXPECT_TRUE(name == L"AppID" || name == L"CLSID" || name == L"TypeLib" || name == L"Interface") << name;
    // A dump of exactly one line means that the key has neither values nor subkeys left.
    EXPECT_EQ(DumpRegistry(HKEY_CLASSES_ROOT, L"AppID"), L"AppID\n");
    EXPECT_EQ(DumpRegistry(HKEY_CLASSES_ROOT, L"CLSID"), L"CLSID\n");
}

TEST_F(ModuleRegistration, UnregisteringKeepsOtherProgramsClasses)
{
    {
        // The foreign entries sit below CLSID and AppID, the two parents shared with other
        // programs, so an unregistration that deleted a parent as a tree would lose them. The
        // inner block closes both keys before vantro-regsvr starts.
        CRegKey other;
        ASSERT_EQ(other.Create(HKEY_CLASSES_ROOT, L"CLSID\\{0E5AA0C3-0000-4000-8000-000000000001}\\InProcServer32"),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetString(other.get(), L"", L"/usr/lib/other.so"), ERROR_SUCCESS);
        CRegKey appId;
        ASSERT_EQ(appId.Create(HKEY_CLASSES_ROOT, L"AppID\\Other.DLL"), ERROR_SUCCESS);
    }
    ASSERT_EQ(Regsvr({"/s"}).exitCode, 0);
    ASSERT_EQ(Regsvr({"/s", "/u"}).exitCode, 0);
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"CLSID\\{0E5AA0C3-0000-4000-8000-000000000001}\\InProcServer32", L""),
              L"/usr/lib/other.so");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"AppID\\Other.DLL"));
    ExpectNothingRegistered(HKEY_CLASSES_ROOT);
}

TEST_F(ModuleRegistration, RegisteringTwiceLeavesTheSameKeys)
{
    ASSERT_EQ(Regsvr({"/s"}).exitCode, 0);
    // Comparing the dump of the whole registry also catches additions that no table entry names,
    // such as a second copy of a key under another path.
    const std::wstring once = DumpWholeRegistry();
    ASSERT_EQ(Regsvr({"/s"}).exitCode, 0);
    EXPECT_EQ(DumpWholeRegistry(), once);
    // And after a round trip the same again.
    ASSERT_EQ(Regsvr({"/s", "/u"}).exitCode, 0);
    ASSERT_EQ(Regsvr({"/s"}).exitCode, 0);
    EXPECT_EQ(DumpWholeRegistry(), once);
}

TEST_F(ModuleRegistration, DeletesTheCachedExplorerBarLists)
{
    // The stale lists lie in two places: two under the user's hive and one under the classes root.
    // Each gets a subkey with a value below, so the registration has to delete a filled tree and
    // not just an empty key.
    const std::vector<std::pair<HKEY, std::wstring>> cached = {
        {HKEY_CURRENT_USER, kPostSetup + L"{00021493-0000-0000-C000-000000000046}\\Enum"},
        {HKEY_CURRENT_USER, kPostSetup + L"{00021494-0000-0000-C000-000000000046}\\Enum"},
        {HKEY_CLASSES_ROOT, L"Component Categories\\{00021492-0000-0000-C000-000000000046}\\Enum"},
    };
    for (const auto& [root, key] : cached) {
        CRegKey k;
        ASSERT_EQ(k.Create(root, key + L"\\Cached"), ERROR_SUCCESS);
        ASSERT_EQ(RegSetString(k.get(), L"Bar", L"old list"), ERROR_SUCCESS);
    }
    {
        // This neighbour of an Enum key shows that the deletion does not reach up to the category
        // key.
        CRegKey sibling;
        ASSERT_EQ(sibling.Create(HKEY_CURRENT_USER, kPostSetup + L"{00021493-0000-0000-C000-000000000046}\\Other"),
                  ERROR_SUCCESS);
    }
    auto r = Regsvr({"/s"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& [root, key] : cached)
        EXPECT_FALSE(RegistryKeyExists(root, key)) << key;
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kPostSetup + L"{00021493-0000-0000-C000-000000000046}\\Other"))
        << "only the Enum keys go";
}

struct InstallCase {
    // The text is what follows /i: on the command line, without any trimming.
    const char* commandLine;
    bool perUser;
};

// GoogleTest calls this to show the parameter in messages. The quotes make the space at the end of
// "user " visible.
void PrintTo(const InstallCase& c, std::ostream* os)
{
    *os << '"' << c.commandLine << '"';
}


// The base fixture is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ModuleInstall : public ModuleRegistration, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(ModuleInstall, ChoosesPerUserOnlyForTheWordUser)
{
    const auto& c = GetParam();
    // The option and its text form one argument, so the trailing space in "user " reaches the
    // program, and the empty case is passed as a bare /i: option.
    auto r = Regsvr({"/n", std::string("/i:") + c.commandLine});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("DllInstall in"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("DllRegisterServer"), std::string::npos) << "/n calls DllInstall alone";
    ExpectClassValues(HKEY_CLASSES_ROOT, L"", m_module);
    // The merged view above looks the same in both cases. Only the two hives tell where the keys
    // went, so one must hold the full table and the other none of it.
    if (c.perUser) {
        ExpectClassValues(HKEY_CURRENT_USER, L"Software\\Classes\\", m_module);
        ExpectNothingRegistered(HKEY_LOCAL_MACHINE, L"Software\\Classes\\");
    } else {
        ExpectClassValues(HKEY_LOCAL_MACHINE, L"Software\\Classes\\", m_module);
        ExpectNothingRegistered(HKEY_CURRENT_USER, L"Software\\Classes\\");
    }
    // The direct writes are not redirected: the helper object key is the machine's.
    ExpectBrowserHelperObjectKey();

    // Unregistering the same way removes it again.
    auto u = Regsvr({"/u", "/n", std::string("/i:") + c.commandLine});
    ASSERT_EQ(u.exitCode, 0) << u.err;
    // The helper object key is the machine's in either case, so it is checked separately from the
    // classes.
    ExpectNothingRegistered(HKEY_CLASSES_ROOT);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kBho));
}

// The word must match as a whole but in any case: "uSeR" registers per user, while "users", "use"
// and "user " go to the machine. The tests are named by index because GoogleTest allows only
// letters, digits and underscores in a parameter name.
INSTANTIATE_TEST_SUITE_P(Module, ModuleInstall,
                         ::testing::Values(InstallCase{"user", true}, InstallCase{"USER", true},
                                           InstallCase{"uSeR", true}, InstallCase{"users", false},
                                           InstallCase{"use", false}, InstallCase{"", false},
                                           InstallCase{"user ", false}, InstallCase{"machine", false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Registrations per machine and per user side by side: each run succeeds, and each leaves the
// other's keys whole.
struct SequenceCase {
    const char* name;
    // Each inner list holds the options of one vantro-regsvr run, and the runs happen in this
    // order on the same registry. Regsvr adds the module path.
    std::vector<std::vector<std::string>> runs;
    bool userWhole;    // every key in HKCU\Software\Classes (else none there)
    bool machineWhole; // every key in HKLM\Software\Classes (else none there)
    // Whether the Browser Helper Objects key exists after the last run. It has a flag of its own
    // because it lies in the machine's hive even after a per-user registration.
    bool helperObjectKey;
};

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegistrationSequence : public ModuleRegistration, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(RegistrationSequence, LeavesEachTreesKeysWhole)
{
    const auto& c = GetParam();
    for (const auto& run : c.runs) {
        auto r = Regsvr(run);
        // A failed run ends the test, since the expected end state holds only if the whole
        // sequence ran. The check for an empty run protects back(), which needs at least one
        // element.
        ASSERT_EQ(r.exitCode, 0) << (run.empty() ? "" : run.back()) << ": " << r.out << r.err;
    }
    if (c.userWhole)
        ExpectClassValues(HKEY_CURRENT_USER, L"Software\\Classes\\", m_module);
    else
        ExpectNothingRegistered(HKEY_CURRENT_USER, L"Software\\Classes\\");
    if (c.machineWhole)
        ExpectClassValues(HKEY_LOCAL_MACHINE, L"Software\\Classes\\", m_module);
    else
        ExpectNothingRegistered(HKEY_LOCAL_MACHINE, L"Software\\Classes\\");
    // One whole tree is enough for the merged view to show the full table. A case with neither
    // tree whole would skip this check.
    if (c.userWhole || c.machineWhole)
        ExpectClassValues(HKEY_CLASSES_ROOT, L"", m_module);
    EXPECT_EQ(RegistryKeyExists(HKEY_LOCAL_MACHINE, kBho), c.helperObjectKey);
}

// The per-user lists use /n with /i:user and so call DllInstall alone, while the plain per-machine
// call goes through DllRegisterServer.
const std::vector<std::string> kPerUser{"/s", "/n", "/i:user"}, kPerMachine{"/s"};
const std::vector<std::string> kUnregisterPerUser{"/s", "/u", "/n", "/i:user"};

// In the first case the user's keys exist when the per-machine run starts, so its writes through
// HKCR land there again and the machine's classes stay empty. In the reverse order the per-user
// run makes its own keys beside the machine's, and both trees end up whole. The fourth case then
// removes the user's tree and the helper object key but leaves the machine's classes.
INSTANTIATE_TEST_SUITE_P(
    Module, RegistrationSequence,
    ::testing::Values(
        // Writes through the classes root go to the user's keys where they exist.
        SequenceCase{"per user, then per machine", {kPerUser, kPerMachine}, true, false, true},
        SequenceCase{"per machine, then per user", {kPerMachine, kPerUser}, true, true, true},
        SequenceCase{"per user twice", {kPerUser, kPerUser}, true, false, true},
        // Unregistering per user takes the user's classes and the helper object key only.
        SequenceCase{"both, then unregistered per user", {kPerMachine, kPerUser, kUnregisterPerUser}, false, true, false},
        SequenceCase{"per machine, then unregistered per user", {kPerMachine, kUnregisterPerUser}, false, true, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ModuleRegistration, InstallWithoutCommandLineRegistersPerMachine)
{
    // Here /i has no colon and no text at all, a different input from the empty command line among
    // the ModuleInstall cases, with the same result expected.
    auto r = Regsvr({"/n", "/i"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectClassValues(HKEY_LOCAL_MACHINE, L"Software\\Classes\\", m_module);
    ExpectNothingRegistered(HKEY_CURRENT_USER, L"Software\\Classes\\");
}

// A copy of the module with its resources beside it, in `folder`.
fs::path CopyModule(const fs::path& module, const fs::path& folder)
{
    // The resources must go along because the module reads its registration scripts from the
    // folder beside itself. The target must not hold a libvantro.so yet, since copy_file without
    // options reports an existing file as an error.
    fs::create_directories(folder);
    fs::copy_file(module, folder / "libvantro.so");
    fs::copy(vantro::test::BuildDir() / "lib" / "resources", folder / "resources", fs::copy_options::recursive);
    return folder / "libvantro.so";
}

// A copy of the module whose band script is broken.
class BrokenModule : public ModuleRegistration {
protected:
    BrokenModule()
    {
        m_broken = CopyModule(m_module, m_dir.path() / "lib");
        // This replaces the copied script with one that opens two blocks and closes neither, and
        // whose last value has a type letter but no data. The key before it is well formed, so a
        // parser that wrote while still reading would leave that key behind.
        vantro::test::WriteFile(m_broken.parent_path() / "resources" / "registry" / "103.rgs",
                                "HKCR\n{\n\tVantro.VantroBand.1 = s 'VantroBand Class'\n\t{\n\t\tCLSID = s\n");
    }
    vantro::test::TempDir m_dir{"vantro-broken-module"};
    fs::path m_broken;
};

TEST_F(ModuleRegistration, ALongModulePathIsRegisteredWhole)
{
    vantro::test::TempDir dir{"vantro-long-path"};
    fs::path folder = dir.path();
    // Each step adds a slash and 60 characters, which keeps the single names short while the whole
    // path grows. From 30 characters it goes 91, 152, 213, 274, 335 and stops, well past the 260
    // characters of the classic Windows path limit.
    while (folder.native().size() < 300)
        folder /= std::string(60, 'd');
    const fs::path module = CopyModule(m_module, folder);
    ASSERT_GT(module.native().size(), 300u);
    auto r = Regsvr({"/s"}, module);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectClassValues(HKEY_CLASSES_ROOT, L"", module);
    // The key is spelled InprocServer32 here and InProcServer32 in the table; registry key names
    // do not depend on case.
    const std::wstring registered = RegistryString(HKEY_CLASSES_ROOT, L"CLSID\\" + kHelper + L"\\InprocServer32", L"");
    // A path cut off on the way into the registry would name no existing file.
    EXPECT_TRUE(fs::exists(WideToNarrow(registered))) << "the registered path names the module";
}

TEST_F(BrokenModule, FailingInstallLeavesNothingRegistered)
{
    // This dump is not compared; it only goes into the failure message, to show what was there
    // before the run.
    const std::wstring before = DumpWholeRegistry();
    auto r = Regsvr({"/n", "/i"}, m_broken);
    // Exit code 5 means that the module was loaded and the export found, but the call itself
    // failed. The usage tests below cover 1, 3 and 4.
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE(r.err.find("DllInstall"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("failed"), std::string::npos) << r.err;
    ExpectNothingRegistered(HKEY_CLASSES_ROOT);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kBho));
    // What may stay are empty keys only: no value anywhere.
    EXPECT_EQ(DumpWholeRegistry().find(L" = "), std::wstring::npos) << DumpWholeRegistry() << "\nbefore:\n" << before;
}

TEST_F(BrokenModule, FailingPerUserInstallLeavesNothingRegistered)
{
    // The same broken script with the per-user choice: the roll-back has to clear the user's
    // classes and also the helper object key in the machine's hive.
    auto r = Regsvr({"/n", "/i:user"}, m_broken);
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    ExpectNothingRegistered(HKEY_CLASSES_ROOT);
    ExpectNothingRegistered(HKEY_CURRENT_USER, L"Software\\Classes\\");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kBho));
    EXPECT_EQ(DumpWholeRegistry().find(L" = "), std::wstring::npos) << DumpWholeRegistry();
}

// Without DllInstall there is no roll-back: the failure is reported and the direct writes are
// made anyway.
TEST_F(BrokenModule, FailingRegisterServerReportsAndStillWritesDirectKeys)
{
    auto r = Regsvr({}, m_broken);
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE(r.err.find("DllRegisterServer"), std::string::npos) << r.err;
    // A failing HRESULT has its highest bit set, so a printed code begins with 0x8 or a higher
    // digit; the one expected here begins with 8.
    EXPECT_NE(r.err.find("0x8"), std::string::npos) << "the failing code: " << r.err;
    ExpectBrowserHelperObjectKey();
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"CLSID\\" + kHelper, L""), L"VantroHelper");
    // The broken script is the band's and writes nothing, so the band's name and module path found
    // here come from the direct writes.
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"CLSID\\" + kBand, L""), L"Vantro");
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"CLSID\\" + kBand + L"\\InProcServer32", L""),
              NarrowToWide(fs::canonical(m_broken).string()));
    // The scripts before the broken one ran.
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"Vantro.VantroHelper", L""), L"VantroHelper Class");
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"Vantro.VantroBand.1")) << "a broken script writes nothing";
    // Unregistering cleans up even so.
    auto u = Regsvr({"/u", "/s"}, m_broken);
    // The exit code reports the failure, yet the checks below expect all keys gone: one unreadable
    // script must not stop the rest of the removal.
    EXPECT_EQ(u.exitCode, 5) << "the broken script cannot be read for removal either";
    ExpectNothingRegistered(HKEY_CLASSES_ROOT);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kBho));
}

TEST_F(BrokenModule, ModuleFindsItsResourcesBesideItself)
{
    // The copy registers its own path, and with a sound script beside it works.
    fs::copy_file(vantro::test::BuildDir() / "lib" / "resources" / "registry" / "103.rgs",
                  m_broken.parent_path() / "resources" / "registry" / "103.rgs", fs::copy_options::overwrite_existing);
    auto r = Regsvr({"/s"}, m_broken);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The expected path is that of the copy. Had the module registered the place it was built in,
    // each path value in the table would differ.
    ExpectClassValues(HKEY_CLASSES_ROOT, L"", m_broken);
}

// A real user without privileges, made for one test and removed after it (only root can).
class UnprivilegedUser {
public:
    // The process id in the name keeps test programs running at the same time from asking for the
    // same user.
    explicit UnprivilegedUser(const fs::path& home)
        : m_name("vantro-t" + std::to_string(::getpid()))
    {
        // There are up to 20 attempts with a pause of 100 ms after each failed one, so about two
        // seconds of waiting at most. After that m_made stays false and made() tells the caller.
        for (int attempt = 0; attempt < 20 && !m_made; ++attempt) {
            // With -M no home folder is made, so the test has to create it and hand it over. With
            // -U the user gets a group of its own, which gives gid() a value that other users do
            // not share.
            auto r = vantro::test::RunProcess(
                {"/usr/sbin/useradd", "-M", "-U", "-d", home.string(), "-s", "/usr/sbin/nologin", m_name});
            m_made = r.exitCode == 0;
            if (!m_made) // another program holds the password files' lock
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // getpwnam returns a pointer into storage that a later call may overwrite, so both ids are
        // copied at once. If the entry is not found they stay 0.
        if (const passwd* entry = m_made ? ::getpwnam(m_name.c_str()) : nullptr) {
            m_uid = entry->pw_uid;
            m_gid = entry->pw_gid;
        }
    }
    ~UnprivilegedUser()
    {
        // The user is deleted only if this object made it, so a failed useradd never leads to
        // removing somebody else's account.
        if (m_made)
            vantro::test::RunProcess({"/usr/sbin/userdel", m_name});
    }
    // A user id of 0 means that the lookup failed. It is also root's id, so Run would then start
    // programs as root; the caller must check made() before Run.
    bool made() const { return m_made && m_uid != 0; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // Runs the program as this user.
    vantro::test::ProcessResult Run(std::vector<std::string> argv) const
    {
        // setpriv changes the ids and then becomes the given program. The supplementary groups are
        // cleared so that none of root's remain, and the -- keeps the program's own options from
        // being read by setpriv.
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(m_uid),
                                   "--regid=" + std::to_string(m_gid), "--clear-groups", "--"});
        return vantro::test::RunProcess(argv, std::chrono::seconds(60));
    }

private:
    std::string m_name;
    bool m_made = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// The machine's tree is root's: registering per machine needs root, per user does not.
TEST_F(ModuleRegistration, PerMachineNeedsRootPerUserDoesNot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a user";
    vantro::test::TempDir dir{"vantro-users"};
    // Temporary folders are often open to their owner only. The new user has to pass through this
    // one to reach the module, the home folder and the machine's tree.
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path home = dir.path() / "home", machine = dir.path() / "machine";
    // The user is declared after the folder and so is destroyed first, while the home folder's
    // parent still exists.
    UnprivilegedUser user(home);
    ASSERT_TRUE(user.made());
    fs::create_directories(home);
    // Without this the home folder would belong to root, and the per-user registration could not
    // create its tree in it.
    ASSERT_EQ(::chown(home.c_str(), user.uid(), user.gid()), 0);
    const fs::path module = CopyModule(m_module, dir.path() / "lib");
    const std::string regsvr = vantro::test::BuildProgram("vantro-regsvr").string();
    const std::string reg = vantro::test::BuildProgram("vantro-reg").string();
    // With these two unset, the machine's tree comes from VANTRO_MACHINE_REGISTRY and the user's
    // from .config below HOME, so the two hives lie in separate folders with separate owners.
    m_env.env().Unset("VANTRO_REGISTRY");
    m_env.env().Unset("XDG_CONFIG_HOME");
    m_env.env().Set("VANTRO_MACHINE_REGISTRY", machine.string());

    // Root registers per machine: the machine's tree is open to everyone for reading.
    auto root = Regsvr({"/s"}, module);
    ASSERT_EQ(root.exitCode, 0) << root.err;
    ExpectClassValues(HKEY_LOCAL_MACHINE, L"Software\\Classes\\", module);
    // Everyone may read and only root may write: folders need 0755 and files 0644. Only the .trash
    // entry itself is exempt from this.
    for (const auto& e : fs::recursive_directory_iterator(machine)) {
        if (e.path().filename() == ".trash")
            continue;
        struct stat st;
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, e.is_directory() ? 0755u : 0644u) << e.path();
    }

    // The user may not write the machine's tree.
    m_env.env().Set("HOME", home.string());
    // Three kinds of write are tried as the user: a new key in HKLM, a changed value and a deleted
    // key through HKCR. The last two must be refused as well, because the class exists in the
    // machine's tree and the merged view leads there.
    auto add = user.Run({reg, "add", "HKLM\\Software\\Vantro", "/v", "x", "/d", "1", "/f"});
    EXPECT_EQ(add.exitCode, 1);
    EXPECT_EQ(add.err, "ERROR: Access is denied.\n");
    auto change = user.Run({reg, "add", "HKCR\\CLSID\\" + WideToNarrow(kHelper), "/ve", "/d", "mine", "/f"});
    EXPECT_EQ(change.exitCode, 1) << "the key is the machine's: " << change.out;
    auto remove = user.Run({reg, "delete", "HKCR\\CLSID\\" + WideToNarrow(kHelper), "/f"});
    EXPECT_EQ(remove.exitCode, 1);
    EXPECT_EQ(remove.err, "ERROR: Access is denied.\n");
    auto perMachine = user.Run({regsvr, "/s", module.string()});
    // The refusal comes back through the module as a failed call, hence 5, and is printed in spite
    // of /s.
    EXPECT_EQ(perMachine.exitCode, 5);
    EXPECT_NE(perMachine.err.find("(E_ACCESSDENIED) (0x80070005)"), std::string::npos) << perMachine.err;
    // The refused attempts must not have changed anything halfway, so the full table is checked
    // again.
    ExpectClassValues(HKEY_LOCAL_MACHINE, L"Software\\Classes\\", module);

    // Per user works, into the user's own tree, which stays private to the user; the user
    // reads the machine's classes through the merged view.
    auto perUser = user.Run({regsvr, "/s", "/n", "/i:user", module.string()});
    EXPECT_EQ(perUser.exitCode, 0) << perUser.err;
    const fs::path userTree = home / ".config" / "vantro" / "registry";
    // The test process still runs as root, so its own HKEY_CURRENT_USER has to be pointed at the
    // new user's tree before the checks can read it.
    m_env.env().Set("VANTRO_USER_REGISTRY", userTree.string());
    ExpectClassValues(HKEY_CURRENT_USER, L"Software\\Classes\\", module);
    for (const auto& e : fs::recursive_directory_iterator(userTree)) {
        struct stat st;
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.uid()) << e.path();
        // The mask 0077 covers all rights of the group and of others. A mode of 0700 or 0600
        // leaves 0 here, while 0644 would leave 0044 and fail.
        EXPECT_EQ(st.st_mode & 0077, 0u) << e.path();
    }
    auto query = user.Run({reg, "query", "HKCR\\CLSID\\" + WideToNarrow(kBand), "/s"});
    EXPECT_EQ(query.exitCode, 0) << query.err;
    EXPECT_NE(query.out.find("Implemented Categories"), std::string::npos) << query.out;

    // Root writing on the user's behalf leaves the user's tree the user's.
    m_env.env().Unset("VANTRO_USER_REGISTRY");
    // The override variable is gone by now, so the user's folder must be worked out for the given
    // user id. The next line confirms that it is the same folder as before.
    ASSERT_TRUE(RegUseCurrentUserOf(user.uid()));
    EXPECT_EQ(RegistryUserFolder(), userTree);
    {
        // The block closes the key before the files are examined and before another process reads
        // them.
        CRegKey settings;
        ASSERT_EQ(settings.Create(HKEY_CURRENT_USER, L"Software\\Vantro\\New"), ERROR_SUCCESS);
        ASSERT_EQ(RegSetDword(settings.get(), L"firststart", 1), ERROR_SUCCESS);
    }
    // On disk a key is a folder with the prefix k and a value is a file with the prefix v, both in
    // upper case: firststart becomes vFIRSTSTART. kSOFTWARE is not in the list because the
    // per-user registration had already made it; only the entries that root has just created are
    // checked.
    for (const fs::path& made : {userTree / "HKCU" / "kSOFTWARE" / "kVANTRO", userTree / "HKCU" / "kSOFTWARE" / "kVANTRO" / "kNEW",
                                 userTree / "HKCU" / "kSOFTWARE" / "kVANTRO" / "kNEW" / "vFIRSTSTART"}) {
        struct stat st;
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, user.uid()) << made;
        EXPECT_EQ(st.st_gid, user.gid()) << made;
    }
    // The right owner is not enough by itself, so the user also reads the value back through the
    // tool.
    auto read = user.Run({reg, "query", "HKCU\\Software\\Vantro\\New", "/v", "firststart"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    ::unsetenv("VANTRO_USER_REGISTRY");
}

struct UsageCase {
    // The arguments after the program name, including the module path where the case has one.
    std::vector<std::string> args;
    int exitCode;
};

TEST(RegsvrUsage, BadCallsAreRefusedWithTheirExitCode)
{
    vantro::test::TestEnvironment env;
    const std::string regsvr = vantro::test::BuildProgram("vantro-regsvr").string();
    const std::string module = (vantro::test::BuildDir() / "lib" / "libvantro.so").string();
    // Exit code 1 stands for a wrong command line: no module, an unknown option, /n without the /i
    // that it relies on, or two modules. A well-formed call with a file that does not exist gives
    // 3, with or without /s.
    const UsageCase cases[] = {
        {{}, 1},
        {{"/u"}, 1},
        {{"/x", module}, 1},
        {{"/n", module}, 1},
        {{module, module}, 1},
        {{(env.root() / "missing.so").string()}, 3},
        {{"/s", (env.root() / "missing.so").string()}, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{regsvr};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = vantro::test::RunProcess(argv);
        // The first argument labels the failing case; the check for an empty list covers the call
        // without arguments.
        EXPECT_EQ(r.exitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]) << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // All cases share one environment, so a single look at the end covers them together.
    EXPECT_EQ(DumpWholeRegistry().find(L" = "), std::wstring::npos) << "nothing was registered";
}

TEST(RegsvrUsage, ModuleWithoutTheExportsIsReported)
{
    vantro::test::TestEnvironment env;
    // A shared object that is not a server: the C library.
    auto r = vantro::test::RunProcess({vantro::test::BuildProgram("vantro-regsvr").string(), "libc.so.6"});
    // Code 4 and not 3 is expected: the C library loads without trouble, and what fails is the
    // lookup of the export in it.
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("DllRegisterServer was not found"), std::string::npos) << r.err;
}

} // namespace
