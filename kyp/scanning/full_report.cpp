/*
 * Turns the measurements of a scan that filled the database into the text the user sees.
 * DatabaseFullMessage names the first directory left out and the largest cut subtrees, then offers
 * up to two settings: a KYP_SKIP entry, and a KYP_DRIVES entry that moves the largest subtree to a
 * database of its own. Both build on the variable's present value, so the entries already there
 * are kept.
 */
#include "kyp/scanning/full_report.h"

#include <string>
#include <string_view>

#include "kyp/base/run_state.h"
#include "kyp/database/record_buffer.h"
#include "platform/dos.h"

namespace kyp {

namespace {

// The variable as set, with the new entry after its own.
std::string Extended(std::string_view variable, std::string_view fallback, std::string_view entry) {
  std::string value = dos::GetEnvironment(variable);
  if (value.empty()) value = fallback;
  // "a" and "a;" both become "a;b" for the entry b, and an empty value without a fallback gives
  // just "b".
  if (!value.empty() && value.back() != ';') value += ';';
  return value + std::string(entry);
}

// A letter KYP_DRIVES does not use yet: the directory's initial where it can.
char FreeLetter(std::string_view drives, char initial) {
  // The letter before "=" is compared without regard to case, so "c=~; D=/x" uses c and d.
  auto used = [&](char letter) {
    if (letter == 'z') return true;
    for (size_t i = 0; i <= drives.size();) {
      size_t j = drives.find(';', i);
      if (j == std::string_view::npos) j = drives.size();
      std::string_view entry = drives.substr(i, j - i);
      while (!entry.empty() && (entry[0] == ' ' || entry[0] == '\t')) entry.remove_prefix(1);
      if (entry.size() >= 2 && (entry[0] | 0x20) == letter && entry[1] == '=') return true;
      i = j + 1;
    }
    return false;
  };
  if (initial >= 'a' && initial <= 'y' && !used(initial)) return initial;
  // With "c=~", "node" gets n, but "cache" finds c taken and gets d. The result is 0 once d to y
  // are all used.
  for (char letter = 'd'; letter <= 'y'; ++letter)
    if (!used(letter)) return letter;
  return 0;
}

std::string NameOf(std::string_view path) {
  const size_t cut = path.rfind('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

std::string DatabaseFullMessage(const DirDatabase& db, const ScanOverflow& overflow, size_t recorded) {
  std::string text = "database full; partial directory-info saved (scanning " +
                     std::string(1, db.FullScanDrive) + ":, " + std::to_string(recorded) +
                     " directories recorded)";
  // Only a scan that measured its overflow sets this path; without it there are no figures to base
  // advice on.
  if (overflow.firstUnfitted.empty()) return text;
  text += "\r\nfirst directory not recorded: " + overflow.firstUnfitted;
  if (!overflow.largest.empty()) {
    text += "\r\nleft out most:";
    for (size_t k = 0; k < overflow.largest.size(); ++k) {
      const CutSubtree& cut = overflow.largest[k];
      text += (k == 0 ? " " : ", ") + cut.path + " (" + std::to_string(cut.directories) + " directories)";
    }
  }
  const uint32_t room = DirectoryRoom();
  // With 1000 bytes needed and room for 900, saving 100 fits everything, while saving 99 only
  // makes room.
  auto verdict = [&](uint32_t saved) {
    return overflow.neededBytes - saved <= room ? "to fit them: " : "to make room: ";
  };
  bool advised = false;
  if (overflow.skipBytes > 0) {
    text += std::string("\r\n") + verdict(overflow.skipBytes) + "export KYP_SKIP='" +
            Extended("KYP_SKIP", "", overflow.skipName) + "' (recorded, not entered)";
    advised = true;
  }
  if (!overflow.largest.empty()) {
    const CutSubtree& cut = overflow.largest.front();
    std::string host;
    const std::string drives = dos::GetEnvironment("KYP_DRIVES");
    const std::string name = NameOf(cut.path);
    const char letter = FreeLetter(drives.empty() ? "c=~" : drives, name.empty() ? 0 : name[0]);
    // The value is printed between single quotes, which a quote in the host path would end early,
    // so no such setting is offered then.
    if (letter != 0 && dos::HostPath(cut.path, host) && host.find('\'') == std::string::npos) {
      // The subtree moves to a file of its own; its root record stays.
      const uint32_t saved = cut.wholeBytes - 4 - static_cast<uint32_t>(name.size());
      text += std::string("\r\n") + (advised ? "or, " : "") + verdict(saved) + "export KYP_DRIVES='" +
              Extended("KYP_DRIVES", "c=~", std::string(1, letter) + "=" + host + ",own") +
              "' (a database of its own)";
      advised = true;
    }
  }
  if (advised) text += "\r\nthen scan again";
  return text;
}

}  // namespace kyp
