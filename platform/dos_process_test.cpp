#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::MakeTree;
using kyptest::ReadFile;
using kyptest::StartIn;
using kyptest::TempDir;
using kyptest::WriteFile;

void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// Restores an environment variable at the end of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1); else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(ProcessTest, FindProgramTriesTheDosSpellings) {
  TempDir t;
  MakeTree(t.path(), {"bin", "cwd", "other"});
  WriteScript(t / "bin/df", "exit 0\n");
  WriteScript(t / "bin/Tool.exe", "exit 0\n");
  WriteFile(t / "bin/notexec", "");
  WriteScript(t / "cwd/local", "exit 0\n");
  WriteScript(t / "other/df", "exit 0\n");
  ScopedEnv path("PATH", (t / "nothere" + ":" + t / "bin" + ":" + t / "other").c_str());
  StartIn("c=" + t.path(), t / "cwd");
  struct Case {
    const char* name;
    std::string found;
  };
  const Case cases[] = {
      {"DF.COM", t / "bin/df"},   // lower case, then without the extension
      {"df", t / "bin/df"},
      {"df.bat", t / "bin/df"},
      {"Tool.exe", t / "bin/Tool.exe"},
      {"local", t / "cwd/local"},   // the current directory first
      {"notexec", ""},
      {"missing.com", ""},
      {"c:\\cwd\\local", t / "cwd/local"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::FindProgram(c.name), c.found) << c.name;
}

TEST(ProcessTest, ExecutePassesDosPathsAsHostPathsAndWaits) {
  TempDir t;
  MakeTree(t.path(), {"bin", "c/Some Dir"});
  std::string out = t / "args";
  WriteScript(t / "bin/df", "/bin/sleep 0.2\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n");
  ScopedEnv path("PATH", (t / "bin").c_str());
  StartIn("c=" + t / "c", t / "c");
  ASSERT_TRUE(dos::Execute("DF.COM", "c:\\" + kyptest::DosNameOf("Some Dir") + "  plain c:\\new"));
  EXPECT_EQ(ReadFile(out), t / "c/Some Dir" + "\nplain\n" + t / "c/new" + "\n");
  EXPECT_FALSE(dos::Execute("nothing.exe", "x"));
}

