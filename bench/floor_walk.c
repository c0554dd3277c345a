/* The floor of a scan: a single-threaded walk of a tree by getdents64 that
 * tells directories by d_type and calls no stat (entries that give no type
 * are not followed). Names that start with a dot are skipped, as the scan
 * skips them.
 *
 *   floor_walk [-1] DIR     -1: list DIR once, do not descend
 *
 * Prints the number of directories found. Static C. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static long directories;

/* One buffer per level on the stack, so a level reads on after its children. */
static void Walk(int fd, int descend) {
  char buffer[32768];
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const struct dirent64* d = (const struct dirent64*)(buffer + at);
      at += d->d_reclen;
      if (d->d_name[0] == '.' || d->d_type != DT_DIR) continue;
      ++directories;
      if (!descend) continue;
      const int child = openat(fd, d->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) continue;
      Walk(child, 1);
      close(child);
    }
  }
}

int main(int argc, char** argv) {
  int descend = 1;
  int arg = 1;
  if (argc > 1 && strcmp(argv[1], "-1") == 0) {
    descend = 0;
    ++arg;
  }
  if (arg >= argc) return 2;
  const int fd = open(argv[arg], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 2;
  Walk(fd, descend);
  close(fd);
  printf("%ld\n", directories);
  return 0;
}
