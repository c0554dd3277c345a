// Arbitrary bytes as kyp.idx: loading, every search pass, RecordPath,
// RenderEntry of every item and the edits.  A damaged file must end the run
// with the corruption report (exit code 8) or work; never read or write
// outside the buffer, never loop.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kyp/base/run_state.h"
#include "kyp/database/dir_database.h"
#include "kyp/database/edits.h"
#include "kyp/database/record_buffer.h"
#include "kyp/matching/search_pass.h"
#include "kyp/window/render_entry.h"
#include "platform/dos.h"

namespace {

std::string g_root;
// Collects what the program prints; emptied for each input because the report is compared as a
// whole.
std::string g_out;
kyp::DirDatabase g_db;  // the run's database, fresh for each input

using kypfuzz::Check;

void WriteDatabase(const uint8_t* data, size_t size) {
  const std::string path = g_root + "/kyp.idx";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // O_TRUNC drops the tail of a longer earlier input, which would otherwise be loaded along with
  // this one.
  Check(fd >= 0);
  size_t done = 0;
  // write may take fewer bytes than asked, so it goes on from where it stopped; an empty input
  // skips the loop and leaves an empty file.
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    Check(n > 0);
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void FreshRun() {
  kyp::ResetRunState();
  g_db = kyp::DirDatabase();
  // The same file that WriteDatabase creates under g_root, here by its DOS path.
  g_db.DatabasePath = "c:\\kyp.idx";
  kyp::run.StartDir = "c:\\";
  kyp::run.CurrentDirKey = "c:\\";
  g_db.DatabaseReadOnly = true;  // nothing is ever written back
}

// Every item of the list just built, as the window and the printer show it.
void ShowItems(const kyp::SearchQuery& query, bool graphics) {
  // Entries count from 1, as the inclusive bound shows. At most 399 are drawn, which limits the
  // time a long list can take.
  for (uint16_t i = 1; i <= kyp::run.MatchCount() && i < 400; ++i) {
    const uint16_t item = kyp::run.MatchList[i];
    kyp::RecordPath(g_db, item);
    // Upper case alternates from entry to entry so one pass covers both. The list index goes along
    // only for the tree drawing, and no line may exceed 79 characters.
    Check(kyp::RenderEntry(g_db, query, item, {.graphics = graphics, .upperCase = i % 2 == 0}, graphics ? i : 0).size() <= 79);
  }
}

struct Pass {
  bool history;
  bool listing;
  const char* fragment;
  bool anywhere;
  bool subdirs;
  bool subtree;
};

// Two full listings, without and with history mode, then four searches: one letter, a wildcard
// matched anywhere with subdirectories, a history search, and an empty fragment limited to a
// subtree.
constexpr Pass kPasses[] = {
    {false, true, "", false, false, false},   {true, true, "", false, false, false},
    {false, false, "d", false, false, false}, {false, false, "?e", true, true, false},
    {true, false, "t", true, false, false},   {false, false, "", false, true, true},
};

void RunPasses() {
  for (const Pass& p : kPasses) {
    kyp::run.settings.HistoryMode = p.history;
    kyp::run.settings.SubdirMode = p.subdirs;
    kyp::PassState pass;
    pass.query.MatchAnywhere = p.anywhere;
    pass.query.SearchString = p.fragment;
    pass.query.SearchDrive = '*';
    pass.query.SubtreeMode = p.subtree;
    if (p.subtree) {
      // The subtree root is the path of the record at offset 0, so it comes from the input itself.
      pass.query.SubtreeRoot = kyp::RecordPath(g_db, 0);
      pass.query.SubtreeMinOffset = 0;
    }
    // The groups are reset before each pass, since run outlives the passes, and the record chain
    // is checked before a walk follows it.
    kyp::ResetDriveGroups();
    kyp::CheckRecordChain(g_db);
    if (p.listing) {
      kyp::ListingWalk(g_db);
    } else {
      pass.fragmentLength = static_cast<uint8_t>(pass.query.SearchString.size());
      kyp::SearchWalk(g_db, pass);
    }
    ShowItems(pass.query, true);
    ShowItems(pass.query, false);
  }
}

// Each edit on its own copy of the loaded buffer.
void RunEdits() {
  kyp::run.settings.HistoryMode = 0;
  // Taken before the first edit; the offsets collected below are valid only for these bytes.
  const std::vector<uint8_t> loaded = g_db.RecordBuffer;
  const uint16_t used = g_db.UsedSize;
  const uint16_t historyStart = kyp::FindHistoryStart(g_db);
  std::vector<uint16_t> directories;
  // Up to six records ahead of the history part are enough. The cast loses nothing because p is
  // below historyStart, itself a 16-bit value.
  for (uint32_t p = 0; p < historyStart && directories.size() < 6; p = g_db.NextRecord(p))
    directories.push_back(static_cast<uint16_t>(p));
  for (uint16_t d : directories) {
    for (int edit = 0; edit < 4; ++edit) {
      // Buffer and used size go back together, as an edit can change both; otherwise d could point
      // into the middle of a shifted record.
      g_db.RecordBuffer = loaded;
      g_db.UsedSize = used;
      switch (edit) {
        // Adding a 1-character and a 12-character name, renaming to one character and removing
        // make the data grow and shrink by different amounts.
        case 0: kyp::AddDirRecord(g_db, d, "m", false); break;
        case 1: kyp::AddDirRecord(g_db, d, "zzzzzzzzzzzz", false); break;
        case 2: kyp::RenameDirRecord(g_db, d, "a"); break;
        default: kyp::RemoveDirRecord(g_db, d, false, false); break;
      }
      Check(g_db.UsedSize <= g_db.RecordBuffer.size());
      // The result is dropped: the call is there to walk the edited records once more.
      kyp::FindHistoryStart(g_db);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer calls this once before the first input, so the temporary drive and the captured
  // output are shared by all inputs.
  g_root = kypfuzz::StartOnTemporaryDrive();
  dos::CaptureStdout(&g_out);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteDatabase(data, size);
  FreshRun();
  g_out.clear();
  try {
    Check(g_db.DatabaseFile.Open(g_db.DatabasePath, dos::Access::kRead) == dos::kOk);
    kyp::LoadDatabase(g_db);
    Check(g_db.UsedSize == size);
    // An input that ends the run in one of the passes never gets to the edits.
    RunPasses();
    RunEdits();
  } catch (const dos::ProgramEnd& end) {
    // Any other exit code or a single extra character of output counts as a failure, so an early
    // end passes only as the corruption report.
    Check(end.code == 8);
    Check(g_out == "KYP: c:\\kyp.idx is corrupted; to correct call kyp /scan or kyp /qscan.\n");
  }
  // Reached after a normal finish and after ProgramEnd alike, so no input leaves its file open for
  // the next.
  g_db.DatabaseFile.Close();
  return 0;
}
