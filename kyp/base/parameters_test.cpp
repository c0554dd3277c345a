// The command line's words joined into one text and read back from it.
#include "kyp/base/parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kyp::InQuotedWord;
using kyp::JoinWords;
using kyp::Parameter;
using kyp::ParameterCount;

// Every word comes back whole and alone, whatever it holds.
TEST(JoinWordsTest, EveryWordComesBackWhole) {
  const std::vector<std::vector<std::string>> cases = {
      {"md", "my \"best\" dir"},
      {"md", "notes /local"},
      {"ren", "\"", "\"\""},
      {"md", "a\tb", "x\"", "\"y"},
      {"rd", std::string(255, 'p') + "\\" + std::string(300, 'q')},
      {"bi/e", "/local", "work\\new"},
  };
  for (const auto& words : cases) {
    const std::string text = JoinWords(words);
    ASSERT_EQ(ParameterCount(text), static_cast<int>(words.size())) << text;
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(Parameter(text, static_cast<int>(i) + 1), words[i]) << text;
  }
}

TEST(JoinWordsTest, EmptyWordsNameNothing) {
  const std::vector<std::string> words = {"", "a", "", "b", ""};
  EXPECT_EQ(JoinWords(words), "a b");
}

// Only a word that was handed over holding a blank or a quote is quoted:
// an option inside it is part of the word.
TEST(JoinWordsTest, QuotedWordsAreKnownAtEveryPosition) {
  const std::vector<std::string> words = {"bi/e", "notes /local", "x"};
  const std::string text = JoinWords(words);
  ASSERT_EQ(text, "bi/e \"notes /local\" x");
  for (size_t at = 0; at < text.size(); ++at)
    EXPECT_EQ(InQuotedWord(text, at), at >= 5 && at <= 18) << at;
}

}  // namespace
