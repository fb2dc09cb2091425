#pragma once
// A table of named entries, looked up by exact, case-sensitive name: the program's own commands and the
// shell's component operations are each one such table, and a name neither holds gets the one
// `command_not_found` reply.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tq::shell {

/// Stops the program naming the entry: a name registered twice is a programming error.
[[noreturn]] void fatal_registered_twice(std::string_view name);

/// The error reply to a call whose name is none of the tables'.
std::string command_not_found(std::string_view name);

template <typename Entry>
class NameTable {
  public:
    /// Adds one entry; a name given twice is a programming error.
    void add(std::string name, Entry entry) {
        auto [it, added] = entries_.emplace(std::move(name), std::move(entry));
        if (!added) fatal_registered_twice(it->first);
    }
    /// The entry of exactly this name, or nullptr.
    const Entry* find(std::string_view name) const {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }
    std::size_t size() const noexcept { return entries_.size(); }

  private:
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tq::shell
