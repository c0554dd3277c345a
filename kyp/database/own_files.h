// The database files of the drives that keep their records apart (",own" in
// KYP_DRIVES): each beside the main file, in the format of every other.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kyp/database/dir_database.h"

namespace kyp {

// The drive (a lower-case letter) keeps a file of its own.
bool IsOwnDrive(char drive);
// "c:\kyp.idx" and s give "c:\kyp_s.idx": the main file's name with "_" and
// the letter before its extension.
std::string OwnFilePath(std::string_view mainPath, char drive);
// Opens the file at db.DatabasePath for reading and writing, else for
// reading only (DatabaseReadOnly then).  False when neither works.
bool OpenDatabaseFile(DirDatabase& db);
// The same for a file whose reach (DatabaseReach) is known.
bool OpenDatabaseFile(DirDatabase& db, dos::Reach reach);

// The own drives' files of a run, opened and loaded on first use.  One
// lives beside the run's main database; while it does, the functions below
// reach its files.  They are live databases: the end of the run saves what
// each holds back.
class OwnFiles {
 public:
  explicit OwnFiles(std::string mainPath);
  ~OwnFiles();
  OwnFiles(const OwnFiles&) = delete;
  OwnFiles& operator=(const OwnFiles&) = delete;

  // chain, when given, gets SoundHistoryStart of a file loaded by this
  // call, else kNotWalked.
  DirDatabase* Of(char drive, uint32_t* chain = nullptr);

 private:
  struct Entry {
    char drive;
    bool tried = false;
    DirDatabase db;
  };
  std::string mainPath_;
  // Every file lies beside the main one, on its drive: the drive is asked
  // once.
  std::optional<dos::Reach> reach_;
  std::vector<Entry> entries_;  // reserved whole: pointers to them stay valid
};

// The loaded file of an own drive, or nullptr when it has none (yet), or no
// OwnFiles lives.  A damaged one ends the run as corrupted.
DirDatabase* OwnFileOf(char drive);
// Every own drive's file there is, in letter order.
std::vector<DirDatabase*> OwnFileList();
// Ends the run as corrupted, as CheckRecordChain does, unless the records of
// every own drive's file form a sound chain.  The load of a file walks its
// chain already.
void CheckOwnFileChains();
// The record of a path in db, made with its missing ancestors where db has
// room (the main file keeps so the directories of own drives that its
// history names); kNone when it has no room.
uint16_t RecordPathIn(DirDatabase& db, const std::string& path);
// The file that holds the directories of a drive: its own, or the main one.
DirDatabase& HolderOf(DirDatabase& main, char drive);

}  // namespace kyp
