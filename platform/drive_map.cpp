/*
 * Turns a text such as "c=/work;d=~/x,fixed" into a table of 26 drives, and finds the drive and
 * directory names that stand for a host path. The first call of State() loads the table: the map
 * is parsed, the host drive is added, the start directory is placed on a drive, and remembered
 * directories are recalled. A drive keeps its root both as written and with symbolic links
 * resolved, so a path is matched in either form. The last part stands apart from that state and
 * derives a network share's name from the text of a mount table.
 */
#include "platform/drive_map_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/cp437.h"
#include "platform/dos_names_internal.h"
#include "platform/drive_state_internal.h"
#include "platform/posix/environment.h"
#include "platform/posix/home_directory.h"
#include "platform/posix/path_status.h"
#include "platform/posix/working_directory.h"

namespace dos::host {

namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// tail in lower case.
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  // The size is compared first, as the subtraction would wrap around for an s shorter than tail.
  return s.size() >= tail.size() && FoldCase(s.substr(s.size() - tail.size())) == tail;
}

// Two names are the same file when device and inode agree, whatever links lead there. A name that
// cannot be looked up equals nothing, not even itself.
bool SameFile(const std::string& a, const std::string& b) {
  PathStatus sa, sb;
  return GetPathStatus(a, sa) == HostError::kNone && GetPathStatus(b, sb) == HostError::kNone &&
         sa.device == sb.device && sa.inode == sb.inode;
}

void AddHostDrive(std::array<Drive, 26>& drives) {
  Drive& z = drives[kHostDrive];
  // A map entry for this letter wins. hostDrive then stays false, and FindDriveOf has no last
  // resort for paths outside the mapped roots.
  if (z.mapped) return;
  z.mapped = true;
  z.hostDrive = true;
  z.root = "/";
  z.real = "/";
}

}  // namespace

bool IsUnder(std::string_view path, std::string_view root) {
  if (root == "/") return true;
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  // The match must end at a whole name: "/home/ab" is not under "/home/a", but "/home/a" and
  // "/home/a/b" are. A root other than "/" must therefore come without a slash at its end.
  return path.size() == root.size() || path[root.size()] == '/';
}

// Makes a path absolute and removes ".", ".." and doubled slashes by text alone. Symbolic links
// are not followed, so "/link/.." becomes "/" wherever the link points.
std::string NormalHostPath(std::string_view path) {
  std::string base;
  if (path.empty() || path[0] != '/') {
    base = WorkingDirectory();
    if (base.empty()) base = "/";
    base += '/';
  }
  base.append(path);
  return JoinHost("/", SplitHostPath(base));
}

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      // A ".." above the top is dropped: "/../x" gives just "x".
      if (!names.empty()) names.pop_back();
    } else if (!part.empty() && part != ".") {
      names.emplace_back(part);
    }
    i = j + 1;
  }
  return names;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& names) {
  std::string out = root;
  for (const auto& n : names) {
    // A root of "/" already ends in a slash, so "/" and "a" give "/a" and not "//a".
    if (out.empty() || out.back() != '/') out += '/';
    out += n;
  }
  return out.empty() ? "/" : out;
}

