#include "kyp/database/known_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "tests/support/record_bytes.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_support.h"

namespace {

using KnownLookupTest = kyptest::RunTest;

// What a lookup gives and leaves behind.
struct Seen {
  uint8_t missing;
  uint16_t found;
  uint32_t historyStart;
  std::string leaf;
  std::string currentDirKey;
  std::array<std::string, 26> identities;
  bool operator==(const Seen&) const = default;
};

// Asked twice in a row, the kept answer is what two lookups give, and so is
// the state they leave: the found paths, a missing leaf, a missing drive,
// and a drive found under another letter.
TEST_F(KnownLookupTest, TwiceIsWhatTwoLookupsGive) {
  kyptest::MakeTree(C(), {"dos"});
  Start("", ";e=" + C());
  const char* const paths[] = {"c:\\", "c:\\dos\\temp", "c:\\dos\\nothere", "d:\\work\\d", "c:\\dos\\temp\\x\\y",
                               "f:\\dos", "e:\\dos\\temp"};
  for (const char* asked : paths) {
    const auto twice = [&](auto lookup) {
      kyptest::LoadBuffer(kyptest::kSmallDatabase);
      for (auto& e : kyp::run.DriveIdentityTable) e = " ";
      kyp::run.DriveIdentityTable[4] = kyp::TrueRoot('e');
      std::vector<Seen> seen;
      for (int i = 0; i < 2; ++i) {
        kyp::run.CurrentDirKey = asked;  // a lookup under another letter changes it
        std::string path = asked;
        const kyp::LookupResult r = lookup(path);
        seen.push_back({r.missing, r.found, r.historyStart, path, kyp::run.CurrentDirKey,
                        kyp::run.DriveIdentityTable});
      }
      return seen;
    };
    const std::vector<Seen> looked = twice([](std::string& p) { return kyp::LookupPath(kyptest::Db(), p); });
    kyp::KnownLookup known;
    const std::vector<Seen> kept = twice([&](std::string& p) { return known.Find(kyptest::Db(), p); });
    EXPECT_TRUE(kept == looked) << asked;
  }
}

}  // namespace
