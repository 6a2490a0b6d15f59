/*
 * Checks what the diagnostic log writes to its file and to its debugger copy, and when it writes
 * nothing. The fixture points the one shared log at a file in a temporary environment and collects
 * the debugger copies in a vector. A test sets a level, writes entries through the macro or Write,
 * and compares the file and the vector with the expected text. Because the log outlives each test,
 * its level, path and callback have to be reset afterwards.
 */
#include "addon/core/DiagnosticLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <thread>
#include <vector>

#include "platform/error/LastError.h"
#include "tests/core/TempEnv.h"

namespace {

using vantro::DiagnosticLog;
using vantro::test::CTempEnv;

class DiagnosticLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = m_env.dir() / "log.txt";
    log().SetPath(m_path.wstring());
    // The callback captures this, so it must be removed before the fixture is destroyed; TearDown
    // does that.
    log().SetDebugOutput([this](const std::wstring& text) { m_debug.push_back(text); });
  }
  void TearDown() override {
    log().SetLevel(0);
    log().SetPath(L"");
    log().SetDebugOutput({});
  }
  static DiagnosticLog& log() { return DiagnosticLog::Instance(); }
  std::string Contents() const { return CTempEnv::ReadFile(m_path); }

  CTempEnv m_env;
  std::filesystem::path m_path;
  std::vector<std::wstring> m_debug;
};

// A match is 19 characters long, a figure the line length check for cut messages counts on.
const char* kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

TEST_F(DiagnosticLogTest, LevelOffWritesNothingAndKeepsLastError) {
  // Levels are not a rising scale: 4 is as silent as 0, 1 and -1, while the tests below get output
  // at 2 and 3.
  for (int level : {0, 1, 4, -1}) {
    log().SetLevel(level);
    // An arbitrary marker value shows whether the logging call disturbs the caller's last error.
    platform::SetLastError(1234);
    VANTRO_LOG_INFO(L"CheckPage>> started");
    EXPECT_EQ(platform::GetLastError(), 1234u);
  }
  EXPECT_FALSE(std::filesystem::exists(m_path));
  EXPECT_TRUE(m_debug.empty());
}

TEST_F(DiagnosticLogTest, LevelTwoWritesTimeLevelAndMessage) {
  log().SetLevel(2);
  VANTRO_LOG_INFO(L"CheckPage>> retrieved offers amount: %d", 3);
  const std::string text = Contents();
  // The pattern must match the whole file, so a second entry or a stray byte would fail too.
  EXPECT_TRUE(std::regex_match(text, std::regex(std::string(kTime) + "\tInfo\tCheckPage>> retrieved offers amount: 3\r\n")))
      << text;
  ASSERT_EQ(m_debug.size(), 1u);
  // The debugger copy has no time or level but keeps the line ending.
  EXPECT_EQ(m_debug[0], L"CheckPage>> retrieved offers amount: 3\r\n");
}

TEST_F(DiagnosticLogTest, LevelThreeAddsFileNameAndLine) {
  log().SetLevel(3);
  // The macro records its own line, so the logging call must stay directly below this one.
  const int line = __LINE__ + 1;
  VANTRO_LOG_INFO(L"CheckPage>> retrieved offers amount: %d", 3);
  const std::string expected = std::string(kTime) + "\tInfo\tDiagnosticLogTest\\.cpp, " + std::to_string(line) +
                               "\tCheckPage>> retrieved offers amount: 3\r\n";
  EXPECT_TRUE(std::regex_match(Contents(), std::regex(expected))) << Contents();
}

TEST_F(DiagnosticLogTest, SourcePathKeepsOnlyItsLastComponent) {
  log().SetLevel(3);
  // Write is called directly to supply paths with backslashes, with slashes and with no directory.
  log().Write("C:\\src\\addon\\core\\Pane.cpp", 17, L"a");
  log().Write("src/addon/Offer.cpp", 18, L"b");
  log().Write("Plain.cpp", 19, L"c");
  const std::string text = Contents();
  EXPECT_NE(text.find("\tPane.cpp, 17\ta\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tOffer.cpp, 18\tb\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tPlain.cpp, 19\tc\r\n"), std::string::npos) << text;
}

TEST_F(DiagnosticLogTest, LineBreaksBecomeBars) {
  log().SetLevel(2);
  VANTRO_LOG_INFO(L"Frame Tab Found (IE8) \n");
  // Each control character becomes its own bar, so CR LF gives two, and an entry stays on one
  // line.
  VANTRO_LOG_INFO(L"a\r\nb");
  const std::string text = Contents();
  EXPECT_NE(text.find("\tFrame Tab Found (IE8) |\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ta||b\r\n"), std::string::npos) << text;
}