// A bad entry is skipped with a complaint and the others still count. complaints may be null,
// which keeps the parser silent.
std::array<Drive, 26> ParseDriveMap(std::string_view map, const std::string& home,
                                    std::vector<std::string>* complaints, UserHomeLookup userHome,
                                    std::string_view physical) {
  std::array<Drive, 26> drives;
  RealPaths realPaths;
  realPaths.KnowPhysical(physical);
  auto complain = [&](const std::string& entry, const char* why) {
    // An entry of any length stays one readable line.
    const std::string shown = entry.size() > 60 ? entry.substr(0, 57) + "..." : entry;
    if (complaints) complaints->push_back("KYP_DRIVES: ignoring \"" + shown + "\": " + why);
  };
  size_t i = 0;
  while (i <= map.size()) {
    size_t j = map.find(';', i);
    if (j == std::string_view::npos) j = map.size();
    std::string entry = Trim(map.substr(i, j - i));
    i = j + 1;
    if (entry.empty()) continue;
    // The shortest form is three characters, "c=" and one more. The letter test also comes before
    // the letter is used as an index into drives.
    if (entry.size() < 3 || !std::isalpha(static_cast<unsigned char>(entry[0])) || entry[1] != '=') {
      complain(entry, "expected a drive letter, \"=\" and a directory");
      continue;
    }
    int letter = std::tolower(static_cast<unsigned char>(entry[0])) - 'a';
    std::string path = entry.substr(2);
    // ",own", ",fixed" and ",removable" in any order after the path.
    int type = -1;
    bool own = false;
    // Takes suffixes off the right end until none matches: "/x,own , fixed" would stop at once
    // because of the blank inside ", fixed", while "/x,own ,fixed" gives type 1, own and "/x".
    // Only one type is taken; a second one stays part of the path.
    for (bool more = true; more;) {
      path = Trim(path);
      more = false;
      if (EndsWithNoCase(path, ",removable") && type < 0) {
        type = 0;
        path.resize(path.size() - 10);
        more = true;
      } else if (EndsWithNoCase(path, ",fixed") && type < 0) {
        type = 1;
        path.resize(path.size() - 6);
        more = true;
      } else if (EndsWithNoCase(path, ",own") && !own) {
        own = true;
        path.resize(path.size() - 4);
        more = true;
      }
    }
    if (!path.empty() && path[0] == '~') {
      // "~" and "~/x" are the home directory, "~user" and "~user/x" that user's, as in the shell.
      const size_t slash = std::min(path.find('/'), path.size());
      // For "~user/x" slash is 5, so the name is the 4 characters "user" and "/x" is put behind
      // that home. For "~" alone slash is 1, and both the name and the rest are empty.
      const std::string user = path.substr(1, slash - 1);
      std::optional<std::string> base = user.empty() ? std::optional<std::string>(home) : userHome(user);
      if (!base) {
        complain(entry, "no such user in /etc/passwd");
        continue;
      }
      path = *base + path.substr(slash);
    }
    if (path.empty() || path[0] != '/') {
      complain(entry, "the directory must be absolute or start with ~");
      continue;
    }
    // The first entry for a letter stands; later ones only give a complaint.
    if (drives[letter].mapped) {
      complain(entry, "the drive letter is given twice");
      continue;
    }
    Drive& d = drives[letter];
    d.mapped = true;
    d.root = NormalHostPath(path);
    d.real = realPaths.Resolve(d.root);
    d.forcedType = type;
    d.ownDatabase = own;
  }
  return drives;
}

PlatformState& State() {
  static PlatformState state;
  static bool loaded = false;
  // loaded is set before LoadState runs, because LoadState calls State() itself and must get the
  // object back instead of starting another load.
  if (!loaded) {
    loaded = true;
    state = PlatformState{};
    LoadState();
  }
  return state;
}

