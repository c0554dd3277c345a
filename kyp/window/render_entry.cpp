// One MatchList item as text: the plain path, or a branch of the tree drawn
// against its neighbours in the list, folded to upper case and shown on an
// alias drive when asked; and the three ways such a line reaches the list.
#include "kyp/window/render_entry.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kyp/base/run_state.h"
#include "kyp/database/path_utils.h"
#include "kyp/database/record_buffer.h"
#include "kyp/screen/text_screen.h"
#include "kyp/window/fit_text.h"
#include "platform/screen.h"

namespace kyp {

namespace {

constexpr uint8_t kCornerUp = 0xC0;   // └
constexpr uint8_t kTee = 0xC3;        // ├
constexpr uint8_t kHorizontal = 0xC4; // ─
constexpr uint8_t kVertical = 0xB3;   // │
constexpr uint8_t kDoubleBar = 0xBA;  // ║

// Parents always lie before their children (history records after all
// directories), so a step that does not go down ends a walk: a damaged link
// can never make it loop.
uint16_t Up(const DirDatabase& db, uint16_t offset) {
  const uint16_t parent = db.ParentAt(offset);
  return parent < offset ? parent : kNone;
}

bool WalkMeets(const DirDatabase& db, uint16_t from, uint16_t target) {
  for (uint16_t w = from; w != kNone; w = Up(db, w)) {
    if (w == target) return true;
  }
  return false;
}

uint8_t DriveTagOf(const DirDatabase& db, uint16_t historyRecord) {
  return db.FirstNameByteAt(historyRecord);
}

uint16_t ListedCount() {
  return std::min<uint16_t>(run.settings.DrawnEntryCount, run.MatchCount());
}

// Text positions count from 1 as NamePos does; NamePos + name length can
// reach 267, a path no longer than 255.
constexpr size_t kLineRoom = 272;
struct Line {
  std::array<uint8_t, kLineRoom> at{};
  Line() { at.fill(' '); }
  void Put(size_t pos, uint8_t c) {
    if (pos < at.size()) at[pos] = c;
  }
  int Find(uint8_t c, size_t length) const {
    for (size_t p = 1; p <= length && p < at.size(); ++p) {
      if (at[p] == c) return static_cast<int>(p);
    }
    return 0;
  }
  std::string Text(size_t length) const {
    length = std::min(length, at.size() - 1);
    return std::string(reinterpret_cast<const char*>(at.data() + 1), length);
  }
};

// Items of two files share no branch: their offsets name different records.
bool OtherFile(uint16_t a, uint16_t b) {
  const auto file = [](uint16_t i) { return i < run.MatchFiles.size() ? run.MatchFiles[i] : nullptr; };
  return file(a) != file(b);
}

// The history drive tag of a later item differs from the rendered one.
bool OtherDrive(const DirDatabase& db, uint16_t item, uint8_t tag) {
  return run.settings.HistoryMode != 0 && DriveTagOf(db, item) != tag;
}

// Later items that branch off `level` turn its corner into a tee.
bool LaterSiblingBelow(const DirDatabase& db, uint16_t level, uint16_t child, uint16_t item, uint8_t tag) {
  const bool history = run.settings.HistoryMode != 0;
  for (uint16_t j = item + 1; j <= ListedCount(); ++j) {
    const uint16_t later = run.MatchList[j];
    if (OtherFile(j, item) || OtherDrive(db, later, tag)) return false;
    bool belowItem = false;
    for (uint16_t w = history ? Up(db, Up(db, later)) : later; w != kNone; w = Up(db, w)) {
      if (w == level) return true;
      if (w == child) {
        belowItem = true;
        break;
      }
    }
    if (!belowItem) return false;
  }
  return false;
}

// A later item in the subtree of `level`, beside the item's own branch, needs
// a vertical line through the level's column.
bool LaterInSubtree(const DirDatabase& db, uint16_t level, uint16_t child, uint16_t item, uint8_t tag) {
  const bool history = run.settings.HistoryMode != 0;
  for (uint16_t j = item + 1; j <= ListedCount(); ++j) {
    uint16_t rec = run.MatchList[j];
    if (OtherFile(j, item)) return false;
    if (history) {
      if (OtherDrive(db, rec, tag)) return false;
      rec = db.ParentAt(rec);
    }
    const uint16_t parent = db.ParentAt(rec);
    if (parent == kNone || parent < level) return false;
    for (uint16_t w = rec; w != kNone; w = Up(db, w)) {
      if (w == level) return true;
      if (w == child) break;
    }
  }
  return false;
}

std::string AliasForm(const SearchQuery& query, const std::string& out, const std::string& referenceRoot,
                      uint8_t tag) {
  const size_t k = referenceRoot.size();
  const std::string rest = k < out.size() ? out.substr(k) : std::string();
  const uint8_t first = out.empty() ? 0 : static_cast<uint8_t>(out[0]);
  if (first >= 0x21 && first <= 0x7E) {
    const char letter = static_cast<char>(tag != 0 ? tag : query.SearchDrive);
    return std::string(1, letter) + ":" + rest;
  }
  const auto firstPos = [&](uint8_t c) {
    const size_t p = out.find(static_cast<char>(c));
    return p == std::string::npos ? 0 : p + 1;
  };
  const uint8_t tee = firstPos(kTee) != 0 ? kTee : kCornerUp;
  const size_t bar = firstPos(kVertical);
  const size_t teePos = firstPos(tee);
  if (bar != 0 && bar <= k) return std::string{static_cast<char>(kVertical), ' '} + rest;
  if (teePos != 0 && teePos <= k) {
    return std::string{static_cast<char>(tee), static_cast<char>(kHorizontal)} + rest;
  }
  return out.substr(0, 2) + rest;
}

// The letter column stays; a deep entry keeps its name in view.
std::string FitLine(const std::string& prefix, const std::string& text) {
  return prefix + FitTreeLine(text, kLineColumns - prefix.size());
}

}  // namespace

namespace {

// A plain path's walk up the records.  Nothing here changes the buffer: its
// bytes are read through locals, with ByteAt's rule (0 beyond the buffer),
// not through db after every write.
struct PlainWalk {
  explicit PlainWalk(const DirDatabase& db)
      : b(db.RecordBuffer.data()), size(static_cast<uint32_t>(db.RecordBuffer.size())) {}
  uint32_t At(uint32_t i) const { return i < size ? b[i] : 0u; }
  uint16_t Up(uint16_t r) const {
    const auto parent = static_cast<uint16_t>(At(r + 1u) | At(r + 2u) << 8);
    return parent < r ? parent : kNone;
  }
  const uint8_t* const b;
  const uint32_t size;
};

// The names' length on the way up, before the text is cut to the line: 2
// for a root alone.
size_t FullPlainLength(const DirDatabase& db, const PlainWalk& walk, uint16_t offset) {
  const uint32_t used = db.UsedSize;
  size_t length = 0;
  for (uint16_t level = offset; level != kNone; level = walk.Up(level)) {
    if (level >= used) ReportCorruptDatabase(db);
    const size_t nameLength = walk.At(level + 3u);
    const size_t pos = walk.At(level);
    if (nameLength > kNameCapacity || pos + nameLength > kPathCapacity + 1) ReportCorruptDatabase(db);
    length += pos > 1 ? nameLength + 1 : nameLength;
  }
  return length;
}

// A root alone is shown as c:\ .
size_t ShownLength(size_t fullLength) { return std::min(fullLength == 2 ? size_t{3} : fullLength, kLineRoom - 1); }

}  // namespace

size_t PlainPathSize(const DirDatabase& db, uint16_t offset) {
  return ShownLength(FullPlainLength(db, PlainWalk(db), offset));
}

void AppendPlainPath(const DirDatabase& db, uint16_t offset, bool upperCase, std::string& out) {
  const PlainWalk walk(db);
  const uint8_t* const b = walk.b;
  const uint32_t size = walk.size;
  const auto at = [&walk](uint32_t i) { return walk.At(i); };
  const auto up = [&walk](uint16_t r) { return walk.Up(r); };
  // The length first, so that the text is built in place.
  const size_t fullLength = FullPlainLength(db, walk, offset);
  const bool rootAlone = fullLength == 2;
  const size_t length = ShownLength(fullLength);
  const size_t start = out.size();
  out.append(length, ' ');
  char* const text = out.data() + start;
  // Text positions count from 1; what lies outside the text is not shown.
  const auto put = [text, length](size_t pos, char c) {
    if (pos >= 1 && pos <= length) text[pos - 1] = c;
  };
  for (uint16_t level = offset; level != kNone; level = up(level)) {
    const size_t pos = at(level);
    const uint32_t name = level + 4u;
    const size_t nameLength = name > size ? 0 : std::min<size_t>(at(level + 3u), size - name);
    if (pos >= 1 && pos + nameLength <= length + 1) {
      std::memcpy(text + pos - 1, b + name, nameLength);
    } else {
      for (size_t k = 0; k < nameLength; ++k) put(pos + k, static_cast<char>(b[name + k]));
    }
    if (pos > 1) put(pos - 1, '\\');
  }
  if (rootAlone) put(3, '\\');
  if (upperCase)
    for (size_t i = 0; i < length; ++i) text[i] = UpperLetter(text[i]);
}

namespace {

// A history entry is shown as the path it was reached by: the drive tag of
// the record, and the root its path is shown against (the drive's true
// root, the subtree's root, or blanks when neither applies).
struct HistoryOrigin {
  uint8_t tag = 0;  // none
  std::string referenceRoot;
};

HistoryOrigin OriginOf(const DirDatabase& db, const SearchQuery& query, uint16_t historyRecord) {
  if (db.NameLengthAt(historyRecord) > kNameCapacity) ReportCorruptDatabase(db);
  HistoryOrigin origin{DriveTagOf(db, historyRecord), query.SubtreeRoot};
  if (origin.tag != ' ') origin.referenceRoot = TrueRoot(static_cast<char>(origin.tag));
  if (origin.tag == ' ' ||
      (origin.referenceRoot.size() == 2 && static_cast<uint8_t>(origin.referenceRoot[0]) == origin.tag)) {
    origin.referenceRoot = query.SubtreeMode ? query.SubtreeRoot : std::string("  ");
  }
  if (origin.tag == ' ') origin.tag = 0;
  return origin;
}

// The walk from an entry up to its root: each level's name into the plain
// path, and into the tree line the name while the walk is on the entry's
// own path, else the connector to the entry listed above or the tree's
// vertical lines.
struct TreeWalk {
  TreeWalk(const DirDatabase& database, uint16_t listed, uint16_t above, bool historyMode, uint8_t driveTag)
      : db(database), item(listed), previous(above), history(historyMode), tag(driveTag) {}

