// The walks of one pass over byte fixtures in the record buffer.
#include "kyp/matching/search_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "platform/dos.h"
#include "tests/support/record_bytes.h"
#include "tests/support/test_support.h"

namespace {

using kyp::run;

TEST(NameMatchesTest, FragmentAgainstName) {
  struct Case {
    const char* fragment;
    const char* name;
    bool anywhere;
    bool matches;
  };
  // With anywhere the comparison starts at the rightmost position and moves left: "o?" in "tools"
  // meets "ls" at 3 and then matches "ol" at 2. "ab" in "aab" matches at 1, the first position
  // tried, but fails without anywhere, which allows position 0 alone.
  const Case cases[] = {
      {"", "dos", false, true},          {"do", "dos", false, true},
      {"os", "dos", false, false},       {"os", "dos", true, true},
      {"dos", "dos", false, true},       {"doss", "dos", true, false},
      {"d?s", "dos", false, true},       {"?", "x", false, true},
      {"??", "x", true, false},          {"o?", "tools", true, true},
      {"l", "tools", true, true},        {"t", "tools", true, true},
      {"s", "tools", false, false},      {"ab", "aab", true, true},
      {"ab", "aab", false, false},       {"readme.o", "readme.old", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kyp::NameMatches(c.fragment, c.name, c.anywhere), c.matches)
        << c.fragment << " in " << c.name << (c.anywhere ? " anywhere" : "");
  }
}

// Runs the walks over records laid out by hand, so the expected values are byte offsets into the
// buffer. pass_ and run last for a whole test: what one case sets carries into the next unless it
// is set again.
class WalkTest : public testing::Test {
 protected:
  void SetUp() override {
    kyptest::FreshRun();
    // Byte fixtures name drives that the host need not have.
    run.settings.IncludeInactiveDrives = 1;
    run.DriveGroups.assign(1, kyp::DriveGroupNode{});
    dos::CaptureStdout(&out_);
  }
  // The capture writes to out_, a member of the fixture, so it has to end before the fixture is
  // destroyed.
  void TearDown() override { dos::CaptureStdout(nullptr); }

  // An empty fragment on '*' goes to ListingWalk, which takes no PassState; anything else goes to
  // SearchWalk. An empty fragment for one drive therefore still passes through the search's own
  // drive filter and subtree test.
  std::vector<uint16_t> Search(const std::string& fragment, uint8_t drive = '*') {
    pass_.query.SearchString = fragment;
    pass_.query.SearchDrive = drive;
    // The walk cuts SearchString to this length, so a length left at 0 would turn the fragment
    // into the empty one that matches everything.
    pass_.fragmentLength = static_cast<uint8_t>(fragment.size());
    kyp::ResetDriveGroups();
    if (fragment.empty() && drive == '*') {
      kyp::ListingWalk(kyptest::Db());
    } else {
      kyp::SearchWalk(kyptest::Db(), pass_);
    }
    // ResetDriveGroups puts a placeholder 0 at index 0 and matches start at 1. Without the skip it
    // would read as a match on the record at offset 0.
    return std::vector<uint16_t>(run.MatchList.begin() + 1, run.MatchList.end());
  }

