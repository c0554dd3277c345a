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
  return s.size() >= tail.size() && FoldCase(s.substr(s.size() - tail.size())) == tail;
}

bool SameFile(const std::string& a, const std::string& b) {
  PathStatus sa, sb;
  return GetPathStatus(a, sa) == HostError::kNone && GetPathStatus(b, sb) == HostError::kNone &&
         sa.device == sb.device && sa.inode == sb.inode;
}

void AddHostDrive(std::array<Drive, 26>& drives) {
  Drive& z = drives[kHostDrive];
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
  return path.size() == root.size() || path[root.size()] == '/';
}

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
    if (out.empty() || out.back() != '/') out += '/';
    out += n;
  }
  return out.empty() ? "/" : out;
}

std::array<Drive, 26> ParseDriveMap(std::string_view map, const std::string& home,
                                    std::vector<std::string>* complaints, UserHomeLookup userHome) {
  std::array<Drive, 26> drives;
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
    if (entry.size() < 3 || !std::isalpha(static_cast<unsigned char>(entry[0])) || entry[1] != '=') {
      complain(entry, "expected a drive letter, \"=\" and a directory");
      continue;
    }
    int letter = std::tolower(static_cast<unsigned char>(entry[0])) - 'a';
    std::string path = entry.substr(2);
    // ",own", ",fixed" and ",removable" in any order after the path.
    int type = -1;
    bool own = false;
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
    if (drives[letter].mapped) {
      complain(entry, "the drive letter is given twice");
      continue;
    }
    Drive& d = drives[letter];
    d.mapped = true;
    d.root = NormalHostPath(path);
    d.real = RealPath(d.root);
    d.forcedType = type;
    d.ownDatabase = own;
  }
  return drives;
}

PlatformState& State() {
  static PlatformState state;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    state = PlatformState{};
    LoadState();
  }
  return state;
}

void LoadState() {
  static bool loading = false;
  if (loading) return;
  loading = true;
  PlatformState& s = State();
  s = PlatformState{};
  std::vector<std::string> complaints;
  const std::string_view map = EnvironmentVariable("KYP_DRIVES").value_or("");
  std::string home = HomeDirectory();
  s.drives = ParseDriveMap(map, home, &complaints);
  for (const auto& c : complaints) std::fprintf(stderr, "kyp: %s\n", PrintableText(c, false).c_str());
  bool any = false;
  for (const auto& d : s.drives) any = any || d.mapped;
  if (!any) s.drives = ParseDriveMap("c=~", home, nullptr);
  AddHostDrive(s.drives);
  ForgetListings();

  std::string start = WorkingDirectory();
  if (start.empty()) start = "/";
  // The logical directory keeps the drive of a path through a symbolic link.
  if (auto pwd = EnvironmentVariable("PWD"); pwd && pwd->starts_with('/') && SameFile(std::string(*pwd), start))
    start = *pwd;
  int drive = 0;
  std::vector<std::string> names;
  if (FindDriveOf(start, drive, names)) {
    s.currentDrive = drive;
    s.drives[drive].current = names;
  } else {
    // Outside every drive while z: is mapped too: start in the first root.
    for (int d = 0; d < 26; ++d) {
      if (s.drives[d].mapped && !s.drives[d].real.empty()) {
        s.currentDrive = d;
        break;
      }
    }
    FollowCurrentDrive();
  }
  RecallDriveDirectories(s);
  s.startHost = CurrentHostPath(s.currentDrive);
  loading = false;
}

std::string CurrentHostPath(int drive) {
  const Drive& d = State().drives[drive];
  return JoinHost(d.root, d.current);
}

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

bool FollowCurrentDrive() {
  PlatformState& s = State();
  Drive& d = s.drives[s.currentDrive];
  if (ChangeWorkingDirectory(CurrentHostPath(s.currentDrive)) == HostError::kNone) return true;
  if (ChangeWorkingDirectory(d.root) == HostError::kNone) {
    d.current.clear();
    return true;
  }
  return false;
}

bool NetworkRoot(std::string_view mountinfo, std::string_view realPath, std::string& out) {
  static constexpr std::string_view kNetwork[] = {
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs",
      "ceph", "glusterfs", "fuse.glusterfs", "ncpfs", "davfs", "fuse.davfs2"};
  auto unescape = [](std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
          std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
        r += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
        i += 3;
      } else {
        r += s[i];
      }
    }
    return r;
  };
  std::string bestPoint, bestType, bestSource;
  bool found = false;
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    size_t eol = mountinfo.find('\n', pos);
    if (eol == std::string_view::npos) eol = mountinfo.size();
    std::string_view line = mountinfo.substr(pos, eol - pos);
    pos = eol + 1;
    std::vector<std::string_view> f;
    size_t i = 0;
    while (i < line.size()) {
      size_t j = line.find(' ', i);
      if (j == std::string_view::npos) j = line.size();
      f.push_back(line.substr(i, j - i));
      i = j + 1;
    }
    size_t dash = 0;
    for (size_t k = 6; k < f.size(); ++k) {
      if (f[k] == "-") {
        dash = k;
        break;
      }
    }
    if (f.size() < 5 || dash == 0 || dash + 2 >= f.size()) continue;
    std::string point = unescape(f[4]);
    if (!IsUnder(realPath, point)) continue;
    if (found && point.size() < bestPoint.size()) continue;
    found = true;
    bestPoint = point;
    bestType = std::string(f[dash + 1]);
    bestSource = unescape(f[dash + 2]);
  }
  if (!found) return false;
  bool network = false;
  for (auto t : kNetwork) network = network || bestType == t;
  if (!network) return false;

  std::string server, share;
  if (bestSource.rfind("//", 0) == 0) {
    std::string_view rest = std::string_view(bestSource).substr(2);
    size_t slash = rest.find('/');
    server = std::string(rest.substr(0, slash));
    if (slash != std::string_view::npos) share = std::string(rest.substr(slash + 1));
  } else if (size_t colon = bestSource.find(':'); colon != std::string::npos) {
    server = bestSource.substr(0, colon);
    share = bestSource.substr(colon + 1);
  } else {
    server = bestSource;
  }
  if (size_t at = server.rfind('@'); at != std::string::npos) server = server.substr(at + 1);
  std::string below(realPath.substr(bestPoint == "/" ? 0 : bestPoint.size()));
  std::string text = "\\\\" + server;
  for (const auto& part : SplitHostPath(share + "/" + below)) text += "\\" + part;
  std::string cp;
  Utf8ToCp437(text, cp);
  out = UpperCase(cp);
  return true;
}

}  // namespace dos::host