TEST(ProcessTest, EnvironmentNamesAreUpperCase) {
  struct Case {
    const char* set;     // variables to set, NAME=value;...
    const char* wanted;
    const char* value;
  };
  const Case cases[] = {
      {"KYP_color=1e", "KYP_COLOR", "1e"},
      {"KYP_COLOR=70;KYP_color=1e", "KYP_COLOR", "70"},  // the exact name wins
      {"kyp=/l", "KYP", "/l"},
      {"KYPX=1", "KYP", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    std::string vars = c.set;
    for (size_t i = 0; i < vars.size();) {
      size_t semi = vars.find(';', i);
      if (semi == std::string::npos) semi = vars.size();
      std::string kv = vars.substr(i, semi - i);
      size_t eq = kv.find('=');
      names.push_back(kv.substr(0, eq));
      setenv(names.back().c_str(), kv.substr(eq + 1).c_str(), 1);
      i = semi + 1;
    }
    EXPECT_EQ(dos::GetEnvironment(c.wanted), c.value) << c.set;
    for (const auto& n : names) unsetenv(n.c_str());
  }
}

TEST(ProcessTest, StandardOutputLinesEndInLineFeeds) {
  std::string sink;
  dos::CaptureStdout(&sink);
  dos::WriteStdout("KYP: one\r\ntwo\rthree\r\n");
  dos::WriteStdout("caf\x82\r\n");
  dos::CaptureStdout(nullptr);
  // A carriage return of its own is no line end: it shows as its glyph.
  EXPECT_EQ(sink, "KYP: one\ntwo\xE2\x99\xAAthree\ncaf\xC3\xA9\n");
}

// Plain lines take a short way out; every text must come out as the
// character conversion makes it, also next to the bytes that leave that way.
TEST(ProcessTest, PlainLinesComeOutAsTheConversionMakesThem) {
  const std::string texts[] = {
      "",           "c:\\top\\sub\r\nc:\\x\r\n", "a\nb\n",  "a\r",      "\r",
      "a\r\r\nb",    "tab\there\r\n",            "del\x7F\r\n", "\x82\r\n", "~ ok!\r\n",
      std::string("nul\0x\r\n", 7)};
  for (const std::string& text : texts) {
    std::string sink;
    dos::CaptureStdout(&sink);
    dos::WriteStdout(text);
    dos::CaptureStdout(nullptr);
    EXPECT_EQ(sink, dos::PrintableText(dos::DosTextToHost(text), true)) << text;
  }
}

// Candidates take a short way out a run of plain lines at a time; each
// line must come out as the conversion makes it, wherever the odd byte lies
// (the eight-byte steps, the last one overlapping) and whatever lies beside.
TEST(ProcessTest, CandidatesComeOutAsTheConversionMakesThem) {
  std::vector<std::vector<std::string>> lists = {
      {},
      {"q:\\top\\sub00001", "q:\\top\\sub00002"},
      {"q:\\a", "q:\\caf\x82", "q:\\b"},
      {"q:\\12345\x7F", "q:\\1234\x7F", "q:\\123456789012\x7F", "q:\\12345678901\x7F"},
      {"\x01q:\\1234567890", "q:\\12\x1b""45678901", "q:\\x\r\ny", "q:\\tab\there"},
      {"q:\\plain", "q:\\alias~1", "q:\\plain2", "q:\\{|}", "q:\\" + std::string(240, 'x') + "~"},
      {"q:\\odd\xFF", "q:\\ok"},
  };
  // Thousands of lines, more than a block of the first look, some odd ones
  // among them at every offset across a block's end.
  for (size_t shift = 0; shift < 9; ++shift) {
    std::vector<std::string> many;
    for (int i = 0; i < 700; ++i) many.push_back("q:\\" + std::string(shift + i % 5, 'd') + std::to_string(i));
    for (const size_t odd : {size_t{0}, size_t{3}, shift * 7, size_t{350}, size_t{351}, size_t{699}})
      many[odd].insert(odd % 2 == 0 ? 2 : many[odd].size(), odd % 2 == 0 ? "\x82" : "\x7F");
    lists.push_back(many);
  }
  for (const auto& list : lists) {
    std::string expected;
    for (const std::string& path : list) expected += dos::PrintableText(dos::Cp437TextToUtf8(path), false) + "\n";
    std::string sink;
    dos::CaptureStdout(&sink);
    dos::WriteCandidates(list);
    dos::CaptureStdout(nullptr);
    EXPECT_EQ(sink, expected) << (list.empty() ? "" : list[1 % list.size()]);
  }
}

TEST(ProcessTest, LargestFreeBlock) {
  ScopedEnv mem("KYP_TEST_MEMORY", nullptr);
  dos::SetLargestFreeBlock(0);
  const size_t normal = dos::LargestFreeBlock();
  EXPECT_GE(normal, size_t{65505 + 16384});
  setenv("KYP_TEST_MEMORY", "30000", 1);
  EXPECT_EQ(dos::LargestFreeBlock(), 30000u);
  dos::SetLargestFreeBlock(1234);
  EXPECT_EQ(dos::LargestFreeBlock(), 1234u);
  dos::SetLargestFreeBlock(0);
  unsetenv("KYP_TEST_MEMORY");
  EXPECT_EQ(dos::LargestFreeBlock(), normal);
}

TEST(ProcessTest, TerminateEndsWithTheCode) {
  EXPECT_EQ(kyptest::ExitCodeOf([] { dos::Terminate(17); }), 17);
}

// The words are the arguments main() hands over, without the program's
// name, each whole (blanks, quotes, any length) and in code page 437.
TEST(ProcessTest, CommandWordsAreTheArgumentsWhole) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {{"kyp", "foo", "bar"}, {"foo", "bar"}},
      {{"kyp", "caf\xC3\xA9"}, {"caf\x82"}},
      {{"kyp", "my \"best\" dir", "notes /local"}, {"my \"best\" dir", "notes /local"}},
      {{"kyp", "a", "", "b"}, {"a", "", "b"}},
      {{"kyp", std::string(300, 'x')}, {std::string(300, 'x')}},
      {{"kyp"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv;
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    dos::SetArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(dos::CommandWords(), c.words) << c.args.size();
  }
  dos::SetArguments(0, nullptr);
}

TEST(ProcessTest, HandOffWritesTheFinalDirectory) {
  TempDir t;
  MakeTree(t.path(), {"c/work/deep"});
  StartIn("c=" + t / "c", t / "c");
  ScopedEnv cd("KYP_CD_FILE", (t / "cd").c_str());
  ASSERT_EQ(dos::ChangeDirectory("work\\deep"), dos::kOk);
  EXPECT_TRUE(dos::HandOffDirectory());
  EXPECT_EQ(ReadFile(t / "cd"), t / "c/work/deep" + "\n");

  // A file left holding a longer name keeps only the new one.
  ASSERT_EQ(dos::ChangeDirectory("\\work"), dos::kOk);
  EXPECT_TRUE(dos::HandOffDirectory());
  EXPECT_EQ(ReadFile(t / "cd"), t / "c/work" + "\n");

  // A device takes the line as well.
  setenv("KYP_CD_FILE", "/dev/null", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(dos::HandOffDirectory());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // An unwritable target: a failure, with one line on stderr that says why.
  setenv("KYP_CD_FILE", (t / "no/such/dir/cd").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dos::HandOffDirectory());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kyp: cannot write the directory to " + t / "no/such/dir/cd" + ": No such file or directory\n");
}

TEST(ProcessTest, WithoutTheShellFunctionAChangedDirectoryGivesAHintOnce) {
  TempDir t;
  MakeTree(t.path(), {"c/work"});
  ScopedEnv cd("KYP_CD_FILE", nullptr);
  StartIn("c=" + t / "c", t / "c");
  testing::internal::CaptureStderr();
  dos::HandOffDirectory();  // not moved: silent
  std::string quiet = testing::internal::GetCapturedStderr();
  EXPECT_EQ(quiet, "");
  ASSERT_EQ(dos::ChangeDirectory("work"), dos::kOk);
  testing::internal::CaptureStderr();
  dos::HandOffDirectory();
  dos::HandOffDirectory();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("kyp.sh"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
