/*
 * Keeps secrets in the desktop's Secret Service through libsecret, each found by its service and
 * account together. The store's three operations share one schema and use libsecret's synchronous
 * calls, so each blocks its thread until the service answers. Any GError goes through from_gerror,
 * which sorts it into the kinds of failure callers can tell apart. An entry that does not exist is
 * no GError in libsecret, so get and remove check for it on their own.
 */
#include "tq/shell/credential_store.hpp"

#include <libsecret/secret.h>

namespace tq::shell {

using tq::core::err;

namespace {

// The schema is static because libsecret is handed a pointer to it on every call. With the
// DONT_MATCH_NAME flag, lookups compare only the attributes, so items stored under another schema
// name are found as well. The entry with a null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {"com.qorvelan.tqmanager.Credential",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, {}}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Takes ownership of the error and frees it, so callers must not touch it afterwards. The message
// is copied into the result before that.
CredentialError from_gerror(GError* error) {
    CredentialError out{CredentialFailure::other, error->message ? error->message : "unknown failure"};
    // No session bus, no Secret Service on it, or a service that never answers: there is no store to use.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        out.kind = CredentialFailure::no_default_store;
    // A locked collection is kept apart from a missing store: the store is there, but its content
    // cannot be reached now.
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        out.kind = CredentialFailure::no_storage_access;
    }
    g_error_free(error);
    return out;
}

class SecretServiceStore final : public CredentialStore {
  public:
    tq::core::Result<std::string, CredentialError> get(const std::string& service,
                                                       const std::string& account) override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                    "account", account.c_str(), nullptr);
        if (error) return err(from_gerror(error));
        // Null without an error means that nothing matched, which callers can tell from a failing
        // service by its kind.
        if (!secret) return err(CredentialError{CredentialFailure::no_entry, "no entry"});
        std::string out(secret);
        // The string was allocated by libsecret and has to go back through its own free function,
        // which also wipes the memory. The copy in out is an ordinary string.
        secret_password_free(secret);
        return out;
    }

    tq::core::Result<void, CredentialError> set(const std::string& service, const std::string& account,
                                                const std::string& secret) override {
        GError* error = nullptr;
        std::string label = service + " " + account;
        // An item in the collection with the same service and account is replaced, so setting
        // twice leaves one entry. The label is only what keyring programs display; lookups do not
        // use it.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                                   nullptr);
        if (error) return err(from_gerror(error));
        return {};
    }

    tq::core::Result<void, CredentialError> remove(const std::string& service,
                                                   const std::string& account) override {
        GError* error = nullptr;
        gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                      "account", account.c_str(), nullptr);
        if (error) return err(from_gerror(error));
        // False without an error means there was nothing to remove, reported as no_entry just as
        // get does.
        if (!removed) return err(CredentialError{CredentialFailure::no_entry, "no entry"});
        return {};
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store() {
    return std::make_unique<SecretServiceStore>();
}

}  // namespace tq::shell