void LoadState() {
  static bool loading = false;
  // When LoadState is called before any State(), the State() below would start a second load. This
  // guard ends that inner call at once, and the outer one fills the table.
  if (loading) return;
  loading = true;
  PlatformState& s = State();
  // A reload starts from nothing but assigns to the same static object, so references from State()
  // stay valid while their contents change.
  s = PlatformState{};
  std::vector<std::string> complaints;
  const std::string_view map = EnvironmentVariable("KYP_DRIVES").value_or("");
  std::string home = HomeDirectory();
  // First, so that the usual roots, those above the start, are resolved
  // without asking the file system.
  std::string start = WorkingDirectory();
  s.drives = ParseDriveMap(map, home, &complaints, UserHome, start);
  for (const auto& c : complaints) std::fprintf(stderr, "kyp: %s\n", PrintableText(c, false).c_str());
  bool any = false;
  for (const auto& d : s.drives) any = any || d.mapped;
  // Without one usable entry c: becomes the home directory. This entry is not the user's, so no
  // complaints are collected for it.
  if (!any) s.drives = ParseDriveMap("c=~", home, nullptr, UserHome, start);
  AddHostDrive(s.drives);
  ForgetListings();

  const auto pwd = EnvironmentVariable("PWD");
  const bool logical = pwd && pwd->starts_with('/');
  // A start that cannot be named is never taken for another directory; the
  // shell's name for it still tells its drive.
  const bool unnamed = start.empty();
  if (unnamed)
    start = logical ? std::string(*pwd) : std::string("/");
  else if (logical && *pwd != start && SameFile(std::string(*pwd), start))
    start = *pwd;  // the logical directory keeps the drive of a path through a symbolic link
  int drive = 0;
  std::vector<std::string> names;
  // FindDriveOf reads the drives through State(), so the table and the host drive must be in place
  // by now.
  if (FindDriveOf(start, drive, names)) {
    s.currentDrive = drive;
    s.drives[drive].current = names;
    s.drives[drive].currentUnnamed = unnamed;
    if (unnamed) s.drives[drive].current.clear();
  } else {
    // Outside every drive while z: is mapped too: start in the first root.
    for (int d = 0; d < 26; ++d) {
      if (s.drives[d].mapped && !s.drives[d].real.empty()) {
        s.currentDrive = d;
        break;
      }
    }
    s.drives[s.currentDrive].currentUnnamed = unnamed;
    FollowCurrentDrive();
  }
  RecallDriveDirectories(s);
  // Taken once the current drive and directory are settled. HandOffDirectory compares the final
  // directory with it to see whether the user has moved.
  s.startHost = CurrentHostPath(s.currentDrive);
  loading = false;
}

std::string CurrentHostPath(int drive) {
  const Drive& d = State().drives[drive];
  // Empty means the directory has no known name; callers must not take it for the root.
  if (d.currentUnnamed) return {};
  return JoinHost(d.root, d.current);
}

// Tries the path as written first, then with its links resolved, and last the host drive. On
// false, drive and names are left as they were.
bool FindDriveOf(std::string_view hostPath, int& drive, std::vector<std::string>& names) {
  PlatformState& s = State();
  auto lookup = [&](const std::string& p) {
    int best = -1;
    size_t bestLen = 0;
    std::string_view rest;
    for (int d = 0; d < 26; ++d) {
      const Drive& dr = s.drives[d];
      if (!dr.mapped || dr.hostDrive) continue;
      for (const std::string* root : {&dr.root, &dr.real}) {
        if (root->empty() || !IsUnder(p, *root)) continue;
        // The longest root wins: with c=/home and d=/home/work, "/home/work/x" is on d: with the
        // single name "x". Equal roots go to the lower letter, as only a longer one replaces the
        // best.
        if (best < 0 || root->size() > bestLen) {
          best = d;
          bestLen = root->size();
          rest = std::string_view(p).substr(root->size() == 1 ? 1 : root->size());
        }
      }
    }
    if (best < 0) return false;
    drive = best;
    names = SplitHostPath(rest);
    return true;
  };
  std::string p = NormalHostPath(hostPath);
  if (lookup(p)) return true;
  std::string real = RealPath(p);
  if (!real.empty() && lookup(real)) return true;
  if (!s.drives[kHostDrive].hostDrive) return false;
  drive = kHostDrive;
  names = SplitHostPath(real.empty() ? p : real);
  return true;
}

// Moves the process to the current drive's directory, or to the drive's root if that directory
// cannot be entered. Only a successful move to the root clears the names, so on false the state is
// unchanged.
bool FollowCurrentDrive() {
  PlatformState& s = State();
  Drive& d = s.drives[s.currentDrive];
  // Nowhere to go: the drive is current, its directory stays unnamed.
  if (d.currentUnnamed) return true;
  if (ChangeWorkingDirectory(CurrentHostPath(s.currentDrive)) == HostError::kNone) return true;
  if (ChangeWorkingDirectory(d.root) == HostError::kNone) {
    d.current.clear();
    return true;
  }
  return false;
}

