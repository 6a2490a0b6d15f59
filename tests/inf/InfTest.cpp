/*
 * Checks how an INF file is parsed and what installing one of its sections asks of the system. The
 * parser tests feed text straight to `CInfFile::Parse`. The installation tests write files into a
 * temporary folder and run `InstallHinfSection` with a target that logs registry and registration
 * requests instead of carrying them out, while file copies really happen inside that folder.
 * Directives that are refused or not supported go into a report as text and do not make the
 * installation fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/inf/Inf.h"

using namespace platform::inf;
namespace fs = std::filesystem;

namespace {

// Records what an installation asks of the system.
class CRecordingTarget : public IInfTarget {
public:
    bool CreateKey(const std::string& root, const std::string& key) override
    {
        // Each request becomes one line of text, so a test can compare the complete sequence,
        // order included.
        log.push_back("key " + root + "\\" + key);
        return true;
    }
    bool SetValue(const std::string& root, const std::string& key, const std::string& name, const RegValue& value,
                  bool keepExisting) override
    {
        std::ostringstream s;
        s << "set " << root << "\\" << key << " [" << name << "] ";
        switch (value.type) {
        case RegValue::Type::String: s << "sz:" << value.text; break;
        case RegValue::Type::ExpandString: s << "expand:" << value.text; break;
        case RegValue::Type::Dword: s << "dword:" << value.dword; break;
        case RegValue::Type::Binary:
            s << "binary:";
            // The bytes are written as numbers, each followed by a point, since a stream would
            // print them as characters: de,ad becomes "222.173.".
            for (auto b : value.bytes)
                s << int(b) << ".";
            break;
        }
        // Marks values that must not replace one already there.
        if (keepExisting)
            s << " keep";
        log.push_back(s.str());
        return true;
    }
    bool DeleteValue(const std::string& root, const std::string& key, const std::string& name) override
    {
        log.push_back("delval " + root + "\\" + key + " [" + name + "]");
        return true;
    }
    bool DeleteKey(const std::string& root, const std::string& key) override
    {
        log.push_back("delkey " + root + "\\" + key);
        return true;
    }
    // Logs the file name alone, because the folder in front of it differs from run to run.
    bool RegisterModule(const std::string& path) override
    {
        log.push_back("register " + fs::path(path).filename().string());
        return true;
    }
    std::vector<std::string> log;
};

// Gives each test a folder of its own for the INF and its files, together with the target and
// report that the installation writes to.
class InfInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/inf-test-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Binary mode keeps the line ends as given. Folders in the name have to exist already, because
    // opening the stream does not create them.
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // Builds the command as section, number and path, for example "DefaultInstall 132
    // /tmp/inf-test-.../upd.inf".
    bool Install(const std::string& infName, const std::string& section = "DefaultInstall")
    {
        return InstallHinfSection(section + " 132 " + (dir / infName).string(), target, report);
    }

    fs::path dir;
    // Shared by all installations within one test, so its log keeps growing over several calls.
    CRecordingTarget target;
    // Collects the messages about what was refused or not supported. Tests look for parts of them,
    // not the full wording.
    std::ostringstream report;
};

} // namespace

// One text covers the syntax rules. The [Strings] section stands last, after the lines that use
// it, so a %name% cannot be settled from what was read before it.
TEST(InfParse, SectionsKeysQuotesCommentsContinuationsAndStrings)
{
    auto inf = CInfFile::Parse("; leading comment\r\n"
                               "[Version]\r\n"
                               "Signature=\"$Windows NT$\"\r\n"
                               "[defaultinstall]\r\n"
                               "AddReg = Reg.One, Reg.Two ; comment\r\n"
                               "[Reg.One]\r\n"
                               "HKCU,\"Software\\%Product%\",\"a;b, c\",,\"say \"\"hi\"\"\"\r\n"
                               "HKCU,Software\\%PRODUCT%,long,,part1\\\r\n"
                               "part2\r\n"
                               "[Strings]\r\n"
                               "Product = \"Vantro\"\r\n");
    // Sections, keys and %names% are found whatever their letter case: the file says
    // [defaultinstall], AddReg and %PRODUCT%.
    ASSERT_TRUE(inf.HasSection("DEFAULTINSTALL"));
    auto addReg = inf.Value("DefaultInstall", "addreg");
    ASSERT_TRUE(addReg);
    EXPECT_EQ(*addReg, (std::vector<std::string>{"Reg.One", "Reg.Two"}));
    const auto& lines = inf.Section("reg.one");
    ASSERT_EQ(lines.size(), 2u);
    // Inside quotes a semicolon starts no comment, a comma separates nothing and two quotes stand
    // for one. The empty field between two commas is kept as an empty value, so later fields do
    // not shift.
    EXPECT_EQ(lines[0].values, (std::vector<std::string>{"HKCU", "Software\\Vantro", "a;b, c", "", "say \"hi\""}));
    EXPECT_EQ(lines[1].values[1], "Software\\Vantro");
    // A backslash at the end of a line joins the next one without adding anything between them.
    EXPECT_EQ(lines[1].values[4], "part1part2");
    EXPECT_EQ(lines[1].lineNumber, 8);
}

TEST(InfParse, Utf16WithByteOrderMark)
{
    std::string text = "[S]\nk=\xC3\xA4\n"; // k=ä
    // FF FE is the mark of little-endian UTF-16, so the low byte of each character comes first
    // below.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[S]\nk=")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    // The explicit length of 4 is needed because the text contains zero bytes. They spell U+00E4
    // and a line feed.
    utf16 += std::string("\xE4\x00\n\x00", 4);
    auto inf = CInfFile::Parse(utf16);
    auto value = inf.Value("S", "k");
    ASSERT_TRUE(value);
    // Values come out as UTF-8, whatever encoding the file has: U+00E4 is the two bytes C3 A4.
    EXPECT_EQ((*value)[0], "\xC3\xA4");
}

// Covers the value types and flags of AddReg and both forms of DelReg, next to a directive, a root
// and a type that are not supported.
TEST_F(InfInstall, RegistryDirectivesInTheirOrderWithTypesAndFlags)
{
    Write("upd.inf", "[DefaultInstall]\n"
                     "AddReg=Add\n"
                     "DelReg=Del\n"
                     "UpdateInis=Whatever\n"
                     "[Add]\n"
                     "HKCU,Software\\Vantro,toastmethod,0x00010001,7\n"
                     "HKCU,Software\\Vantro,old,0x00010001,01,02,00,00\n"
                     "HKCU,Software\\Vantro,name,,\"Vantro 2.1\"\n"
                     "HKCU,Software\\Vantro,path,0x00020000,%%APPDATA%%\\x\n"
                     "HKCU,Software\\Vantro,blob,1,de,ad\n"
                     "HKLM,Software\\Vantro,keep,0x2,first\n"
                     "HKCU,Software\\Vantro\\Sub\n"
                     "HKCU,Software\\Vantro,gone,0x4\n"
                     "HKU,Software\\Vantro,x,,y\n"
                     "HKCU,Software\\Vantro,multi,0x10000,a,b\n"
                     "[Del]\n"
                     "HKCU,Software\\Vantro\\Old\n"
                     "HKCR,CLSID\\{X},InprocServer32\n");
    ASSERT_TRUE(Install("upd.inf"));
    // The deletions come first although AddReg is written above DelReg. Four single bytes make a
    // dword with the lowest first: 01,02,00,00 is 1 + 2 * 256 = 513. A doubled percent sign
    // becomes one, flag 0x2 keeps an existing value, flag 0x4 deletes, and a line without a value
    // name creates only the key.
    EXPECT_EQ(target.log, (std::vector<std::string>{
                              "delkey HKCU\\Software\\Vantro\\Old",
                              "delval HKCR\\CLSID\\{X} [InprocServer32]",
                              "set HKCU\\Software\\Vantro [toastmethod] dword:7",
                              "set HKCU\\Software\\Vantro [old] dword:513",
                              "set HKCU\\Software\\Vantro [name] sz:Vantro 2.1",
                              "set HKCU\\Software\\Vantro [path] expand:%APPDATA%\\x",
                              "set HKCU\\Software\\Vantro [blob] binary:222.173.",
                              "set HKLM\\Software\\Vantro [keep] sz:first keep",
                              "key HKCU\\Software\\Vantro\\Sub",
                              "delval HKCU\\Software\\Vantro [gone]",
                          }));
    const std::string r = report.str();
    EXPECT_NE(r.find("\"UpdateInis\" is not supported"), std::string::npos) << r;
    EXPECT_NE(r.find("root \"HKU\" is not supported"), std::string::npos) << r;
    // Unsupported entries are reported with their line in the file. The "multi" entry is the
    // fifteenth.
    EXPECT_NE(r.find("line 15: the value type"), std::string::npos) << r;
}

// Mixes permitted and refused targets in a single installation, to show that a refusal stops
// neither the other files nor the installation.
TEST_F(InfInstall, CopyFilesStaysInsideTheInstallationFolder)
{
    Write("a.txt", "A");
    Write("b.txt", "B");
    // A line in [Files] names the target first and the source second. `@b.txt` names a file
    // directly instead of a section, so its folder comes from DefaultDestDir and it lands in
    // plain/b.txt.
    Write("upd.inf", "[DefaultInstall]\n"
                     "CopyFiles=Files, @b.txt, Escape, System\n"
                     "[DestinationDirs]\n"
                     "Files=01,sub\\deeper\n"
                     "Escape=01,..\\..\n"
                     "System=11\n"
                     "DefaultDestDir=01,plain\n"
                     "[Files]\n"
                     "copy-of-a.txt,a.txt\n"
                     "..\\evil.txt,a.txt\n"
                     "[Escape]\n"
                     "a.txt\n"
                     "[System]\n"
                     "a.txt\n");
    ASSERT_TRUE(Install("upd.inf"));
    EXPECT_TRUE(fs::exists(dir / "sub/deeper/copy-of-a.txt"));
    EXPECT_TRUE(fs::exists(dir / "plain/b.txt"));
    // From sub/deeper the name ..\evil.txt would end up in sub, still inside the folder. It is
    // refused all the same, since a target has to be a plain file name.
    EXPECT_FALSE(fs::exists(dir / "sub/evil.txt"));
    // Two levels above the test's folder is where the Escape section would have put its file.
    EXPECT_FALSE(fs::exists(dir.parent_path().parent_path() / "a.txt"));
    const std::string r = report.str();
    EXPECT_NE(r.find("not a plain file name"), std::string::npos) << r;
    EXPECT_NE(r.find("leaves the installation folder"), std::string::npos) << r;
    EXPECT_NE(r.find("folder id \"11\""), std::string::npos) << r;
}

TEST_F(InfInstall, RegisterDllsAndBadCommands)
{
    // Of the three entries only the first is passed on: the second has another flag and the third
    // another folder id. No such library is written to the folder, because the target merely logs
    // the request.
    Write("upd.inf", "[DefaultInstall]\nRegisterDlls=Dlls\n[Dlls]\n01,,libvantro.so,1\n01,,other.so,2\n11,,sys.so,1\n");
    ASSERT_TRUE(Install("upd.inf"));
    EXPECT_EQ(target.log, (std::vector<std::string>{"register libvantro.so"}));
    // Unlike single refused entries, a missing section, a missing file and a command without
    // number and path make the whole call fail.
    EXPECT_FALSE(Install("upd.inf", "NoSuchSection"));
    EXPECT_FALSE(Install("missing.inf"));
    EXPECT_FALSE(InstallHinfSection("DefaultInstall", target, report));
}

// The path is everything behind the number, so blanks in folder and file names do not cut it
// short.
TEST_F(InfInstall, PathsWithBlanks)
{
    // The folder has to be there before the file is written, because `Write` does not create it.
    fs::create_directories(dir / "with blanks");
    Write("with blanks/u p.inf", "[DefaultInstall]\nAddReg=R\n[R]\nHKCU,Software\\Vantro,x,0x10001,1\n");
    ASSERT_TRUE(InstallHinfSection("DefaultInstall 132 " + (dir / "with blanks/u p.inf").string(), target, report));
    EXPECT_EQ(target.log.size(), 1u);
}
