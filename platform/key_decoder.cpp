/*
 * Turns raw terminal bytes into BIOS key pairs. Bytes are appended to pending_, and Decode cuts
 * finished keys off its front into the ready_ queue, from which Next hands them out in order. An
 * unfinished tail stays in pending_ and is parsed again from its first byte when more arrives, so
 * no other parser state exists. Expire runs the same loop without waiting, which leaves pending_
 * empty.
 */
#include "platform/key_decoder.h"

#include <optional>

#include "platform/bios_keys.h"
#include "platform/cp437.h"
#include "platform/key_sequences.h"

namespace video {
namespace {

constexpr char kEsc = '\x1b';

uint8_t Byte(char c) { return static_cast<uint8_t>(c); }

uint8_t ShiftFlagsOf(uint8_t modifiers) {
  uint8_t flags = 0;
  if (modifiers & kModShift) flags |= bios::kRightShift;
  if (modifiers & kModCtrl) flags |= bios::kCtrlFlag;
  if (modifiers & kModAlt) flags |= bios::kAltFlag;
  return flags;
}

// At most three digits, so the value stays below 1000 and cannot overflow; empty text or a
// non-digit, such as the ";" before a third parameter, gives nothing.
std::optional<int> SmallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A complete escape sequence to its key.  xterm reports modifiers as a second
// parameter ("\x1b[1;5D", "\x1b[5;2~"); the key is looked up without it.
std::optional<BiosKey> LookupSequence(std::string_view seq) {
  std::string base(seq);
  uint8_t modifiers = 0;
  if (seq.size() > 3 && seq.substr(0, 2) == "\x1b[") {
    std::string_view params = seq.substr(2, seq.size() - 3);
    const char final = seq.back();
    if (size_t semi = params.find(';'); semi != std::string_view::npos) {
      std::string_view first = params.substr(0, semi);
      std::optional<int> mod = SmallNumber(params.substr(semi + 1));
      if (!mod || *mod < 1 || *mod > 16) return std::nullopt;
      // The parameter is one more than a bit mask: 5 gives 4, Ctrl alone. The fourth bit is masked
      // off, so 9 to 16 act like 1 to 8.
      modifiers = static_cast<uint8_t>((*mod - 1) & (kModShift | kModAlt | kModCtrl));
      // Before a letter the 1 only holds the place, so "\x1b[1;5D" becomes "\x1b[D"; before "~"
      // the number names the key and stays, so "\x1b[6;5~" becomes "\x1b[6~".
      if (final != '~' && (first.empty() || first == "1")) first = {};
      base = "\x1b[";
      base += first;
      base += final;
    }
  }
  for (const KeySequence& entry : KeySequences()) {
    if (entry.bytes != base) continue;
    uint8_t scan = entry.scan;
    const uint8_t all = modifiers | entry.modifiers;
    // The first modifier with a scan code of its own wins, Ctrl before Alt before Shift; without
    // one the plain scan stays. The flags still report all modifiers.
    for (uint8_t mod : {kModCtrl, kModAlt, kModShift}) {
      if (!(all & mod)) continue;
      bool changed = false;
      for (const ModifiedScan& m : ModifiedScans()) {
        if (m.scan == entry.scan && m.modifier == mod) {
          scan = m.result;
          changed = true;
          break;
        }
      }
      if (changed) break;
    }
    return BiosKey{0, scan, ShiftFlagsOf(all)};
  }
  return std::nullopt;
}

BiosKey SingleByte(uint8_t byte) {
  for (const SingleByteKey& k : SingleByteKeys()) {
    if (k.byte == byte) return BiosKey{k.ch, k.scan, 0};
  }
  return BiosKey{byte, 0, 0};
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

uint8_t AltLetterScan(uint8_t letter) {
  const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
  return upper >= 'A' && upper <= 'Z' ? bios::LetterScan(upper) : 0;
}

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  Decode(false);
}

bool KeyDecoder::Next(BiosKey& key) {
  if (ready_.empty()) return false;
  key = ready_.front();
  ready_.pop_front();
  return true;
}

void KeyDecoder::Expire() { Decode(true); }

void KeyDecoder::Decode(bool expired) {
  while (!pending_.empty()) {
    const uint8_t b = Byte(pending_[0]);
    size_t used = 1;
    if (b == 0x1B) {
      used = DecodeEscape(expired);
    } else if (b >= 0x80) {
      used = DecodeHighByte(expired);
    } else {
      Emit(SingleByte(b));
    }
    // Once expired, both helpers use at least one byte, so 0 only comes up while waiting is
    // allowed.
    if (used == 0) return;
    pending_.erase(0, used);
  }
}

size_t KeyDecoder::DecodeEscape(bool expired) {
  const size_t size = pending_.size();
  // An unfinished sequence waits for more; once the wait ran out it is
  // dropped, except a lone Esc, which is the Esc key.
  const size_t unfinished = expired ? size : 0;
  if (size == 1) {
    if (!expired) return 0;
    Emit(SingleByte(0x1B));
    return 1;
  }
  const char c = pending_[1];
  if (c == '[') {
    // The second "[" is itself in the final byte range, so without this case "\x1b[[A" would end
    // after three bytes and leave a stray "A".
    if (size > 2 && pending_[2] == '[') {  // Linux console F1..F5
      if (size < 4) return unfinished;
      if (auto key = LookupSequence(std::string_view(pending_).substr(0, 4))) Emit(*key);
      return 4;
    }
    size_t i = 2;
    while (i < size && Byte(pending_[i]) >= 0x30 && Byte(pending_[i]) <= 0x3F) ++i;
    while (i < size && Byte(pending_[i]) >= 0x20 && Byte(pending_[i]) <= 0x2F) ++i;
    if (i >= size) return unfinished;
    const uint8_t final = Byte(pending_[i]);
    // The byte at i stays buffered and is decoded afresh, so an Esc that breaks off a sequence
    // still starts its own.
    if (final < 0x40 || final > 0x7E) return i;  // malformed: drop its head
    if (auto key = LookupSequence(std::string_view(pending_).substr(0, i + 1))) Emit(*key);
    return i + 1;
  }
  if (c == 'O') {
    if (size < 3) return unfinished;
    if (auto key = LookupSequence(std::string_view(pending_).substr(0, 3))) Emit(*key);
    return 3;
  }
  // Only the first Esc is used up, since the second may open a sequence: "\x1b\x1b[A" is Esc, then
  // Up.
  if (c == kEsc) {
    Emit(SingleByte(0x1B));
    return 1;
  }
  // Alt with a key: a letter has its BIOS pair, anything else is dropped.
  if (uint8_t scan = AltLetterScan(Byte(c))) Emit(BiosKey{0, scan, 0x08});
  return 2;
}

size_t KeyDecoder::DecodeHighByte(bool expired) {
  const uint8_t lead = Byte(pending_[0]);
  size_t length = 0;
  // 0xC0, 0xC1 and 0xF5 upwards cannot start valid UTF-8; length stays 0 and they get the Alt
  // reading at once, without waiting.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;

  // One wrong byte settles it before the full length is there: in "\xe5x" the "x" cannot continue,
  // so 0xE5 is taken as Alt-e and "x" stays buffered.
  bool utf8 = length != 0;
  for (size_t k = 1; utf8 && k < length; ++k) {
    if (k >= pending_.size()) {
      if (!expired) return 0;
      utf8 = false;
    } else if (!IsContinuation(Byte(pending_[k]))) {
      utf8 = false;
    }
  }
  if (utf8) {
    size_t at = 0;
    uint8_t byte = 0;
    if (dos::NextCp437(std::string_view(pending_).substr(0, length), at, byte)) {
      Emit(BiosKey{byte, 0, 0});
    }
    return length;  // a character code page 437 lacks is dropped
  }
  // Not UTF-8: the meta bit of a terminal that sends Alt that way.
  if (uint8_t scan = AltLetterScan(lead & 0x7F)) Emit(BiosKey{0, scan, 0x08});
  return 1;
}

}  // namespace video
