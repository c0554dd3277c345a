// Small whole files (/proc, /sys, the state that outlives a run), read and
// written with plain system calls, so that a run that needs no stream never
// sets up the stream and locale machinery.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dos::host {

// The content, or empty when the file cannot be read.
std::string ReadSmallFile(const std::string& path);

// A /sys attribute, or empty when it cannot be read: the kernel hands its
// whole value (a page at most) to the first read.
std::string ReadAttribute(const std::string& path);

// The content of a regular file of at most maxBytes; false, without a wait,
// for anything else (a FIFO, a device, a directory, a larger file).
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& content);

// The file at path replaced by one that holds bytes, by a rename, so that
// a reader finds the old or the new content; false when that failed, and
// nothing is left behind then.  Leftovers of runs killed on the way are
// removed first.
bool ReplaceSmallFile(const std::string& path, std::string_view bytes);

// The directory at path and those above it that are missing, made private
// to the user; false when one cannot be made.
bool MakePrivateDirectories(const std::string& path);

}  // namespace dos::host
