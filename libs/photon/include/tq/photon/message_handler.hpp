#pragma once
// A non-owning reference to the caller's per-message function, so the decoder can call it without
// allocating or knowing its type.

#include <memory>
#include <type_traits>
#include <utility>

#include "tq/photon/value.hpp"

namespace tq::photon {

/// Refers to a callable `void(PhotonMessage&&)`; the callable must outlive the call it is passed to.
class MessageHandler {
  public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, MessageHandler> &&
             std::is_invocable_v<F&, PhotonMessage&&>) MessageHandler(F&& f)
    noexcept  // NOLINT: implicit, so a lambda can be passed directly
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, PhotonMessage&& message) {
              (*static_cast<std::remove_reference_t<F>*>(object))(std::move(message));
          }) {}

    void operator()(PhotonMessage&& message) const { call_(object_, std::move(message)); }

  private:
    void* object_;
    void (*call_)(void*, PhotonMessage&&);
};

}  // namespace tq::photon
