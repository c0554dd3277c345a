// Program lookup shared by program execution and the printer device.
#pragma once

#include <string>
#include <string_view>

namespace dos::host {

// Host path of an executable regular file of that exact name, looked for in
// the current directory and then along PATH; empty when there is none.
std::string FindOnPath(std::string_view name);

}  // namespace dos::host