  const DirDatabase& db;
  uint16_t item;
  uint16_t previous;  // the entry listed above, when a connector may lead to it
  bool history;
  uint8_t tag;  // the history record's drive tag, a blank for none
  Line out, plain;
  size_t length = 0;
  bool onOwnPath = true;
  bool connectorPlaced = false;
  bool skipConnector = false;
  uint16_t child = kNone;  // the level visited before, on the item's own path

  // Draws level and returns the next one up (kNone past the root).
  uint16_t Visit(uint16_t level) {
    if (level >= db.UsedSize) ReportCorruptDatabase(db);
    const size_t nameLength = db.NameLengthAt(level);
    const size_t pos = db.NamePosAt(level);
    // A name placed past what a path may hold is damage, as in RecordPath.
    if (nameLength > kNameCapacity || pos + nameLength > kPathCapacity + 1) ReportCorruptDatabase(db);
    const std::string_view name = db.NameViewAt(level);

    if (onOwnPath && previous != kNone && !skipConnector && !(history && DriveTagOf(db, previous) != tag) &&
        WalkMeets(db, previous, level)) {
      onOwnPath = false;
      connectorPlaced = true;
      for (size_t p = pos; p < pos + nameLength; ++p) out.Put(p, kHorizontal);
      out.Put(pos, LaterSiblingBelow(db, level, child, item, tag) ? kTee : kCornerUp);
      out.Put(pos + nameLength, ' ');
    }
    skipConnector = false;

    for (size_t k = 0; k < name.size(); ++k) plain.Put(pos + k, static_cast<uint8_t>(name[k]));
    if (onOwnPath) {
      for (size_t k = 0; k < name.size(); ++k) out.Put(pos + k, static_cast<uint8_t>(name[k]));
    } else if (connectorPlaced) {
      connectorPlaced = false;
    } else {
      for (size_t p = pos; p <= pos + nameLength; ++p) out.Put(p, ' ');
      if (LaterInSubtree(db, level, child, item, tag)) out.Put(pos, kVertical);
    }

    if (pos > 1) {
      out.Put(pos - 1, '\\');
      plain.Put(pos - 1, '\\');
      length += nameLength + 1;
    } else {
      length += nameLength;
    }
    child = level;
    const uint16_t up = db.ParentAt(level);
    return up < level ? up : kNone;
  }
};

}  // namespace

std::string RenderEntry(const DirDatabase& db, const SearchQuery& query, uint16_t offset, EntryStyle style,
                        uint16_t item) {
  const bool history = run.settings.HistoryMode != 0;
  if (!style.graphics && !history && !query.SubtreeMode) {
    std::string text;
    AppendPlainPath(db, offset, style.upperCase, text);
    return text;
  }
  HistoryOrigin origin{0, query.SubtreeRoot};
  uint16_t level = offset;
  if (history) {
    origin = OriginOf(db, query, level);
    level = db.ParentAt(level);
  }
  const uint16_t previous =
      (style.graphics && item >= 2 && item - 1 <= run.MatchCount() && !OtherFile(item - 1, item))
          ? run.MatchList[item - 1]
          : kNone;
  TreeWalk walk{db, item, previous, history, origin.tag == 0 ? static_cast<uint8_t>(' ') : origin.tag};
  walk.skipConnector = history;
  while (level != kNone) level = walk.Visit(level);

  size_t length = walk.length;
  if (length == 2) {
    length = 3;
    walk.out.Put(3, '\\');
    walk.plain.Put(3, '\\');
  }
  std::string text = walk.out.Text(length);
  if (style.upperCase) UpperCase(text);

  const bool tagSet = history && origin.tag != 0;
  if (query.SubtreeMode || (tagSet && walk.plain.Text(length).starts_with(origin.referenceRoot))) {
    text = CutToCapacity(AliasForm(query, text, origin.referenceRoot, origin.tag), kPathCapacity);
  }
  return text;
}

std::string LetterPrefix(uint16_t item) {
  return std::string{static_cast<char>('A' + (item - 1) % 26), ' ', static_cast<char>(kDoubleBar),
                     ' '};
}

const DirDatabase& ItemDatabase(const DirDatabase& listed, uint16_t item) {
  return item < run.MatchFiles.size() && run.MatchFiles[item] != nullptr ? *run.MatchFiles[item] : listed;
}

namespace {
std::string Prefix(uint16_t item, bool letters) { return letters ? LetterPrefix(item) : std::string(); }

std::string Rendered(const DirDatabase& db, const SearchQuery& query, uint16_t item) {
  return RenderEntry(ItemDatabase(db, item), query, run.MatchList[item],
                     {.graphics = run.settings.GraphicPaths != 0, .upperCase = run.settings.UpperCaseDisplay != 0},
                     item);
}
}  // namespace

void PageLine(const DirDatabase& db, const SearchQuery& query, uint16_t item, int row, bool letters) {
  video::GotoXY(1, row);
  video::ClrEol();
  WriteCells(FitLine(Prefix(item, letters), Rendered(db, query, item)), 6, run.settings.PopupTop + row,
             video::TextAttr());
}

void PlainLine(const DirDatabase& db, const SearchQuery& query, uint16_t item, int row, bool letters) {
  video::GotoXY(1, row);
  video::Write(FitLine(Prefix(item, letters), Rendered(db, query, item)));
  video::ClrEol();
}

void HighlightedLine(const DirDatabase& db, const SearchQuery& query, uint16_t item, int row, bool letters) {
  video::GotoXY(1, row);
  const std::string prefix = Prefix(item, letters);
  video::Write(prefix);
  const std::string text = FitTreeLine(Rendered(db, query, item), kLineColumns - prefix.size());
  if (run.settings.HighlightLine != 0) {
    UseBarColours();
    video::ClrEol();
    video::Write(text);
  } else {
    video::ClrEol();
    size_t split = 0;  // characters before the highlighted part
    if (text.size() != 3) {
      const size_t last = text.find_last_of("\\ ");
      if (last != std::string::npos) split = last + 1;
    }
    video::Write(text.substr(0, split));
    UseBarColours();
    video::Write(text.substr(split));
  }
  UseWindowColours();
}

}  // namespace kyp
