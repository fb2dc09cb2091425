#pragma once
// Environment variables set for one test.

#include <cstdlib>
#include <optional>
#include <string>

namespace tq::shell::testing {

/// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
  public:
    /// Sets `name` to `value`, or unsets it when `value` is null.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace tq::shell::testing
