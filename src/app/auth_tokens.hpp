#pragma once
// The sign-in token store: one token per web origin, kept in the desktop's keyring (Secret Service) and, when
// no keyring answers, in the sealed fallback file (session_file.hpp).

#include <memory>
#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "app/origin.hpp"
#include "app/session_file.hpp"
#include "tq/shell/credential_store.hpp"

namespace tq::app {

/// Registered by the program: the keyring client and the service name of every entry.
struct TokenSettings {
    std::string service;
    std::shared_ptr<shell::CredentialStore> credentials;
};

struct TokenStore {
    std::string service;
    SessionPaths session;
    shell::CredentialStore* credentials;
};

/// 1 to 2048 bytes, each 0x21..0x7E.
bool valid_token(std::string_view token);

tq::core::Result<std::optional<std::string>, CommandError> auth_token_get_inner(const TokenStore& store,
                                                                                std::string_view origin);
tq::core::Result<void, CommandError> auth_token_set_inner(const TokenStore& store, std::string_view origin,
                                                          std::string_view token);
tq::core::Result<void, CommandError> auth_token_clear_inner(const TokenStore& store, std::string_view origin);

/// The store of one command call, from the registered settings.
tq::core::Result<TokenStore, CommandError> token_store(States& states);

void register_token_commands(CommandTable& table);

}  // namespace tq::app
