#pragma once
// Where the inspector meets the system: its arguments as UTF-8 text, file names from such text, and
// standard streams that pass bytes unchanged, so its output is byte for byte the same on every system
// (Windows' C runtime would otherwise turn each line feed into a carriage return and a line feed).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tq::inspect {

/// The program's arguments, the program's name first. On Windows they are read from the wide command
/// line, so a file name outside the system's code page arrives whole.
std::vector<std::string> utf8_arguments(int argc, char** argv);

/// The file named by a UTF-8 text (drive letters and backslashes included on Windows).
std::filesystem::path utf8_path(std::string_view text);

/// Puts standard input and output in binary mode where the system distinguishes one.
void use_binary_standard_streams();

}  // namespace tq::inspect
