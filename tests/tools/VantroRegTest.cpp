// The registry tool as a user runs it: the real program, its output and its exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/registry/Registry.h"
#include "tests/core/TempEnv.h"

namespace {

using vantro::test::CTempEnv;

// code stays -1 unless the command exited normally.
struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// GoogleTest makes a new fixture, and with it a new m_env, for each test. Run calls within one
// test share it, so what one call adds the next can query.
class VantroRegTest : public ::testing::Test {
 protected:
  // Runs vantro-reg with the arguments (each quoted for the shell), `input` on its stdin.
  Result Run(std::initializer_list<std::string> args, const std::string& input = "") {
    // VANTRO_BUILD_DIR must be set. The single quotes keep backslashes, spaces and %HOME% from the
    // shell, so an argument must not contain a single quote itself.
    std::string cmd = "'" + std::string(std::getenv("VANTRO_BUILD_DIR")) + "/bin/vantro-reg'";
    for (const auto& a : args) cmd += " '" + a + "'";
    const auto in = m_env.dir() / "in", out = m_env.dir() / "out", err = m_env.dir() / "err";
    { std::ofstream(in) << input; }
    // The stream in the block above is already closed, so the input is on disk before the shell
    // opens it. Separate files keep stdout and stderr apart.
    cmd += " <'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    Result r;
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code: exit 1 arrives as 256 on Linux and has
    // to be unpacked.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = CTempEnv::ReadFile(out);
    r.err = CTempEnv::ReadFile(err);
    return r;
  }
  CTempEnv m_env;
};

TEST_F(VantroRegTest, AddThenQueryShowsTheValueWithItsType) {
  Result add = Run({"add", "HKCU\\Software\\Vantro", "/v", "toastmethod", "/t", "REG_DWORD", "/d", "7", "/f"});
  EXPECT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out, "The operation completed successfully.\n");
  Result q = Run({"query", "HKCU\\Software\\Vantro", "/v", "toastmethod"});
  EXPECT_EQ(q.code, 0) << q.err;
  // The short root HKCU is printed in full, and the 7 comes back in hexadecimal.
  EXPECT_EQ(q.out, "\nHKEY_CURRENT_USER\\Software\\Vantro\n    toastmethod    REG_DWORD    0x7\n\n");
  // The value is the one the add-on reads.
  platform::CRegKey key;
  // Reading through the library in this process shows that the tool wrote to the same registry,
  // not merely that it agrees with itself.
  ASSERT_EQ(key.Open(platform::HKEY_CURRENT_USER, L"Software\\Vantro"), platform::ERROR_SUCCESS);
  std::uint32_t v = 0;
  ASSERT_EQ(platform::RegQueryDword(key.get(), L"toastmethod", &v), platform::ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
}

TEST_F(VantroRegTest, QueryListsValuesAndSubkeys) {
  // Without /t the type is REG_SZ, as the listing below shows.
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Vantro", "/v", "partnerId", "/d", "p 1", "/f"}).code, 0);
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Vantro", "/v", "path", "/t", "REG_EXPAND_SZ", "/d", "%HOME%/x", "/f"}).code, 0);
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Vantro", "/v", "blob", "/t", "REG_BINARY", "/d", "00ff10", "/f"}).code, 0);
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Vantro\\Sub", "/ve", "/d", "x", "/f"}).code, 0);
  Result q = Run({"query", "hkcu\\software\\vantro"});
  EXPECT_EQ(q.code, 0);
  // Values come sorted by name, not in the order added (partnerId, path, blob). The key is echoed
  // as typed, in lower case, while Sub keeps its stored spelling. Without /s a subkey is only
  // named, its values are not shown, and %HOME% stays unexpanded.
  EXPECT_EQ(q.out,
            "\nHKEY_CURRENT_USER\\software\\vantro\n"
            "    blob    REG_BINARY    00FF10\n"
            "    partnerId    REG_SZ    p 1\n"
            "    path    REG_EXPAND_SZ    %HOME%/x\n"
            "\n"
            "HKEY_CURRENT_USER\\software\\vantro\\Sub\n\n");
  Result s = Run({"query", "HKCU\\Software\\Vantro\\Sub", "/s"});
  // /ve wrote the unnamed value, which is displayed as (Default).
  EXPECT_NE(s.out.find("    (Default)    REG_SZ    x\n"), std::string::npos) << s.out;
}

TEST_F(VantroRegTest, OverwriteAndDeleteAskUnlessForced) {
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "1", "/f"}).code, 0);
  // Without /f the tool asks on stdout and reads the answer from stdin; a refusal exits with 1.
  Result no = Run({"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "2"}, "no\n");
  EXPECT_EQ(no.code, 1);
  EXPECT_NE(no.out.find("overwrite (Yes/No)?"), std::string::npos);
  // The old value must remain: had the 2 been written, the output would hold 0x2 and no 0x1.
  EXPECT_NE(Run({"query", "HKCU\\Software\\Vantro", "/v", "n"}).out.find("0x1"), std::string::npos);
  // DWORD data may also be hexadecimal.
  EXPECT_EQ(Run({"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "0x10"}, "yes\n").code, 0);
  EXPECT_NE(Run({"query", "HKCU\\Software\\Vantro", "/v", "n"}).out.find("0x10"), std::string::npos);

  EXPECT_EQ(Run({"delete", "HKCU\\Software\\Vantro", "/v", "n"}, "").code, 1) << "no answer: nothing deleted";
  EXPECT_EQ(Run({"delete", "HKCU\\Software\\Vantro", "/v", "n", "/f"}).code, 0);
  EXPECT_EQ(Run({"query", "HKCU\\Software\\Vantro", "/v", "n"}).code, 1);
  // Without /v the whole key goes, and a plain y is enough as the answer.
  EXPECT_EQ(Run({"delete", "HKCU\\Software\\Vantro"}, "y\n").code, 0);
  EXPECT_EQ(Run({"query", "HKCU\\Software\\Vantro"}).code, 1);
}

TEST_F(VantroRegTest, BadArgumentsAndMissingKeysFail) {
  std::string deep = "HKCU\\Software\\Vantro";
  // Each name is short (Level399 has 8 characters), but together the path reaches 3510, so it is
  // the total length that must be refused.
  for (int i = 0; i < 400; ++i) deep += "\\Level" + std::to_string(i);
  // The DWORD rows mark the edges of the number parser: 4294967296 is 2^32, one more than 32 bits
  // hold, and a leading space, a plus or a minus sign is refused although strtoul would accept it.
  // In the REG_BINARY row, abc has an odd number of digits and so makes no whole bytes.
  struct Case {
    std::initializer_list<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "vantro-reg query"},
      {{"frob", "HKCU\\x"}, "Invalid syntax"},
      {{"query"}, "No key given"},
      {{"query", "HKXX\\Software"}, "must start with HKCU"},
      {{"query", "HKCU\\Software\\Missing"}, "unable to find"},
      {{"query", "HKCU\\Software", "/v"}, "Invalid syntax"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "seven", "/f"}, "REG_DWORD data"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, "REG_DWORD data"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", " 5", "/f"}, "REG_DWORD data"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "+5", "/f"}, "REG_DWORD data"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "0x 5", "/f"}, "REG_DWORD data"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_DWORD", "/d", "-1", "/f"}, "REG_DWORD data"},
      {{"add", deep, "/v", "n", "/d", "x", "/f"}, "ERROR: The filename or extension is too long.\n"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_BINARY", "/d", "abc", "/f"}, "REG_BINARY"},
      {{"add", "HKCU\\Software\\Vantro", "/v", "n", "/t", "REG_QWORD", "/d", "1", "/f"}, "Unsupported type"},
      {{"delete", "HKCU\\Software\\Missing", "/f"}, "unable to find"},
      {{"delete", "HKCU", "/f"}, "root key"},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.code, 1) << c.message;
    // The message may stand anywhere in stderr, so most rows give only a telling part of it.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // No row may leave even an empty Vantro key behind, so data, type and path length have to be
  // refused without a trace. A new row that adds successfully below this key would break the
  // check.
  platform::CRegKey key;
  EXPECT_EQ(key.Open(platform::HKEY_CURRENT_USER, L"Software\\Vantro"), platform::ERROR_FILE_NOT_FOUND)
      << "failed adds wrote nothing";
}

}  // namespace
