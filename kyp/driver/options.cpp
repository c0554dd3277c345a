#include "kyp/driver/options.h"

#include <array>

#include "kyp/base/letter_case.h"
#include "kyp/base/parameters.h"
#include "kyp/base/run_state.h"
#include "platform/dos.h"

namespace kyp {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Every option word and scan command word, as typed after "/".
constexpr std::array<std::string_view, 27> kOptionWords = {
    "local", "reverse", "c", "e", "g", "i", "l", "m", "p", "s", "w", "u", "y", "x", "0", "h", "?",
    "create", "scan", "qcreate", "qscan", "add", "qadd", "recreate", "qrecreate", "rescan", "qrescan"};

bool IsOptionPart(std::string_view part) {
  if (!part.empty() && IsDigit(part.back()) && part.size() > 1) part.remove_suffix(1);
  for (std::string_view w : kOptionWords) {
    if (part == w) return true;
  }
  return false;
}

// A "/" starts an option at the start of a word, in a word that starts
// with "/", and in one whose parts after the first "/" are all options
// ("bi/e/s0"); anywhere else it separates path components ("./foo",
// "x/../foo", "work/").  A word handed over with blanks or quotes in it is
// one parameter, whole.
bool OptionMayStartAt(std::string_view text, size_t at) {
  if (InQuotedWord(text, at)) return false;
  size_t start = at;
  while (start > 0 && !IsBlank(text[start - 1])) --start;
  if (start == at || text[start] == '/') return true;
  size_t end = at;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view word = text.substr(start, end - start);
  for (size_t p = word.find('/'); p != std::string_view::npos;) {
    const size_t next = word.find('/', p + 1);
    if (!IsOptionPart(word.substr(p + 1, (next == std::string_view::npos ? word.size() : next) - p - 1)))
      return false;
    p = next;
  }
  return true;
}

}  // namespace

bool FindOption(std::string_view word, std::string& text, uint8_t& value, uint8_t modulus) {
  std::string option = "/";
  option += word;
  // Without regard to case, so that the tail may keep the case it was
  // typed in: "/E" is "/e".
  const std::string folded = Lower(text);
  size_t at = folded.find(option);
  while (at != std::string::npos && !OptionMayStartAt(text, at)) at = folded.find(option, at + 1);
  if (at == std::string::npos) return false;
  size_t length = option.size();
  if (value == 255) {
    value = modulus;
  } else {
    size_t next = at + length;
    int v = value + 1;
    if (next < text.size() && IsDigit(text[next])) {
      v = text[next] - '0';
      ++length;
    }
    value = static_cast<uint8_t>(v % modulus);
  }
  text.erase(at, length);
  return true;
}

namespace {

// Every occurrence of the option is taken out of the text, each applied in turn.
void TakeEveryOption(std::string_view word, std::string& text, uint8_t& value, uint8_t modulus) {
  while (FindOption(word, text, value, modulus)) {
  }
}

}  // namespace

void ParseOptions(std::string& text) {
  SettingsBlock& s = run.settings;
  // "/local" before "/l", so that it is not read as "/l" and "ocal".
  TakeEveryOption("local", text, s.LocalMode, 2);
  TakeEveryOption("c", text, s.CurrentDriveSelection, 3);
  TakeEveryOption("e", text, s.ExactMatch, 2);
  TakeEveryOption("g", text, s.GraphicPaths, 2);
  TakeEveryOption("i", text, s.IncludeInactiveDrives, 2);
  TakeEveryOption("l", text, s.HighlightLine, 2);
  TakeEveryOption("m", text, s.MenuChoices, 2);
  TakeEveryOption("p", text, s.UpperCaseDisplay, 2);
  TakeEveryOption("s", text, s.ShrinkSearch, 3);
  TakeEveryOption("w", text, s.WaitInWindow, 2);
  TakeEveryOption("u", text, s.AutoScanMethod, 5);
  // The history is counted in fives; the division also rounds a configured
  // size down to a multiple of 5 whether or not "/y" is given.
  uint8_t fives = static_cast<uint8_t>(s.HistorySize / 5);
  TakeEveryOption("y", text, fives, 20);
  s.HistorySize = static_cast<uint8_t>(fives * 5);
  TakeEveryOption("reverse", text, run.ReverseColors, 2);
}

uint8_t ApplyDefaultCommandLineOption() {
  SettingsBlock& s = run.settings;
  uint8_t cycle = 0;
  if (s.DefaultCommandLine == '*')
    cycle = 1;
  else if (s.DefaultCommandLine == s.HistoryChar)
    cycle = 2;
  TakeEveryOption("0", run.EnvironmentLine, cycle, 3);
  TakeEveryOption("0", run.CommandTail, cycle, 3);
  if (cycle == 0)
    s.DefaultCommandLine = ' ';
  else if (cycle == 1)
    s.DefaultCommandLine = '*';
  else
    s.DefaultCommandLine = s.HistoryChar;
  return s.DefaultCommandLine;
}

ScanCommandCode FindScanCommand(std::string& text) {
  using S = ScanCommandCode;
  struct Word {
    std::string_view word;
    ScanCommandCode code;
  };
  static constexpr std::array<Word, 10> kWords = {{{"create", S::kCreate},
                                                   {"scan", S::kCreate},
                                                   {"qcreate", S::kQuickCreate},
                                                   {"qscan", S::kQuickCreate},
                                                   {"add", S::kAdd},
                                                   {"qadd", S::kQuickAdd},
                                                   {"recreate", S::kRescan},
                                                   {"qrecreate", S::kQuickRescan},
                                                   {"rescan", S::kRescan},
                                                   {"qrescan", S::kQuickRescan}}};
  for (const Word& w : kWords) {
    // One-shot: a found word sets the value to its code.
    uint8_t value = 255;
    if (FindOption(w.word, text, value, static_cast<uint8_t>(w.code))) return w.code;
  }
  return S::kNoScan;
}

void CheckHostCall() {
  uint8_t found = 255;
  if (!FindOption("x", run.CommandTail, found, 1)) return;
  int64_t number = 0;
  bool converted = ConvertNumber(Parameter(run.CommandTail, 1), number);
  RemoveParameter(run.CommandTail, 1);
  if (!converted || number == 0) return;
  const uint32_t address = static_cast<uint32_t>(number);
  std::string host;
  if (!dos::HostCallRead(address, host) || host.compare(0, 3, "KYP") != 0) return;
  run.HostCall = true;
  run.HostAddress = address;
  if (size_t w = host.find("/w"); w != std::string::npos) {
    int64_t size = 0;
    if (ConvertNumber(std::string_view(host).substr(w + 2, 2), size) && size >= 2)
      run.settings.MaxWindowSize = static_cast<uint8_t>(size & 0xFF);
  }
  static constexpr std::array<std::pair<std::string_view, uint8_t>, 3> kPlaces = {
      {{"/c", 'C'}, {"/t", 'T'}, {"/b", 'B'}}};
  for (const auto& [option, place] : kPlaces) {
    if (host.find(option) != std::string::npos) {
      run.settings.WindowPlacement = place;
      break;
    }
  }
}

}  // namespace kyp
