// The memory of the program that makes a host call: a file that it hands
// down open, and an address whose high 16 bits are the file's number and
// whose low 16 bits are a byte offset in it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dos::host {

// The bytes at skip bytes past the address; false unless every one was
// read or written.
bool ReadCallerMemory(uint32_t address, uint32_t skip, std::span<char> bytes);
bool WriteCallerMemory(uint32_t address, std::string_view bytes);

}  // namespace dos::host
