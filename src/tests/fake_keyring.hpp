/*
 * Implements the credential store interface over a map, so tests can inspect what is kept without
 * touching the system keyring. While failing is set, get, set and remove return that failure
 * before they reach the map, so the entries are unchanged once it is cleared.
 */
#pragma once
// A keyring in memory for tests, or one that does not answer at all.

#include <map>
#include <optional>
#include <string>

#include "tq/shell/credential_store.hpp"

namespace tq::test_support {

struct FakeKeyring final : tq::shell::CredentialStore {
    using CredentialError = tq::shell::CredentialError;
    using CredentialFailure = tq::shell::CredentialFailure;
    // The key is both strings joined by a slash: "app" and "user" are kept under "app/user".
    std::map<std::string, std::string> entries;
    std::optional<CredentialFailure> failing;
    tq::core::Result<std::string, CredentialError> get(const std::string& s, const std::string& a) override {
        if (failing) return tq::core::err(CredentialError{*failing, "keyring broke"});
        auto it = entries.find(s + "/" + a);
        // An absent entry has its own failure kind, so callers can tell it from a keyring that
        // does not answer.
        if (it == entries.end()) return tq::core::err(CredentialError{CredentialFailure::no_entry, "none"});
        return it->second;
    }
    tq::core::Result<void, CredentialError> set(const std::string& s, const std::string& a,
                                                const std::string& v) override {
        if (failing) return tq::core::err(CredentialError{*failing, "keyring broke"});
        entries[s + "/" + a] = v;
        return {};
    }
    tq::core::Result<void, CredentialError> remove(const std::string& s, const std::string& a) override {
        if (failing) return tq::core::err(CredentialError{*failing, "keyring broke"});
        // erase returns the number removed, 0 or 1, so removing the same entry twice gives
        // no_entry the second time.
        if (!entries.erase(s + "/" + a))
            return tq::core::err(CredentialError{CredentialFailure::no_entry, "none"});
        return {};
    }
};

}  // namespace tq::test_support
