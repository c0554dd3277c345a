/* The floor of a jump: what any program that changes directory by a fragment
 * must do at least. Reads the database file whole, finds the first directory
 * record whose name starts with the fragment, builds its host path from the
 * parents and writes it to the hand-off file.
 *
 *   floor_jump DATABASE FRAGMENT ROOT CD_FILE [rename|sync]
 *
 * With "rename" it then saves as a jump that changes the history must: the
 * whole database written to a new file beside it and renamed over it; with
 * "sync" that file is made durable before the rename, inline.
 *
 * Static C, no locale, no stdio; exit 0 when found, 1 otherwise. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static unsigned char db[65536];

static int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 2;
  long size = 0;
  for (long got; size < (long)sizeof db && (got = read(fd, db + size, sizeof db - size)) > 0;)
    size += got;
  close(fd);

  const char* fragment = argv[2];
  const size_t fragmentLength = strlen(fragment);
  long found = -1;
  for (long at = 0; at + 4 <= size && db[at] != 0; at += 4 + db[at + 3]) {
    const size_t length = db[at + 3];
    if (length < fragmentLength) continue;
    size_t i = 0;
    while (i < fragmentLength && Lower(db[at + 4 + i]) == Lower((unsigned char)fragment[i])) ++i;
    if (i == fragmentLength) {
      found = at;
      break;
    }
  }
  if (found < 0) return 1;

  /* Names from the leaf up, then written root first. */
  long chain[64];
  int depth = 0;
  for (long at = found; depth < 64 && at + 4 <= size;) {
    chain[depth++] = at;
    const long parent = db[at + 1] | db[at + 2] << 8;
    if (parent == 0xFFFF) break;
    at = parent;
  }
  char path[4096];
  size_t used = strlen(argv[3]);
  if (used >= sizeof path) return 2;
  memcpy(path, argv[3], used);
  for (int d = depth - 1; d >= 0; --d) {
    const long at = chain[d];
    if (db[at + 1] == 0xFF && db[at + 2] == 0xFF) continue; /* the drive root */
    const size_t length = db[at + 3];
    if (used + 1 + length + 1 >= sizeof path) return 2;
    path[used++] = '/';
    memcpy(path + used, db + at + 4, length);
    used += length;
  }
  path[used++] = '\n';
  /* Cut after writing: truncating on open waits for the journal. */
  fd = open(argv[4], O_WRONLY | O_CREAT, 0600);
  if (fd < 0 || write(fd, path, used) != (ssize_t)used || ftruncate(fd, (off_t)used) != 0) return 2;
  close(fd);
  if (argc == 6) {
    const size_t n = strlen(argv[1]);
    if (n + 7 > sizeof path) return 2;
    memcpy(path, argv[1], n);
    memcpy(path + n, ".floor", 7);
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, db, (size_t)size) != (ssize_t)size) return 2;
    if (strcmp(argv[5], "sync") == 0 && fsync(fd) != 0) return 2;
    if (close(fd) != 0 || rename(path, argv[1]) != 0) return 2;
  }
  return 0;
}
