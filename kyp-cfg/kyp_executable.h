// Where KYP's executable file is.
#pragma once

#include <string>

namespace kypcfg {

// The absolute DOS path of the KYP executable to configure: the file named
// by the environment variable KYP_EXE when that is set and not empty, else
// "KYP.EXE" looked up as DOS programs are (current directory, then PATH).
// Empty when there is no hit.
std::string FindKypExecutable();

}  // namespace kypcfg