  kyp::PassState pass_;
  std::string out_;
};

using Offsets = std::vector<uint16_t>;

TEST_F(WalkTest, CandidatesOfTheSmallDatabase) {
  struct Case {
    const char* fragment;
    uint8_t drive;
    bool anywhere;
    bool history;
    Offsets expected;
  };
  // In HistoryMode the result is the history record's own offset, while the name compared is its
  // target's: "w" gives 43 because that record points to work at 35.
  const Case cases[] = {
      {"d", '*', false, false, {6}},              // the root d: is no candidate
      {"?o", '*', false, false, {6, 35}},
      {"o", '*', true, false, {6, 35}},
      {"t", '*', false, false, {13}},
      {"t", 'd', false, false, {}},
      {"", 'c', false, false, {0, 6, 13, 21}},    // roots only for n = 0
      {"", '*', false, false, {0, 6, 13, 21, 29, 35}},
      {"", '*', false, true, {43, 48}},           // the history, in its order
      {"w", '*', false, true, {43}},
      {"", 'c', false, true, {48}},
      {"dos", '*', false, true, {}},              // only targets' own names
  };
  for (const Case& c : cases) {
    kyptest::LoadBuffer(kyptest::kSmallDatabase);
    pass_.query.MatchAnywhere = c.anywhere;
    run.settings.HistoryMode = c.history ? 1 : 0;
    // A blank letter differs from that of the first root, so the walk opens a drive group there
    // whichever drive the last case ended on.
    run.CurrentRootName = " ";
    EXPECT_EQ(Search(c.fragment, c.drive), c.expected)
        << "'" << c.fragment << "' on " << c.drive << (c.history ? " history" : "");
  }
}

// c:\a\b\c, c:\a\d, c:\ab, c:\b; no history.
const std::vector<uint8_t> kTree = {
    0x01, 0xFF, 0xFF, 0x02, 'c', ':',  // 0  c:
    0x04, 0x00, 0x00, 0x01, 'a',       // 6  a
    0x06, 0x06, 0x00, 0x01, 'b',       // 11 a\b
    0x08, 0x0B, 0x00, 0x01, 'c',       // 16 a\b\c
    0x06, 0x06, 0x00, 0x01, 'd',       // 21 a\d
    0x04, 0x00, 0x00, 0x02, 'a', 'b',  // 26 ab
    0x04, 0x00, 0x00, 0x01, 'b',       // 32 b
};

// A child joins when its parent's offset is already among the group's matches. For "b", c at 16
// has parent 11 and is taken, d at 21 has parent 6 and closes the group, and b at 32 opens
// another.
TEST_F(WalkTest, SubdirModeCollectsEachMatchWithItsSubtree) {
  struct Case {
    const char* fragment;
    bool subdirs;
    Offsets expected;
  };
  const Case cases[] = {
      {"b", false, {11, 32}},
      {"b", true, {11, 16, 32}},             // a\d ends the group of a\b
      {"a", true, {6, 11, 16, 21, 26}},      // ab matches by itself
      {"d", true, {21}},
      {"c", true, {16}},
  };
  for (const Case& c : cases) {
    kyptest::LoadBuffer(kTree);
    run.settings.SubdirMode = c.subdirs ? 1 : 0;
    EXPECT_EQ(Search(c.fragment), c.expected) << c.fragment << (c.subdirs ? "\\" : "");
  }
}

// The second number is the MatchList index that the drive's first entry would get. With "" on '*',
// c: takes entries 1 to 4, so d: begins at 5. When c: adds nothing, d: computes the same index and
// overwrites the node, which leaves one.
TEST_F(WalkTest, DriveGroupsMarkWhereEachDriveBegins) {
  struct Case {
    const char* fragment;
    uint8_t drive;
    std::vector<std::pair<uint8_t, uint16_t>> groups;
  };
  const Case cases[] = {
      {"", '*', {{'c', 1}, {'d', 5}}},
      {"?o", '*', {{'c', 1}, {'d', 2}}},
      {"w", '*', {{'d', 1}}},  // c: got no entry and hands its node on
      {"", 'd', {{'d', 1}}},
      {"zz", '*', {{'d', 1}}},
  };
  for (const Case& c : cases) {
    kyptest::LoadBuffer(kyptest::kSmallDatabase);
    run.CurrentRootName = " ";
    Search(c.fragment, c.drive);
    std::vector<std::pair<uint8_t, uint16_t>> groups;
    for (const auto& node : run.DriveGroups) groups.emplace_back(node.letter, node.first);
    EXPECT_EQ(groups, c.groups) << "'" << c.fragment << "' on " << c.drive;
    // The walk notes a root's name as it enters the drive, before any match and even when the
    // query asks for another drive, so both names are there.
    EXPECT_EQ(run.DriveIdentityTable['c' - 'a'], "c:");
    EXPECT_EQ(run.DriveIdentityTable['d' - 'a'], "d:");
  }
}

// A group starts when the root letter changes, not with each history record. The directory roots
// come first and leave the letter at d, so 43 needs no new group; 48 switches to c with one match
// stored, which gives index 2, and 53 stays on c.
TEST_F(WalkTest, HistoryEntriesOfOneDriveShareAGroup) {
  auto bytes = kyptest::kSmallDatabase;
  bytes.insert(bytes.end(), {0x00, 0x06, 0x00, 0x01, 'c'});  // c:\dos
  kyptest::LoadBuffer(bytes);
  run.settings.HistoryMode = 1;
  EXPECT_EQ(Search("?"), (Offsets{43, 48, 53}));
  std::vector<std::pair<uint8_t, uint16_t>> groups;
  for (const auto& node : run.DriveGroups) groups.emplace_back(node.letter, node.first);
  EXPECT_EQ(groups, (std::vector<std::pair<uint8_t, uint16_t>>{{'d', 1}, {'c', 2}}));
}

// The flag says that a drive was accepted, not that something matched: "zz" fits no name, yet c
// and d set it at their root records.
TEST_F(WalkTest, DriveSearchedOnlyWhenTheDriveHasRecords) {
  for (const uint8_t drive : {'c', 'd', 'e'}) {
    kyptest::LoadBuffer(kyptest::kSmallDatabase);
    // The walk sets this flag but does not clear it, and PassState starts with it true.
    pass_.driveSearched = false;
    Search("zz", drive);
    EXPECT_EQ(pass_.driveSearched, drive != 'e') << drive;
  }
}

TEST_F(WalkTest, SubtreeModeKeepsPathsContainingTheRoot) {
  kyptest::LoadBuffer(kyptest::kSmallDatabase);
  pass_.query.SubtreeMode = true;
  pass_.query.SubtreeRoot = "c:\\dos";
  pass_.query.SubtreeMinOffset = 6;
  // No root has the letter x, so c: is admitted through the first letter of SubtreeRoot while d:
  // stays out. util at 21 is on the right drive but its path does not begin with the root.
  EXPECT_EQ(Search("", 'x'), (Offsets{6, 13}));
  EXPECT_EQ(Search("t", 'x'), (Offsets{13}));
  pass_.query.SubtreeMinOffset = 7;  // the root's own record lies before the limit
  EXPECT_EQ(Search("", 'x'), (Offsets{13}));
  EXPECT_TRUE(pass_.query.SubtreeMode);
}

TEST_F(WalkTest, DamagedRecordsEndTheRunAsCorrupted) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The last history record takes bytes 48 to 52, so keeping 52 bytes cuts off its final one.
  const std::vector<uint8_t> truncated(kyptest::kSmallDatabase.begin(),
                                       kyptest::kSmallDatabase.begin() + 52);
  auto longName = kyptest::kSmallDatabase;
  // The length byte lies 3 bytes into the record at 35; 35 + 4 + 48 = 87 is past the 53 bytes of
  // data.
  longName[3 + 35] = 0x30;  // work claims 48 name bytes
  auto midRecord = kyptest::kSmallDatabase;
  midRecord[44] = 7;  // history target inside the record of dos
  auto beyond = kyptest::kSmallDatabase;
  beyond[44] = 0xF0;
  auto badParent = kyptest::kSmallDatabase;
  badParent[14] = 30;  // temp's parent inside the root record of d:
  // 21 is the start of a real directory record, so the order alone makes this parent wrong.
  auto forwardParent = kyptest::kSmallDatabase;
  forwardParent[14] = 21;  // temp's parent is util, which comes after it
  auto directoryInHistory = kyptest::kSmallDatabase;
  // The appended record is well formed and names a valid parent; its place behind the history is
  // what breaks the chain.
  directoryInHistory.insert(directoryInHistory.end(), {0x04, 0x00, 0x00, 0x01, 'x'});
  auto longHistory = kyptest::kSmallDatabase;
  longHistory[51] = 2;  // the last history record claims two name bytes
  // The extra byte keeps the longer record inside the data (48 + 4 + 2 = 54), so it is refused for
  // its name length and not for running past the end.
  longHistory.push_back('c');
  const Case cases[] = {
      {"last record runs past the end", truncated},
      {"parent after its child", forwardParent},
      {"directory record among the history", directoryInHistory},
      {"history record with a longer name", longHistory},
      {"name length beyond the data", longName},
      {"history target inside a record", midRecord},
      {"history target beyond the data", beyond},
      {"parent that is no record", badParent},
  };
  for (const Case& c : cases) {
    kyptest::LoadBuffer(c.bytes);
    kyptest::Db().DatabasePath = "c:\\kyp.idx";
    // The message of an earlier case would otherwise satisfy the search below.
    out_.clear();
    EXPECT_EQ(kyptest::ExitCodeOf([] { kyp::CheckRecordChain(kyptest::Db()); }), 8) << c.what;
    EXPECT_NE(out_.find("c:\\kyp.idx is corrupted; to correct call kyp /scan or kyp /qscan."),
              std::string::npos)
        << c.what << ": " << out_;
  }
  kyptest::LoadBuffer(kyptest::kSmallDatabase);
  // A sound chain lets the call return, which shows here as -1 instead of an exit code.
  EXPECT_EQ(kyptest::ExitCodeOf([] { kyp::CheckRecordChain(kyptest::Db()); }), -1);
  // A chain that passes gives HistoryStart, as the history's own walk finds it.
  const std::vector<uint8_t> noHistory(kyptest::kSmallDatabase.begin(), kyptest::kSmallDatabase.begin() + 43);
  const std::vector<uint8_t> rootOnly = {0x01, 0xFF, 0xFF, 0x02, 'c', ':'};
  // The first two both give 43: without history records, the history starts where the directory
  // records end.
  for (const auto& bytes : {kyptest::kSmallDatabase, noHistory, rootOnly}) {
    kyptest::LoadBuffer(bytes);
    EXPECT_EQ(kyp::CheckRecordChain(kyptest::Db()), kyp::FindHistoryStart(kyptest::Db())) << bytes.size();
  }
  // The buffer still holds rootOnly, the last of the loop, whose single record ends at 6.
  EXPECT_EQ(kyp::CheckRecordChain(kyptest::Db()), 6u);
}

}  // namespace
