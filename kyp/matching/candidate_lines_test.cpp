// The completion's lines against AppendPlainPath, entry by entry.
#include "kyp/matching/candidate_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyp/window/render_entry.h"
#include "tests/support/record_bytes.h"

namespace {

using kyptest::RecordBytes;

kyp::DirDatabase DatabaseOf(const RecordBytes& records, size_t bufferSize) {
  kyp::DirDatabase db;
  db.RecordBuffer.assign(std::max(bufferSize, records.size()), 0);
  std::copy(records.bytes().begin(), records.bytes().end(), db.RecordBuffer.begin());
  db.UsedSize = static_cast<uint16_t>(records.size());
  return db;
}

// What the lines must be: each entry's plain path as the window builds it.
void ExpectLinesOf(const std::vector<std::pair<const kyp::DirDatabase*, std::vector<uint16_t>>>& lists,
                   const std::string& what) {
  std::string expected;
  std::vector<size_t> ends;
  kyp::CandidateLines lines(2);  // fewer than the entries: the text grows
  for (const auto& [db, entries] : lists) {
    for (const uint16_t entry : entries) {
      kyp::AppendPlainPath(*db, entry, false, expected);
      ends.push_back(expected.size());
      expected += '\n';
    }
    lines.Add(*db, entries);
  }
  EXPECT_EQ(lines.Text(), expected) << what;
  EXPECT_EQ(std::vector<size_t>(lines.Ends().begin(), lines.Ends().end()), ends) << what;
}

// c:\a\b\c, c:\a\x, c:\d; and c:\odd, whose NamePos does not follow its
// parent's name, with a child that follows the odd one; d:\e.
struct Tree {
  RecordBytes r;
  uint16_t c = r.Root('c');
  uint16_t a = r.Dir(c, "a");
  uint16_t b = r.Dir(a, "bb");
  uint16_t cc = r.Dir(b, "ccc");
  uint16_t x = r.Dir(a, "x");
  uint16_t d = r.Dir(c, "d");
  uint16_t odd = r.Record(2, c, "odd");
  uint16_t oddChild = r.Dir(odd, "kid");
  uint16_t d2 = r.Root('d');
  uint16_t e = r.Dir(d2, "e");
};

TEST(CandidateLines, EveryLineIsThePlainPathOfItsEntry) {
  const Tree t;
  const kyp::DirDatabase db = DatabaseOf(t.r, kyp::kBufferCapacity);
  struct Case {
    const char* what;
    std::vector<uint16_t> entries;
  };
  const Case cases[] = {
      {"a listing in tree order", {t.c, t.a, t.b, t.cc, t.x, t.d, t.d2, t.e}},
      {"siblings and cousins", {t.cc, t.x, t.d, t.b, t.e}},
      {"a parent after its child", {t.cc, t.b, t.a, t.c}},
      {"the same entry twice", {t.x, t.x, t.cc, t.cc}},
      {"a name where NamePos puts it, and below it", {t.a, t.odd, t.oddChild, t.d, t.oddChild}},
      {"nothing", {}},
  };
  for (const Case& c : cases) ExpectLinesOf({{&db, c.entries}}, c.what);
}

TEST(CandidateLines, APathOfFullLengthAndANameAtTheEndOfTheBuffer) {
  RecordBytes r;
  std::vector<uint16_t> entries = {r.Root('c')};
  // 2 + 19 * 13 = 249 bytes: every level a backslash and twelve letters.
  for (char letter = 'a'; letter < 'a' + 19; ++letter)
    entries.push_back(r.Dir(entries.back(), std::string(12, letter)));
  entries.push_back(r.Dir(entries[1], "sibling"));
  entries.push_back(r.Dir(entries.back(), "z"));  // the buffer's last byte
  const kyp::DirDatabase db = DatabaseOf(r, 0);
  ExpectLinesOf({{&db, entries}}, "deep");
}

// Records at the same offsets in two files: the second file's paths are its
// own, not those the first file's records gave.
TEST(CandidateLines, EachFileItsOwnPaths) {
  RecordBytes first, second;
  const uint16_t root = first.Root('c');
  const uint16_t dir = first.Dir(root, "work");
  const uint16_t below = first.Dir(dir, "src");
  ASSERT_EQ(second.Root('s'), root);
  ASSERT_EQ(second.Dir(root, "proj"), dir);
  ASSERT_EQ(second.Dir(dir, "lib"), below);
  const kyp::DirDatabase one = DatabaseOf(first, kyp::kBufferCapacity);
  const kyp::DirDatabase two = DatabaseOf(second, kyp::kBufferCapacity);
  ExpectLinesOf({{&one, {root, dir, below}}, {&two, {below, dir}}, {&one, {below}}}, "two files");
}

}  // namespace
