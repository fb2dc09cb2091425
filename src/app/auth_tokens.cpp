/*
 * Reads, writes and clears a sign-in token in two places: the keyring is asked first, and a
 * session file stands in when the keyring cannot be used. The three inner functions share one
 * path: check_origin turns the caller's origin into the entry name, the keyring is tried, and the
 * kind of its failure decides whether the call ends there. register_token_commands wraps them as
 * page commands, with a TokenStore built for each call from the registered TokenSettings.
 */
#include "app/auth_tokens.hpp"

#include "tq/core/json_writer.hpp"

namespace tq::app {

using shell::CredentialFailure;
using tq::core::err;

namespace {

// A keyring that cannot be used at all gets a code of its own, without the description; other
// failures pass their description on.
CommandError keychain_error(const shell::CredentialError& e) {
    if (e.kind == CredentialFailure::no_storage_access || e.kind == CredentialFailure::no_default_store) {
        return CommandError::of(ErrorCode::NoKeychain);
    }
    return CommandError::of(ErrorCode::KeychainError, e.description);
}

CommandError session_error(const SessionError& e) {
    if (e.kind == SessionFailure::no_storage_access) return CommandError::of(ErrorCode::NoKeychain);
    return CommandError::of(ErrorCode::KeychainError, e.description);
}

// Tells a keyring that cannot be used, where the file takes over, from one that answered with a
// real failure, which is reported.
bool unusable(const shell::CredentialError& e) {
    return e.kind == CredentialFailure::no_storage_access || e.kind == CredentialFailure::no_default_store;
}

}  // namespace

bool valid_token(std::string_view token) {
    if (token.empty() || token.size() > 2048) return false;
    for (char c : token) {
        // Bytes from 0x80 up are refused whether char is signed or not: as negative values they
        // fall below 0x21, as positive ones they lie above 0x7E.
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

// Success with an empty optional means that no usable token is stored; an error means that a store
// failed. The file is asked when the keyring is unusable and also when it merely has no entry, so
// a token saved during a keyring outage is still found once the keyring is back.
tq::core::Result<std::optional<std::string>, CommandError> auth_token_get_inner(const TokenStore& store,
                                                                                std::string_view origin) {
    auto entry = check_origin(origin);
    if (!entry) return err(entry.error());
    std::optional<std::string> token;
    auto secret = store.credentials->get(store.service, entry.value());
    if (secret) {
        token = secret.value();
    } else if (unusable(secret.error()) || secret.error().kind == CredentialFailure::no_entry) {
        auto file = cloud_session_get(store.session, entry.value());
        if (file)
            token = file.value();
        else if (file.error().kind != SessionFailure::no_entry)
            return err(session_error(file.error()));
    } else {
        return err(keychain_error(secret.error()));
    }
    // A stored value that breaks the token rules, such as an empty one, counts as no token rather
    // than as an error.
    if (token && !valid_token(*token)) token.reset();
    return token;
}

tq::core::Result<void, CommandError> auth_token_set_inner(const TokenStore& store, std::string_view origin,
                                                          std::string_view token) {
    auto entry = check_origin(origin);
    if (!entry) return err(entry.error());
    if (!valid_token(token)) return err(CommandError::of(ErrorCode::InvalidToken));
    auto written = store.credentials->set(store.service, entry.value(), std::string(token));
    // A failed removal does not fail the call: auth_token_get_inner asks the keyring first and
    // finds the new token there.
    if (written) {
        // A token kept in the file while the keyring was unusable leaves the file now.
        (void)cloud_session_remove(store.session, entry.value());
        return {};
    }
    // Only an unusable keyring leads to the file. Any other failure ends the call with nothing
    // written to the file.
    if (!unusable(written.error())) return err(keychain_error(written.error()));
    auto put = cloud_session_put(store.session, entry.value(), std::string(token));
    if (!put) return err(session_error(put.error()));
    return {};
}

// Clears both places, since either may hold a token. An absent entry counts as cleared, so
// clearing twice succeeds.
tq::core::Result<void, CommandError> auth_token_clear_inner(const TokenStore& store,
                                                            std::string_view origin) {
    auto entry = check_origin(origin);
    if (!entry) return err(entry.error());
    auto removed = store.credentials->remove(store.service, entry.value());
    if (!removed && !unusable(removed.error()) && removed.error().kind != CredentialFailure::no_entry) {
        return err(keychain_error(removed.error()));
    }
    auto file = cloud_session_remove(store.session, entry.value());
    if (file || file.error().kind == SessionFailure::no_entry) return {};
    // The keyring deleted the token; a file that cannot even be located holds nothing more to clear.
    if (removed && file.error().kind == SessionFailure::no_storage_access) return {};
    return err(session_error(file.error()));
}

// The store borrows the keyring client through a bare pointer; the registered settings own it, so
// a store must not outlive them.
tq::core::Result<TokenStore, CommandError> token_store(States& states) {
    auto settings = states.get<TokenSettings>();
    if (!settings) return err(CommandError::sentence("state not managed: TokenSettings"));
    return TokenStore{settings->service, session_paths(settings->service), settings->credentials.get()};
}

// Each handler reads its arguments before it looks up the store, so a missing argument is reported
// ahead of missing settings. Answers are JSON text.
void register_token_commands(CommandTable& table) {
    table.add({"auth_token_get", Mode::async, [](const Args& args, States& states) -> CommandResult {
                   auto origin = args.text("origin");
                   if (!origin) return err(origin.error());
                   auto store = token_store(states);
                   if (!store) return err(store.error());
                   auto token = auth_token_get_inner(store.value(), origin.value());
                   if (!token) return err(token.error());
                   // A missing token is answered as JSON null, which the page can tell from a
                   // failure.
                   std::string out;
                   tq::core::JsonWriter w(out);
                   if (token.value())
                       w.string(*token.value());
                   else
                       w.null();
                   return out;
               }});
    table.add({"auth_token_set", Mode::async, [](const Args& args, States& states) -> CommandResult {
                   auto origin = args.text("origin");
                   if (!origin) return err(origin.error());
                   auto token = args.text("token");
                   if (!token) return err(token.error());
                   auto store = token_store(states);
                   if (!store) return err(store.error());
                   auto set = auth_token_set_inner(store.value(), origin.value(), token.value());
                   if (!set) return err(set.error());
                   return std::string("null");
               }});
    table.add({"auth_token_clear", Mode::async, [](const Args& args, States& states) -> CommandResult {
                   auto origin = args.text("origin");
                   if (!origin) return err(origin.error());
                   auto store = token_store(states);
                   if (!store) return err(store.error());
                   auto cleared = auth_token_clear_inner(store.value(), origin.value());
                   if (!cleared) return err(cleared.error());
                   return std::string("null");
               }});
}

}  // namespace tq::app
