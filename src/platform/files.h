#pragma once
// Files and folders of the program.
#include <string>

namespace platform {

// The running program's full path (its module file name).
std::string program_path();
// The folder that holds the running program, without a trailing separator.
std::string program_folder();

}  // namespace platform
