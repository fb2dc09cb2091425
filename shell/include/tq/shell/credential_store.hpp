#pragma once
// The credential-store client: secrets kept per (service, account) in the desktop's Secret Service
// (libsecret). Failures are told apart the way the token store needs them.

#include <memory>
#include <string>

#include "tq/core/result.hpp"

namespace tq::shell {

enum class CredentialFailure { no_storage_access, no_entry, no_default_store, other };

struct CredentialError {
    CredentialFailure kind;
    std::string description;
};

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    virtual tq::core::Result<std::string, CredentialError> get(const std::string& service,
                                                               const std::string& account) = 0;
    virtual tq::core::Result<void, CredentialError> set(const std::string& service,
                                                        const std::string& account,
                                                        const std::string& secret) = 0;
    virtual tq::core::Result<void, CredentialError> remove(const std::string& service,
                                                           const std::string& account) = 0;
};

/// The Secret Service through libsecret. When no keyring answers on the session bus, every call fails with
/// no_default_store. Thread-safe.
std::unique_ptr<CredentialStore> make_secret_service_store();

}  // namespace tq::shell
