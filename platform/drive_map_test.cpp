/*
 * Checks how a drive map text becomes drives, and how current directories, drive types, true names
 * and DOS paths follow from those drives. The tests of the map parser, the passwd lookups and the
 * mount table hand text straight to the dos::host functions; the others make a temporary tree,
 * start the platform on it and question the dos calls. The platform state, the environment and the
 * working directory belong to the whole process, so a test that needs them starts with its own map
 * before it asks. Drive numbers come in two kinds: IoctlRemovable and GetCurrentDirectory take 1
 * for A and 0 for the current drive, while GetCurrentDrive, SelectDisk and HasOwnDatabase count
 * from 0 for A.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dos.h"
#include "platform/dos_names_internal.h"
#include "platform/drive_map_internal.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::MakeTree;
using kyptest::StartIn;
using kyptest::TempDir;

TEST(DriveMapTest, EntriesAndMalformedOnes) {
  struct Case {
    const char* map;
    int letter;          // drive checked
    const char* root;    // expected root, "" for not mapped
    int type;            // forced type
    size_t complaints;
    bool own = false;    // ",own"
  };
  // Options are matched without regard to case and in either order, and a type of -1 means that
  // the entry forces none. An empty entry, as between the two semicolons of " c = ~ ;;d=/srv",
  // draws no complaint, so the count there is 1. Of two entries for the same letter the first
  // stays and the second is the complaint: "c=/a;c=/b" leaves c on /a.
  const Case cases[] = {
      {"c=~", 2, "/home/me", -1, 0},
      {"c=~/work", 2, "/home/me/work", -1, 0},
      {"D=/srv/data/", 3, "/srv/data", -1, 0},
      {"a=/media/x,removable", 0, "/media/x", 0, 0},
      {"a=/media/x,FIXED", 0, "/media/x", 1, 0},
      {" c = ~ ;;d=/srv", 3, "/srv", -1, 1},   // "c " is not a letter and "="
      {"c=~;d=relative", 3, "", -1, 1},
      {"cd=/x;e=/y", 4, "/y", -1, 1},
      {"=/x", 0, "", -1, 1},
      {"c=/a;c=/b", 2, "/a", -1, 1},
      {"7=/x", 7, "", -1, 1},
      {"c=/a/./b/../c", 2, "/a/c", -1, 0},
      {"c=~guest", 2, "/srv/guest", -1, 0},  // ~user as the shell reads it
      {"c=~guest/src,removable", 2, "/srv/guest/src", 0, 0},
      {"c=~stranger;d=/x", 2, "", -1, 1},
      {"c=~stranger/src", 2, "", -1, 1},
      {"s=~/src,own", 18, "/home/me/src", -1, 0, true},
      {"s=~/src,own,removable", 18, "/home/me/src", 0, 0, true},
      {"s=/x,FIXED,Own", 18, "/x", 1, 0, true},
  };
  // Stands in for the passwd lookup, so that the results do not hang on the users of the machine.
  // UserHomeLookup is a plain function pointer: the lambda converts to it only as long as it
  // captures nothing.
  auto users = [](std::string_view user) -> std::optional<std::string> {
    if (user == "guest") return "/srv/guest";
    return std::nullopt;
  };
  for (const auto& c : cases) {
    std::vector<std::string> complaints;
    auto drives = dos::host::ParseDriveMap(c.map, "/home/me", &complaints, users);
    SCOPED_TRACE(c.map);
    EXPECT_EQ(complaints.size(), c.complaints);
    if (c.letter < 26) {
      // An empty expected root stands for a drive that must stay unmapped; the other fields are
      // compared only for a mapped one.
      EXPECT_EQ(drives[c.letter].mapped, *c.root != '\0');
      if (*c.root) {
        EXPECT_EQ(drives[c.letter].root, c.root);
        EXPECT_EQ(drives[c.letter].forcedType, c.type);
        EXPECT_EQ(drives[c.letter].ownDatabase, c.own);
      }
    }
  }
}

TEST(DriveMapTest, UnknownUserIsNamedInTheComplaint) {
  std::vector<std::string> complaints;
  dos::host::ParseDriveMap("c=~stranger", "/home/me", &complaints,
                           [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
  // An assertion that ends the test, because the next check reads the first element.
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_EQ(complaints[0], "KYP_DRIVES: ignoring \"c=~stranger\": no such user in /etc/passwd");
}

TEST(DriveMapTest, HomesFromThePasswdFile) {
  const std::string passwd =
      "root:x:0:0:root:/root:/bin/bash\n"
      "# a comment line\n"
      "short:x:7\n"
      "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
      "empty:x:1001:1001::::\n"
      "me:x:1000:1000:Me,,,:/home/me:/bin/zsh\n"
      "me:x:1002:1002::/home/second:/bin/sh";  // no newline at the end
  struct Case {
    const char* name;
    unsigned long uid;
    const char* home;  // "" for none
  };
  // "me" is listed twice: the name finds the first line, while uid 1002 finds the second, which
  // also lacks a final newline. "short" ends before its home field and "empty" has a blank one, so
  // neither gives a home. "ro" and 10 are beginnings of a listed name and of listed uids, and must
  // not match: whole fields are compared.
  const Case cases[] = {
      {"root", 0, "/root"},       {"nobody", 65534, "/nonexistent"},
      {"me", 1000, "/home/me"},   {"empty", 1001, ""},
      {"short", 7, ""},           {"stranger", 4242, ""},
      {"", 1002, "/home/second"}, {"ro", 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row without a name is there for its uid alone.
    if (*c.name) {
      // value_or makes no home and an empty home look the same here, so these rows do not tell the
      // two apart.
      EXPECT_EQ(dos::host::PasswdHomeOfName(passwd, c.name).value_or(""), c.home);
    }
    EXPECT_EQ(dos::host::PasswdHomeOfId(passwd, c.uid).value_or(""), c.home);
  }
  EXPECT_FALSE(dos::host::PasswdHomeOfName("", "root"));
}

TEST(DriveMapTest, MalformedEntryIsReportedAndTheRestWorks) {
  TempDir t;
  MakeTree(t.path(), {"c", "d"});
  // The capture has to begin before the start, since the complaint is written while the map is
  // loaded.
  testing::internal::CaptureStderr();
  StartIn("c=" + t / "c" + ";bogus;d=" + t / "d", t / "d");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bogus"), std::string::npos);
  // One newline means one complaint: the good entries on either side of the bad one add nothing to
  // the output.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  EXPECT_EQ(dos::IoctlRemovable(3), 1);
}

TEST(DriveMapTest, UnsetMapIsHomeOnC) {
  TempDir t;
  MakeTree(t.path(), {"home/sub"});
  // Copied into a string because the pointer from getenv may not outlive the setenv below.
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", (t / "home").c_str(), 1);
  // A map of blanks counts as no map, just like an empty one.
  for (const char* map : {"", "  "}) {
    StartIn(map, t / "home/sub");
    EXPECT_EQ(dos::GetCurrentDrive(), 2) << "map '" << map << "'";
    EXPECT_EQ(dos::FullPath("."), "c:\\sub");
    std::string host;
    // No kyp.idx exists in the tree: a host path is given for a file that is yet to be made.
    ASSERT_TRUE(dos::HostPath("c:\\kyp.idx", host));
    EXPECT_EQ(host, t / "home/kyp.idx");
  }
  setenv("HOME", oldHome.c_str(), 1);
}

TEST(DriveMapTest, LongestContainingRootWins) {
  TempDir t;
  MakeTree(t.path(), {"home/work/src", "home/other", "elsewhere/x"});
  StartIn("c=" + t / "home" + ";w=" + t / "home/work", t.path());
  struct Case {
    std::string host;
    std::string dos;
  };
  // home/work/src lies below both roots and goes to w:, whose root is the longer one.
  const Case cases[] = {
      {t / "home", "c:\\"},
      {t / "home/other", "c:\\other"},
      {t / "home/work", "w:\\"},
      {t / "home/work/src", "w:\\src"},
      {t / "home/workshop", "c:\\workshop"},  // a name prefix is no parent
  };
  for (const auto& c : cases) EXPECT_EQ(dos::DosPathOf(c.host), c.dos) << c.host;
  // Outside every root: the host drive, and back to the same host path.
  std::string outside = dos::DosPathOf(t / "elsewhere/x");
  // Only the two ends are compared, as the middle depends on where the temporary directory lies;
  // the way back to the host path below covers the rest.
  EXPECT_EQ(outside.substr(0, 3), "z:\\");
  EXPECT_EQ(outside.substr(outside.size() - 2), "\\x");
  std::string back;
  ASSERT_TRUE(dos::HostPath(outside, back));
  EXPECT_EQ(back, t / "elsewhere/x");
  // The start directory outside every drive is on the host drive.
  EXPECT_EQ(dos::GetCurrentDrive(), 25);
}

TEST(DriveMapTest, HostDriveIsUsableButNotIndexed) {
  TempDir t;
  StartIn("c=" + t.path(), t.path());
  // 26 is z: when counted from 1. The host drive is mapped, yet it has no type to report.
  EXPECT_EQ(dos::IoctlRemovable(26), dos::kInvalidDrive);
  std::string tn = "unchanged";
  EXPECT_FALSE(dos::TrueName("z:\\.", tn));
  EXPECT_EQ(tn, "unchanged");
  // c: is current here, so this only records the directory for z:; the process moves to /tmp when
  // z: is selected.
  ASSERT_EQ(dos::ChangeDirectory("z:\\tmp"), dos::kOk);
  dos::SelectDisk(25);
  EXPECT_EQ(dos::GetCurrentDrive(), 25);
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), "/tmp");
  // c: kept its own current directory meanwhile, and selecting it takes the process back there.
  dos::SelectDisk(2);
  EXPECT_EQ(dos::GetCurrentDrive(), 2);
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), t.path());
}

TEST(DriveMapTest, MappedZReplacesTheHostDrive) {
  TempDir t;
  MakeTree(t.path(), {"z", "c"});
  StartIn("c=" + t / "c" + ";z=" + t / "z", t / "c");
  EXPECT_EQ(dos::IoctlRemovable(26), 1);
  EXPECT_EQ(dos::DosPathOf(t / "z"), "z:\\");
  // With z: mapped to a directory there is no drive for the rest of the host, so a path outside
  // the roots has no DOS path.
  EXPECT_EQ(dos::DosPathOf("/etc"), "");
}

TEST(DriveMapTest, DriveTypes) {
  TempDir t;
  MakeTree(t.path(), {"fixed", "stick", "forcedfixed"});
  StartIn("c=" + t / "fixed" + ";a=" + t / "stick" + ",removable;d=" + t / "forcedfixed" +
              ",fixed;m=" + t / "missing",
          t / "fixed");
  struct Case {
    int drive;  // 1 = A
    uint8_t code;
  };
  // 13 is m:, whose root is missing, and 2 is b:, which the map does not name; both give the same
  // code. 0 asks for the current drive, c: here.
  const Case cases[] = {{3, 1}, {1, 0}, {4, 1}, {13, dos::kInvalidDrive}, {2, dos::kInvalidDrive},
                        {0, 1}};
  for (const auto& c : cases) EXPECT_EQ(dos::IoctlRemovable(c.drive), c.code) << "drive " << c.drive;
}

TEST(DriveMapTest, UnreadableRootIsNotReady) {
  TempDir t;
  MakeTree(t.path(), {"c", "locked"});
  chmod((t / "locked").c_str(), 0);
  // A privileged user passes the permission check whatever the mode, which would leave nothing to
  // test. The mode is put back first so that the tree can be removed.
  if (access((t / "locked").c_str(), R_OK) == 0) {
    chmod((t / "locked").c_str(), 0755);
    GTEST_SKIP() << "this user can read a directory of mode 000";
  }
  StartIn("c=" + t / "c" + ";l=" + t / "locked", t / "c");
  // The root is there but cannot be read or entered, which is told apart from a missing root
  // (kInvalidDrive).
  EXPECT_EQ(dos::IoctlRemovable(12), dos::kNotReady);
  dos::DirSearch search;
  dos::FindData fd;
  EXPECT_EQ(search.First("l:\\*.*", 0x3F, fd), dos::kNotReady);
  chmod((t / "locked").c_str(), 0755);
  // A drive that was not ready is asked again; once ready it stays so.
  EXPECT_EQ(dos::IoctlRemovable(12), 1);
}

TEST(DriveMapTest, TrueNames) {
  TempDir t;
  MakeTree(t.path(), {"home/Work/Long-Directory-Name", "data"});
  StartIn("c=" + t / "home" + ";s=" + t / "home/Work/Long-Directory-Name" + ";w=" + t / "home/Work" +
              ";e=" + t / "home" + ";d=" + t / "data" + ";m=" + t / "missing",
          t / "home");
  // The long name appears in DOS paths under a short alias, so the expected text is computed the
  // same way instead of being written out.
  const std::string alias = dos::host::UpperCase(kyptest::DosNameOf("Long-Directory-Name"));
  struct Case {
    const char* path;
    bool ok;
    std::string name;
  };
  // s: lies below the roots of c:, e: and w:, and takes w: because that root is the longest. w:
  // lies below c: and e:, which share one root; on equal length the lower letter stays, giving
  // C:\WORK. m: has no directory and q: no entry, so both fail.
  const Case cases[] = {
      {"c:\\.", true, "C:\\"},
      {"w:\\.", true, "C:\\WORK"},                    // substitute
      {"s:\\.", true, "W:\\" + alias},  // innermost container
      {"e:\\.", true, "C:\\"},                        // a second letter on c's root
      {"d:\\.", true, "D:\\"},
      {"m:\\.", false, ""},
      {"q:\\.", false, ""},
  };
  for (const auto& c : cases) {
    // A failed call must leave the result as it was, and this text would show a write.
    std::string out = "untouched";
    EXPECT_EQ(dos::TrueName(c.path, out), c.ok) << c.path;
    EXPECT_EQ(out, c.ok ? c.name : "untouched") << c.path;
  }
}

// A drive with a database of its own is a drive in its own right: no
// substitute of the drive that contains it, though it still lies there.
TEST(DriveMapTest, OwnDrivesAreNoSubstitutes) {
  TempDir t;
  MakeTree(t.path(), {"home/src/Long-Directory-Name/deep", "home/src/plain/sub", "usr"});
  StartIn("c=" + t / "home" + ";s=" + t / "home/src,own" + ";l=" + t / "home/src/Long-Directory-Name,own" +
              ";w=" + t / "home/src/Long-Directory-Name/deep" + ";u=" + t / "usr,own,fixed",
          t / "home");
  const std::string alias = kyptest::DosNameOf("Long-Directory-Name");
  // mountPath is where the drive's root lies on the innermost drive around it. It is empty for a
  // drive without a database of its own, and for one that no other root contains.
  struct Case {
    int drive;
    bool own;
    const char* trueName;
    std::string mountPath;
  };
  const Case cases[] = {
      {2, false, "C:\\", ""},
      {18, true, "S:\\", "c:\\src"},
      {11, true, "L:\\", "s:\\" + alias},  // the innermost drive holds it
      {22, false, "L:\\DEEP", ""},          // a substitute of an own drive
      {20, true, "U:\\", ""},               // inside no other drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    std::string out;
    EXPECT_EQ(dos::HasOwnDatabase(c.drive), c.own);
    ASSERT_TRUE(dos::TrueName(std::string(1, char('a' + c.drive)) + ":\\.", out));
    EXPECT_EQ(out, c.trueName);
    EXPECT_EQ(dos::host::FoldCase(dos::OwnDriveMountPath(c.drive)), c.mountPath);
  }
  EXPECT_EQ(dos::IoctlRemovable(21), 1);  // ",own" keeps ",fixed"
  // Reached through the drive around it, a path below its root is its own;
  // the root itself is a directory of both.
  std::string out;
  // The path is asked through c:, but its longest containing root is that of s:, with plain\sub
  // left below it, so the answer names s:. For c:\src nothing is left below that root, and the
  // name stays on c:.
  ASSERT_TRUE(dos::TrueName("c:\\src\\plain\\sub", out));
  EXPECT_EQ(out, "S:\\PLAIN\\SUB");
  ASSERT_TRUE(dos::TrueName("c:\\src", out));
  EXPECT_EQ(out, "C:\\SRC");
  EXPECT_FALSE(dos::HasOwnDatabase(25));
}

TEST(DriveMapTest, NetworkRootsFromTheMountTable) {
  const std::string table =
      "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "40 22 0:50 / /mnt/nfs rw - nfs4 fileserver:/export/home rw\n"
      "41 22 0:51 / /mnt/smb rw - cifs //nas/Public rw\n"
      "42 22 0:52 / /mnt/ssh\\040box rw - fuse.sshfs me@devbox:/srv rw\n"
      "43 22 0:53 / /mnt/loop rw,shared:5 - ext4 /dev/loop0 rw\n";
  struct Case {
    const char* path;
    bool network;
    const char* root;
  };
  // What follows the mount point is appended to the share, so /mnt/nfs/me/src gains \ME\SRC. \040
  // in the table is an escaped space, and the user before the @ of an sshfs source is dropped.
  // /mnt/nfsx only shares leading letters with /mnt/nfs, so it falls to the local root file
  // system.
  const Case cases[] = {
      {"/mnt/nfs", true, "\\\\FILESERVER\\EXPORT\\HOME"},
      {"/mnt/nfs/me/src", true, "\\\\FILESERVER\\EXPORT\\HOME\\ME\\SRC"},
      {"/mnt/smb", true, "\\\\NAS\\PUBLIC"},
      {"/mnt/ssh box", true, "\\\\DEVBOX\\SRV"},
      {"/mnt/loop", false, ""},
      {"/mnt/nfsx", false, ""},
      {"/home", false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(dos::host::NetworkRoot(table, c.path, out), c.network) << c.path;
    if (c.network) { EXPECT_EQ(out, c.root) << c.path; }
  }
}

TEST(DriveMapTest, StartKeepsTheDriveOfALogicalPathThroughALink) {
  TempDir t;
  MakeTree(t.path(), {"home", "data/proj"});
  ASSERT_EQ(symlink((t / "data").c_str(), (t / "home/link").c_str()), 0);
  // The environment is set by hand because $PWD and the working directory have to spell the same
  // place in two ways.
  setenv("KYP_DRIVES", ("c=" + t / "home" + ";d=" + t / "data").c_str(), 1);
  ASSERT_EQ(chdir((t / "data/proj").c_str()), 0);
  setenv("PWD", (t / "home/link/proj").c_str(), 1);
  dos::InitializePlatform();
  // The directory physically lies on d:, but $PWD reaches it through the link below c:, and that
  // spelling decides the drive.
  EXPECT_EQ(dos::GetCurrentDrive(), 2);
  EXPECT_EQ(dos::FullPath("."), "c:\\link\\proj");
  // A stale $PWD that names another directory is not believed.
  setenv("PWD", (t / "home").c_str(), 1);
  // Starting again reads the environment anew. $PWD now names home while the process is still in
  // data/proj, so the physical path decides and gives d:.
  dos::InitializePlatform();
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  EXPECT_EQ(dos::FullPath("."), "d:\\proj");
}

TEST(DriveMapTest, CurrentDirectoriesPerDrive) {
  TempDir t;
  MakeTree(t.path(), {"c/dos/util", "d/work"});
  StartIn("c=" + t / "c" + ";d=" + t / "d", t / "c/dos");
  std::string dir;
  EXPECT_EQ(dos::GetCurrentDirectory(0, dir), dos::kOk);
  EXPECT_EQ(dir, "dos");
  // 4 is d:, which begins at its root; the path comes without drive and leading backslash, hence
  // empty.
  EXPECT_EQ(dos::GetCurrentDirectory(4, dir), dos::kOk);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(dos::GetCurrentDirectory(5, dir), dos::kInvalidDrive);
  // Changing another drive's directory leaves the process where it is.
  ASSERT_EQ(dos::ChangeDirectory("d:work"), dos::kOk);
  EXPECT_EQ(dos::GetCurrentDirectory(4, dir), dos::kOk);
  EXPECT_EQ(dir, "work");
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), t / "c/dos");
  // Taken from d:'s own directory, work, although c: is current. x does not exist: the ".."
  // removes it from the text.
  EXPECT_EQ(dos::FullPath("d:x\\..\\y"), "d:\\work\\y");
  dos::SelectDisk(3);
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), t / "d/work");
  // Unknown letters leave the current drive alone.
  dos::SelectDisk(7);
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  // d: is current by now, so this changes only what is recorded for c:.
  EXPECT_EQ(dos::ChangeDirectory("c:\\dos\\util"), dos::kOk);
  EXPECT_EQ(dos::ChangeDirectory("c:\\nothere"), dos::kPathNotFound);
  EXPECT_EQ(dos::ChangeDirectory("h:\\"), dos::kInvalidDrive);
  // Still the directory set before the two failed changes, which left it alone.
  EXPECT_EQ(dos::FullPath("c:"), "c:\\dos\\util");
  // Four steps up from a directory two levels deep stop at the root.
  EXPECT_EQ(dos::FullPath("c:..\\..\\..\\.."), "c:\\");
}

}  // namespace
