// Random edits on a generated tree, checked after every step against a
// plain tree model serialised to the record format.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kyp/base/run_state.h"
#include "kyp/database/edits.h"
#include "kyp/database/record_buffer.h"
#include "tests/support/record_bytes.h"

namespace {

// A node does not know its own name: the key in its parent's map holds it, or the drive list for a
// root.
struct Node {
  std::map<std::string, Node> children;  // byte order, as the records sort
};

// The expected state of the database. offsets and paths describe the tree as of the last
// Serialise, so they are stale after an edit until it runs again.
struct Model {
  std::vector<std::pair<std::string, Node>> drives;   // in database order
  std::vector<std::pair<std::string, char>> history;  // paths, drive tags

  std::map<std::string, uint16_t> offsets;  // of every path, after Serialise
  std::vector<std::string> paths;           // every directory, in record order

  // Takes one component per round: for c:\a\b the backslashes at 2 and 4 cut out a and then b. A
  // drive alone has no backslash and gives its root; a missing component gives null.
  Node* Find(const std::string& path) {
    const size_t slash = path.find('\\');
    for (auto& [name, root] : drives) {
      if (name != path.substr(0, slash)) continue;
      Node* node = &root;
      size_t at = slash;
      while (at != std::string::npos) {
        const size_t next = path.find('\\', at + 1);
        auto it = node->children.find(path.substr(at + 1, next == std::string::npos ? next : next - at - 1));
        if (it == node->children.end()) return nullptr;
        node = &it->second;
        at = next;
      }
      return node;
    }
    return nullptr;
  }

  // Writes each directory before its children, so a parent's offset is known when a child needs
  // it, and the history last.
  std::vector<uint8_t> Serialise() {
    kyptest::RecordBytes records;
    offsets.clear();
    paths.clear();
    auto put = [&](const std::string& path, const std::string& name, uint8_t namePos, uint16_t parent) {
      offsets[path] = records.Record(namePos, parent, name);
      paths.push_back(path);
    };
    auto walk = [&](auto& self, const Node& node, const std::string& path, uint8_t namePos,
                    size_t nameLength) -> void {
      const uint16_t parent = offsets[path];
      for (const auto& [name, child] : node.children) {
        // One past the backslash that follows the parent's name: below c: (position 1, length 2) a
        // name starts at 4, and below c:\dos at 8.
        const auto childPos = static_cast<uint8_t>(namePos + nameLength + 1);
        put(path + "\\" + name, name, childPos, parent);
        self(self, child, path + "\\" + name, childPos, name.size());
      }
    };
    for (const auto& [name, root] : drives) {
      put(name, name, 1, kyp::kNone);
      walk(walk, root, name, 1, name.size());
    }
    // at() throws for a path no longer in the tree, so an edit of the model must also adjust its
    // history.
    for (const auto& [path, tag] : history) records.History(offsets.at(path), tag);
    return records.bytes();
  }
};

// The added backslash keeps c:\ab from counting as below c:\a.
bool IsAtOrBelow(const std::string& path, const std::string& dir) {
  return path == dir || path.rfind(dir + "\\", 0) == 0;
}

// Five letters and mostly short names make equal names and shared prefixes likely. A quarter of
// the names have 12 characters, the longest a record can hold.
std::string RandomName(std::mt19937& rng) {
  static const std::string letters = "abz~1";
  std::string name;
  const int length = std::uniform_int_distribution<int>(1, 12)(rng) > 9 ? 12 : 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < length; ++i) name.push_back(letters[rng() % letters.size()]);
  return name;
}

class EditModelTest : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { kyptest::FreshRun(); }
  void TearDown() override { kyptest::FreshRun(); }
};

TEST_P(EditModelTest, RandomEditsMatchTheModel) {
  std::mt19937 rng(GetParam());
  Model model;
  model.drives = {{"c:", {}}, {"d:", {}}, {"e:", {}}};
  // Called for its side effect: the loop below picks from paths, which would otherwise be empty.
  model.Serialise();
  for (int i = 0; i < 25; ++i) {
    const std::string parent = model.paths[rng() % model.paths.size()];
    // Indexing the map adds the child, or keeps the existing one with its subtree if the name
    // repeats.
    model.Find(parent)->children[RandomName(rng)];
    model.Serialise();
  }
  for (int i = 0; i < 8; ++i) {
    const std::string path = model.paths[rng() % model.paths.size()];
    model.history.emplace_back(path, path[0]);
  }
  kyptest::LoadBuffer(model.Serialise());

  for (int step = 0; step < 150; ++step) {
    const int op = static_cast<int>(rng() % 3);
    const std::string path = model.paths[rng() % model.paths.size()];
    const uint16_t offset = model.offsets.at(path);
    const bool isRoot = path.find('\\') == std::string::npos;
    std::string what;
    if (op == 0) {
      const std::string name = RandomName(rng);
      Node* node = model.Find(path);
      // A map holds a name once, so a duplicate is skipped before either side changes.
      if (node->children.count(name)) continue;
      node->children[name];
      kyp::AddDirRecord(kyptest::Db(), offset, name, false);
      what = "add " + name + " under " + path;
    } else if (op == 1) {
      const bool keepSelf = rng() % 3 == 0;
      // Roots are emptied but never removed, so paths always has something to pick from.
      if (isRoot && !keepSelf) continue;
      kyp::RemoveDirRecord(kyptest::Db(), offset, false, keepSelf);
      std::erase_if(model.history, [&](const auto& e) { return IsAtOrBelow(e.first, path); });
      if (keepSelf) {
        model.Find(path)->children.clear();
      } else {
        const size_t slash = path.rfind('\\');
        model.Find(path.substr(0, slash))->children.erase(path.substr(slash + 1));
      }
      what = std::string(keepSelf ? "empty " : "remove ") + path;
    } else {
      if (isRoot) continue;
      const std::string name = RandomName(rng);
      const size_t slash = path.rfind('\\');
      Node* parent = model.Find(path.substr(0, slash));
      if (parent->children.count(name)) continue;
      // Extracting the node carries its whole subtree along, and inserting it under the new key
      // puts it in its new sorted place, which the buffer has to match by moving the block.
      auto node = parent->children.extract(path.substr(slash + 1));
      node.key() = name;
      parent->children.insert(std::move(node));
      const std::string renamed = path.substr(0, slash + 1) + name;
      // Only the leading part changes: after c:\a becomes c:\z, an entry c:\a\b becomes c:\z
      // followed by \b.
      for (auto& e : model.history)
        if (IsAtOrBelow(e.first, path)) e.first = renamed + e.first.substr(path.size());
      kyp::RenameDirRecord(kyptest::Db(), offset, name);
      what = "rename " + path + " to " + name;
    }
    // Serialise also refreshes offsets and paths for the next step. A mismatch ends the test,
    // since later offsets would no longer fit the buffer.
    ASSERT_EQ(kyptest::BufferBytes(), model.Serialise()) << "step " << step << ": " << what;
    const uint16_t historyStart = kyp::FindHistoryStart(kyptest::Db());
    for (size_t k = 0; k < model.history.size(); ++k) {
      const std::string& expected = model.history[k].first;
      const uint16_t entry = static_cast<uint16_t>(historyStart + 5 * k);
      EXPECT_EQ(kyp::RecordPath(kyptest::Db(), entry),
                expected.find('\\') == std::string::npos ? expected + "\\" : expected)
          << "step " << step << ": " << what;
    }
  }
}

// Fixed seeds make a failing step repeatable.
INSTANTIATE_TEST_SUITE_P(Seeds, EditModelTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

}  // namespace
