// KYP_SKIP: the names, and scans of random trees against an independent model.
#include "kyp/scanning/skip_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/scanning/drive_scan.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/scan_model.h"
#include "tests/support/test_support.h"

namespace kyptest {
namespace {

using kyp::run;

TEST(SkipNames, ParsedAndMatched) {
  EXPECT_EQ(kyp::ParseSkipNames(""), std::vector<std::string>{});
  // Parts that hold only blanks leave no pattern; an empty one must not reach the matcher.
  EXPECT_EQ(kyp::ParseSkipNames(" ; ;"), std::vector<std::string>{});
  EXPECT_EQ(kyp::ParseSkipNames("node_modules;Target; *.EGG-info ;;a b"),
            (std::vector<std::string>{"node_modules", "target", "*.egg-info", "a b"}));

  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*" may stand for no characters, so "*.egg-info" takes ".egg-info" but not "egg-info", which
  // lacks the dot. In "t*t" the single t of "t" cannot serve both ends.
  const Case cases[] = {
      {"node_modules", "node_modules", true}, {"node_modules", "node_module", false},
      {"node_modules", "node_modules2", false}, {"*.egg-info", "pkg.egg-info", true},
      {"*.egg-info", "egg-info", false},      {"*.egg-info", ".egg-info", true},
      {"b?ild", "build", true},               {"b?ild", "bld", false},
      {"*", "anything", true},                {"*.*", "no-dot", true},
      {"*.", "no-dot", true},                 {"*.", "a.b", false},
      {"*_*_", "__pycache__", true},          {"t*t", "t", false},
      {"a*b*c", "axxbyyc", true},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> patterns{c.pattern};
    EXPECT_EQ(kyp::MatchesSkipName(patterns, c.name), c.matches) << c.pattern << " " << c.name;
  }
  EXPECT_FALSE(kyp::MatchesSkipName({}, "node_modules"));
}

// KYP_SKIP belongs to the whole test process, so TearDown removes it before other tests can scan
// with it.
class SkipScanTest : public RunTest {
 protected:
  void TearDown() override {
    unsetenv("KYP_SKIP");
    RunTest::TearDown();
  }
  // A scan of c: as /create makes it, with KYP_SKIP as given ("" = unset).
  std::vector<std::string> Scan(const std::string& skip, bool quick) {
    if (skip.empty())
      unsetenv("KYP_SKIP");
    else
      setenv("KYP_SKIP", skip.c_str(), 1);
    // SkipNames keeps the first value it reads in run, so each scan needs a fresh run after the
    // variable changes.
    kyptest::FreshRun();
    Start();
    // The mask is appended to the path being listed: "c:" is searched as "c:\*.", which leaves out
    // names with a dot.
    if (quick) run.settings.ScanMask.Assign("\\*.");
    return Paths(ScanImage("c"));
  }
};

TEST_F(SkipScanTest, RandomTreesAgainstTheModel) {
  // " BUILD ; ;src " covers trimming, empty parts and lower case. With "*" the directories
  // directly below the root are recorded but none of them is entered.
  const char* skips[] = {
      "",  // unset: every directory is entered
      "node_modules",
      "node_modules;target;*.egg-info",
      " BUILD ; ;src ",
      "?i?",
      "mypackage.egg-info",  // a long name, held as an alias
      "*.",
      "*",
  };
  // Six trees, eight values and two masks make 96 comparisons; the trace names the failing one.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    FreshDriveC("t" + std::to_string(seed));
    GrowTree(root_, seed);
    for (const char* skip : skips) {
      for (bool quick : {false, true}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " KYP_SKIP '" + skip + "'" + (quick ? " quick" : ""));
        EXPECT_EQ(Scan(skip, quick), ModelScan(root_, "c:", {skip, quick}));
      }
    }
  }
}

// Unset and set to nothing are today's scan, byte for byte.
TEST_F(SkipScanTest, UnsetOrEmptyIsTheScanAsBefore) {
  GrowTree(root_, 7);
  unsetenv("KYP_SKIP");
  kyptest::FreshRun();
  Start();
  const auto before = ScanImage("c");
  // Scan would turn "" into an unset variable, so the loop sets it directly. Both values parse to
  // no names, and the whole image must equal the one made with KYP_SKIP unset.
  for (const char* value : {"", " ; "}) {
    setenv("KYP_SKIP", value, 1);
    kyptest::FreshRun();
    Start();
    EXPECT_EQ(ScanImage("c"), before) << "'" << value << "'";
  }
}

}  // namespace
}  // namespace kyptest
