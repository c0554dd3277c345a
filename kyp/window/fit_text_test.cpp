/*
 * Runs a table of texts through FitTreeLine and compares each result with the exact text expected
 * for its room. Texts without tree graphics go through FitPath as well, which must give the same
 * answer.
 */
#include "kyp/window/fit_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_text.h"

using namespace kyptest;

namespace {

TEST(FitText, WhatGivesWayFirst) {
  const std::string corner = kCorner + Dashes(5) + " ";  // └───── below a name of 6
  struct Case {
    const char* what;
    std::string text;
    size_t room;
    std::string shown;
  };
  // The line with room 7 shows the order: its 14 characters are 7 too many, the 3 before the
  // corner go, then 4 of the 5 dashes, and the name stays whole.
  const Case cases[] = {
      {"a path that fits", "c:\\abc\\defgh", 12, "c:\\abc\\defgh"},
      {"the middle of a path, at a separator", "c:\\aaaa\\bbbb\\cccc\\dddd", 15, "c:\\...\\dddd"},
      {"no drive in front", "aaaa\\bbbb\\cccc\\dddd", 14, "...\\cccc\\dddd"},
      {"a last name longer than the room", "c:\\aaaa\\abcdefghijkl", 9, "c:\\...jkl"},
      {"a line that fits keeps its tree", kBar + "  " + corner + "name", 14, kBar + "  " + corner + "name"},
      {"the columns before the corner first", kBar + "  " + corner + "name", 11, corner + "name"},
      {"then the dashes, down to one", kBar + "  " + corner + "name", 7, kCorner + kDash + " name"},
      {"then the path behind the connector", "  " + corner + "aaaa\\bbbb\\cccc", 12,
       kCorner + kDash + " ...\\cccc"},
      {"a plain path has no tree to give", "c:\\aaaa\\bbbb\\cccc", 12, "c:\\...\\cccc"},
  };
  for (const Case& c : cases) {
    // A plain path is a tree line without a tree.
    EXPECT_EQ(kyp::FitTreeLine(c.text, c.room), c.shown) << c.what;
    // Rows that start with tree graphics are left out, since FitPath would cut them as part of the
    // path.
    if (c.text.starts_with("c:") || c.text.starts_with("aaaa")) {
      EXPECT_EQ(kyp::FitPath(c.text, c.room), c.shown) << c.what;
    }
  }
}

}  // namespace
