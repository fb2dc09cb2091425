#pragma once
// Every thread of the program carries a name, so debuggers, `top -H` and crash reports tell them apart.

#include <string_view>

namespace tq::core {

/// Names the calling thread. The system keeps at most 15 bytes of a name; a longer one is cut there (at a
/// whole UTF-8 character) rather than left unset.
void name_this_thread(std::string_view name);

}  // namespace tq::core