TEST_F(DiagnosticLogTest, EntriesAppendAndLongMessagesAreCut) {
  log().SetLevel(2);
  VANTRO_LOG_INFO(L"first");
  VANTRO_LOG_INFO(L"%s", std::wstring(2000, L'x'));
  const std::string text = Contents();
  // Skips the first entry and its two-character line ending.
  const auto second = text.find("\r\n") + 2;
  ASSERT_NE(text.find("\tfirst\r\n"), std::string::npos);
  const std::string line = text.substr(second);
  // Time 19, tab 1, "Info" 4, tab 1, message 1024 and CR LF 2 add up to 1051.
  EXPECT_EQ(line.size(), 19 + 1 + 4 + 1 + 1024 + 2u) << "message cut at 1024 characters";
  // The debugger copy: 1024 characters in all, so the cut message loses its CR LF there.
  ASSERT_EQ(m_debug.size(), 2u);
  EXPECT_EQ(m_debug[1], std::wstring(1024, L'x'));
}

TEST_F(DiagnosticLogTest, UnopenableFileDropsTheEntryAndItsDebuggerCopy) {
  log().SetLevel(2);
  // The parent directory does not exist, so the file cannot be opened.
  log().SetPath((m_env.dir() / "missing" / "log.txt").wstring());
  platform::SetLastError(77);
  errno = EDOM;
  VANTRO_LOG_INFO(L"dropped");
  EXPECT_EQ(platform::GetLastError(), 77u);
  EXPECT_EQ(errno, EDOM) << "the failed open does not leak into errno either";
  EXPECT_TRUE(m_debug.empty());
  // An empty path drops entries in the same way as a failed open.
  log().SetPath(L"");
  VANTRO_LOG_INFO(L"dropped too");
  EXPECT_TRUE(m_debug.empty());
}

TEST_F(DiagnosticLogTest, UnrepresentableCharactersAreLeftToTheConversion) {
  log().SetLevel(2);
  VANTRO_LOG_INFO(L"Preis: %s", L"12 \u20ac");
  // The euro sign is expected as its three UTF-8 bytes.
  EXPECT_NE(Contents().find("\tPreis: 12 \xE2\x82\xAC\r\n"), std::string::npos);
}

TEST_F(DiagnosticLogTest, ThreadsNeverInterleaveLines) {
  log().SetLevel(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Each thread repeats its own letter 100 times, so text from two threads within one line
      // would be visible.
      for (int i = 0; i < 200; ++i) VANTRO_LOG_INFO(L"thread %d entry %d %s", t, i, std::wstring(100, L'a' + t));
    });
  for (auto& th : threads) th.join();
  const std::string text = Contents();
  // Group 1 is the thread number and group 2 the letter; the back-reference demands 99 more of the
  // same letter.
  std::regex line(std::string(kTime) + "\tInfo\tDiagnosticLogTest\\.cpp, \\d+\tthread (\\d) entry \\d+ ([a-d])\\2{99}");
  std::size_t count = 0, start = 0;
  while (start < text.size()) {
    auto end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    const std::string one = text.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(one, m, line)) << one;
    // Letter and number must belong together: thread 2 writes 'c', and 'c' - 'a' is 2.
    EXPECT_EQ(m[2].str()[0] - 'a', m[1].str()[0] - '0');
    ++count;
    start = end + 2;
  }
  // Four threads with 200 entries each give 800, so no line may be lost.
  EXPECT_EQ(count, 800u);
}

TEST_F(DiagnosticLogTest, EnvironmentSetsLevelAndPath) {
  ::setenv("VANTRO_LOG_LEVEL", "2", 1);
  ::setenv("VANTRO_LOG_FILE", m_path.c_str(), 1);
  log().ConfigureFromEnvironment();
  EXPECT_EQ(log().GetLevel(), 2);
  EXPECT_EQ(log().GetPath(), m_path.wstring());
  ::setenv("VANTRO_LOG_LEVEL", "three", 1);
  log().ConfigureFromEnvironment();
  EXPECT_EQ(log().GetLevel(), 0) << "a malformed level leaves the log off";
  ::unsetenv("VANTRO_LOG_LEVEL");
  ::unsetenv("VANTRO_LOG_FILE");
  // With both variables gone, the level and path set earlier are reset rather than kept.
  log().ConfigureFromEnvironment();
  EXPECT_EQ(log().GetLevel(), 0);
  EXPECT_EQ(log().GetPath(), L"");
}

}  // namespace
