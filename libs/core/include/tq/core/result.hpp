#pragma once
// A value or an error, passed up instead of thrown. Each library has its own error type E.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace tq::core {

/// Wraps an error so that Result<T, E> can be built from it unambiguously, even when T and E coincide.
template <typename E>
struct Err {
    E error;
};

template <typename E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

/// Holds either a T (success) or an E (failure). Accessing the wrong side is a programming error.
template <typename T, typename E>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    template <typename E2, typename = std::enable_if_t<std::is_constructible_v<E, E2>>>
    Result(Err<E2> e) : state_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    const E& error() const& {
        assert(!ok());
        return std::get<1>(state_);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    template <typename U>
    T value_or(U&& fallback) const& {
        return ok() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> state_;
};

/// Result of an operation that produces nothing on success.
template <typename E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    template <typename E2, typename = std::enable_if_t<std::is_constructible_v<E, E2>>>
    Result(Err<E2> e) : failed_(true), error_(std::move(e.error)) {}  // NOLINT

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const E& error() const& {
        assert(failed_);
        return error_;
    }

  private:
    bool failed_ = false;
    E error_{};
};

}  // namespace tq::core
