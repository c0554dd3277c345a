// The running program's own file and what was installed beside it.
#pragma once

#include <string>
#include <string_view>

namespace dos::host {

// The host path of the program's file; empty when the host does not say.
std::string OwnProgramHostPath();

// The host path of a readable file installed with the program, at relative
// below the folder that holds the program's folder (bin/kyp and
// share/kyp/kyp.sh); empty when there is none.
std::string InstalledFile(std::string_view relative);

// The command name of the program that started this one (a shell, mostly);
// empty when the host does not say.
std::string ParentProgramName();

}  // namespace dos::host