namespace {

// A field of the mount table, whose blanks and backslashes come as octal escapes.
std::string UnescapeMountField(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      // The three digits are octal: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      r += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      r += s[i];
    }
  }
  return r;
}

struct Mount {
  std::string point, type, source;
};

// The innermost mount that holds realPath (the last one listed of those on
// the same point: it hides the others).
bool MountOf(std::string_view mountinfo, std::string_view realPath, Mount& best) {
  bool found = false;
  size_t pos = 0;
  std::vector<std::string_view> f;
  while (pos < mountinfo.size()) {
    size_t eol = mountinfo.find('\n', pos);
    if (eol == std::string_view::npos) eol = mountinfo.size();
    const std::string_view line = mountinfo.substr(pos, eol - pos);
    pos = eol + 1;
    f.clear();
    for (size_t i = 0; i < line.size();) {
      size_t j = line.find(' ', i);
      if (j == std::string_view::npos) j = line.size();
      f.push_back(line.substr(i, j - i));
      i = j + 1;
    }
    // The optional fields end at "-", then come the type and the source.
    size_t dash = 0;
    // Fields 0 to 5 are fixed, with the mount point in field 4, so the search for "-" starts at 6.
    // That leaves 0 free to mean that none was found.
    for (size_t k = 6; k < f.size() && dash == 0; ++k) {
      if (f[k] == "-") dash = k;
    }
    if (f.size() < 5 || dash == 0 || dash + 2 >= f.size()) continue;
    std::string point = UnescapeMountField(f[4]);
    // Only a shorter point is passed over. For a path below "/mnt", a line for "/mnt" beats one
    // for "/", and a later line for "/mnt" replaces the earlier.
    if (!IsUnder(realPath, point) || (found && point.size() < best.point.size())) continue;
    found = true;
    best = {std::move(point), std::string(f[dash + 1]), UnescapeMountField(f[dash + 2])};
  }
  return found;
}

bool IsNetworkType(std::string_view type) {
  static constexpr std::string_view kNetwork[] = {
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs",
      "ceph", "glusterfs", "fuse.glusterfs", "ncpfs", "davfs", "fuse.davfs2"};
  return std::find(std::begin(kNetwork), std::end(kNetwork), type) != std::end(kNetwork);
}

// \\SERVER\SHARE\BELOW from a source "//server/share", "server:/share" or
// "user@server:share".
std::string ShareRoot(std::string_view source, std::string_view below) {
  std::string_view server = source, share;
  if (source.starts_with("//")) {
    server = source.substr(2);
    if (const size_t slash = server.find('/'); slash != std::string_view::npos) {
      share = server.substr(slash + 1);
      server = server.substr(0, slash);
    }
  } else if (const size_t colon = source.find(':'); colon != std::string_view::npos) {
    server = source.substr(0, colon);
    share = source.substr(colon + 1);
  }
  // Runs after the share is split off, so an "@" within the share's own path is kept.
  if (const size_t at = server.rfind('@'); at != std::string_view::npos) server = server.substr(at + 1);
  std::string text = "\\\\" + std::string(server);
  // Splitting the joined text drops empty names: "server:/share" with "/docs/a" below gives
  // \\SERVER\SHARE\DOCS\A, without doubled backslashes inside.
  for (const auto& part : SplitHostPath(std::string(share) + "/" + std::string(below))) text += "\\" + part;
  std::string cp;
  Utf8ToCp437(text, cp);
  return UpperCase(cp);
}

}  // namespace

// False, with out untouched, when no mount holds the path or its type is not a network one.
// realPath must have its links resolved, since it is compared with mount points as text.
bool NetworkRoot(std::string_view mountinfo, std::string_view realPath, std::string& out) {
  Mount mount;
  if (!MountOf(mountinfo, realPath, mount) || !IsNetworkType(mount.type)) return false;
  // What lies below the mount point: "/mnt/s/a" on "/mnt/s" leaves "/a", and the point itself
  // leaves nothing.
  out = ShareRoot(mount.source, realPath.substr(mount.point == "/" ? 0 : mount.point.size()));
  return true;
}

}  // namespace dos::host
