/*
 * Keeps sign-in tokens as sealed members of one JSON object on disk and as plain text in memory
 * only while a call runs. Each public call takes the lock, loads the whole file into a Contents
 * through read_for_change, and looks up or changes its token map. Writing seals every token afresh
 * and replaces the whole file. Two flags in Contents link reading to writing: one says the file
 * must be moved away first, the other that it should be written even when no token changed.
 */
#include "app/session_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/core/private_folder.hpp"
#include "tq/shell/protocol.hpp"
#include "tq/shell/set_aside.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::app {

using tq::core::err;

namespace {

// Serializes every read-modify-write of the file; it guards no data in memory.
std::mutex session_lock;

// Decoded, a protected text is 1 form byte, 16 of salt, 12 of nonce, the cipher text and 16 of
// tag, so a token of 100 bytes takes 145 bytes before base64. Files already written depend on
// these sizes.
constexpr std::size_t key_size = 32, nonce_size = 12, tag_size = 16, salt_size = 16;
/// The first byte of a token sealed under the derived key; the earlier form starts with its nonce.
constexpr char derived_form = '\x01';
// This text is an input of the key derivation: with any change to it, tokens sealed before no
// longer open.
constexpr std::string_view derivation_info = "tq-manager cloud-session token key";

SessionError platform(std::string text) {
    return {SessionFailure::platform, "Platform failure: " + std::move(text)};
}

// The default value stands for an empty store, which is also what a missing file reads as.
struct Contents {
    std::map<std::string, std::string> tokens;
    /// Something in the file could not be read: the file is set aside before it is written.
    bool damaged = false;
    /// Read in an older form (plain, or under the old key), or just set aside: written anew at once.
    bool needs_rewrite = false;
};

// Gives nothing for a file that cannot be opened or is longer than the limit; a longer file is
// refused, not cut short.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is asked for, to tell a full file from one too long: with a
    // limit of 32, a file of 32 bytes passes and one of 33 or more fills the buffer and is
    // refused.
    std::string text(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer puts the stream in a failed state, which is expected here;
    // gcount() gives the true length.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) return std::nullopt;
    return text;
}

// The machine's id ("/etc/machine-id"): 32 hexadecimal digits, made once when the system was installed.
std::optional<std::string> machine_id(const SessionPaths& paths) {
    for (const auto& file : paths.machine_id_files) {
        auto text = read_small_file(file, 256);
        if (!text) continue;
        // The id goes into the key derivation byte for byte, so a trailing newline must not count:
        // it would give another key.
        while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back())))
            text->pop_back();
        // A file that is empty or holds only white space is passed over for the next one.
        if (!text->empty()) return text;
    }
    return std::nullopt;
}

// The key must have exactly 32 bytes; a file of any other length counts as no old key, and what
// was sealed under it then reads as damaged.
std::optional<std::string> read_old_key(const SessionPaths& paths) {
    auto key = read_small_file(paths.old_key(), key_size);
    if (!key || key->size() != key_size) return std::nullopt;
    return key;
}

// HKDF-SHA-256 of the machine's id and the user's id, under the salt kept with the sealed token.
std::optional<std::string> derived_key(const std::string& machine, std::string_view salt) {
    // Adding the character '\0' appends a real zero byte, which parts the two ids: a machine id of
    // 32 digits and user id 1000 give 32 + 1 + 4 = 37 bytes.
    const std::string secret = machine + '\0' + std::to_string(::getuid());
    std::string key(key_size, '\0');
    // Goes in as the room in the key and comes back as the number of bytes derived, hence the
    // check against key_size at the end of the chain.
    std::size_t length = key.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    // The chain stops at the first step that fails, a null context included; the free below
    // accepts null, so there is one way out for all cases.
    const bool ok =
        ctx && EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(salt.data()),
                                    static_cast<int>(salt.size())) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char*>(secret.data()),
                                   static_cast<int>(secret.size())) > 0 &&
        EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(derivation_info.data()),
                                    static_cast<int>(derivation_info.size())) > 0 &&
        EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char*>(key.data()), &length) > 0 && length == key_size;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return key;
}

// AES-256-GCM with the entry name as associated data: nonce, cipher text, tag.
std::optional<std::string> gcm_seal(const std::string& key, const std::string& entry,
                                    const std::string& token) {
    // GCM loses its protection when a nonce is used twice under one key, so each sealing draws a
    // new one and stores it in front of the cipher text.
    unsigned char nonce[nonce_size];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return std::nullopt;
    std::string out(reinterpret_cast<char*>(nonce), nonce_size);
    // GCM cipher text is as long as its plain text, so the full size is known beforehand and the
    // tag's place is fixed at nonce_size + token.size().
    out.resize(nonce_size + token.size() + tag_size);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, total = 0;
    // The update with a null output only feeds in the entry name as associated data: it is covered
    // by the tag but not stored, so a sealed text moved under another entry name does not open.
    bool ok = ctx &&
              EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(entry.data()),
                                static_cast<int>(entry.size())) == 1 &&
              EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data() + nonce_size), &n,
                                reinterpret_cast<const unsigned char*>(token.data()),
                                static_cast<int>(token.size())) == 1;
    // Kept apart because the final step takes n as its own output; by now n holds the cipher
    // text's length, no longer that of the associated data.
    total = n;
    ok =
        ok &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data() + nonce_size + total), &n) ==
            1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, tag_size, out.data() + nonce_size + token.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return out;
}

// Reverses gcm_seal. A wrong key, another entry name or a changed byte all give the same empty
// result, so the caller cannot tell them apart.
std::optional<std::string> gcm_open(const std::string& key, const std::string& entry,
                                    std::string_view sealed) {
    // Guards the subtraction below, which would wrap around for shorter input. Exactly 28 bytes
    // are allowed and stand for an empty token.
    if (sealed.size() < nonce_size + tag_size) return std::nullopt;
    std::string bytes(sealed);
    std::size_t size = bytes.size() - nonce_size - tag_size;
    std::string out(size, '\0');
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // The tag has to be set before the final step, which checks it. The text decrypted until then
    // is unverified, so it is returned only when the whole chain has succeeded.
    bool ok = ctx &&
              EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), data) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(entry.data()),
                                static_cast<int>(entry.size())) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, data + nonce_size,
                                static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, tag_size, data + nonce_size + size) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return out;
}

// The protected text of a token: base64 of the form byte, the salt and the sealed token.
std::optional<std::string> seal(const std::string& machine, const std::string& entry,
                                const std::string& token) {
    // Every call draws a new salt and so derives a new key; sealing the same token twice gives two
    // different texts.
    std::string salt(salt_size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        return std::nullopt;
    auto key = derived_key(machine, salt);
    if (!key) return std::nullopt;
    auto sealed = gcm_seal(*key, entry, token);
    if (!sealed) return std::nullopt;
    return tq::shell::base64_encode(std::string(1, derived_form) + salt + *sealed);
}

// Tries the derived key first, then the old one. Each attempt is checked by its tag, so a wrong
// guess of the form fails instead of giving a false token.
std::optional<std::string> unseal(const std::optional<std::string>& machine,
                                  const std::optional<std::string>& old_key, const std::string& entry,
                                  const std::string& text) {
    auto bytes = tq::shell::base64_decode(text);
    if (!bytes) return std::nullopt;
    const std::string_view view(*bytes);
    // The first byte is only a hint: a text in the earlier form starts with its nonce, which may
    // happen to begin with the same byte. That is why a failed attempt here goes on to the old
    // key.
    if (machine && view.size() > 1 + salt_size && view.front() == derived_form) {
        auto key = derived_key(*machine, view.substr(1, salt_size));
        if (key) {
            if (auto token = gcm_open(*key, entry, view.substr(1 + salt_size))) return token;
        }
    }
    if (old_key) {
        if (auto token = gcm_open(*old_key, entry, view)) return token;
    }
    return std::nullopt;
}

// Two kinds of trouble are kept apart. An error means the file must be left as it is, and the
// callers stop there; `damaged` means that what could be read is returned and the file is to be
// moved aside before any write.
tq::core::Result<Contents, SessionError> read_cloud_session(const SessionPaths& paths) {
    if (!paths.file)
        return err(
            SessionError{SessionFailure::no_storage_access, "no local data folder for the session file"});
    Contents contents;
    std::ifstream in(*paths.file, std::ios::binary);
    if (!in) {
        // Only a file that does not exist reads as an empty store. Any other failure, such as
        // missing permission, is an error, or the next put would write over tokens that were never
        // read.
        if (errno == ENOENT || !std::filesystem::exists(*paths.file)) return contents;
        return err(platform(std::strerror(errno)));
    }
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions gives a discarded value for bad text; a file of zero bytes ends
    // up there too.
    auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    // Not a JSON object at all: nothing in it can be read.
    if (doc.is_discarded() || !doc.is_object()) {
        contents.damaged = true;
        return contents;
    }
    const auto machine = machine_id(paths);
    const auto old_key = read_old_key(paths);
    // An earlier version's key is dropped once what it sealed is sealed anew.
    contents.needs_rewrite = old_key.has_value();
    for (auto& [entry, value] : doc.items()) {
        // A plain string is taken as the token itself and marked to be sealed at the next write.
        if (value.is_string()) {
            contents.tokens[entry] = value.get<std::string>();
            contents.needs_rewrite = true;
            continue;
        }
        // Must match what write_cloud_session produces: an object with this one string member. One
        // with a further member counts as damaged.
        const bool sealed = value.is_object() && value.size() == 1 && value.contains("protected") &&
                            value["protected"].is_string();
        // Without the machine's id no sealed token can be told to be unreadable: the file is left alone.
        if (sealed && !machine) return err(platform("the machine id cannot be read"));
        auto token =
            sealed ? unseal(machine, old_key, entry, value["protected"].get<std::string>()) : std::nullopt;
        if (!token) {
            // One unreadable entry does not end the loop, so the others are kept.
            contents.damaged = true;
            continue;
        }
        contents.tokens[entry] = *token;
    }
    return contents;
}

// Works from the contents alone, without looking at the file again, so a caller must pass
// everything it read. Any failure before the atomic write leaves the file on disk as it was.
tq::core::Result<void, SessionError> write_cloud_session(const SessionPaths& paths,
                                                         const Contents& contents) {
    if (!paths.file)
        return err(
            SessionError{SessionFailure::no_storage_access, "no local data folder for the session file"});
    // The folder holds the sealed tokens: private, and closed again where an earlier version left it open
    // to other accounts.
    const auto folder = paths.file->parent_path();
    if (auto made = tq::core::create_private_folder(folder, folder); !made)
        return err(platform(made.error()));
    const auto machine = machine_id(paths);
    if (!machine) return err(platform("the machine id cannot be read"));
    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_object();
    for (const auto& [entry, token] : contents.tokens) {
        // One token that cannot be sealed gives up the whole write; skipping it would drop it from
        // the file.
        auto sealed = seal(*machine, entry, token);
        if (!sealed) return err(platform("sealing the token failed"));
        w.key(entry).begin_object().field("protected", *sealed).end_object();
    }
    w.end_object();
    auto written = tq::core::write_file_atomically(*paths.file, out, {paths.temporary(), 0600, true});
    if (!written) return err(platform(written.error()));
    // Nothing is sealed under the old key any more.
    std::error_code ignored;
    // Must come after the successful write, since until then the file may still need this key. A
    // failed removal can be ignored: the key found at the next read sets needs_rewrite, and a
    // later write tries again.
    std::filesystem::remove(paths.old_key(), ignored);
    return {};
}

// Reads the file for a change: a damaged file is set aside first, so it is never written over unread.
tq::core::Result<Contents, SessionError> read_for_change(const SessionPaths& paths) {
    auto contents = read_cloud_session(paths);
    // An error and an undamaged file both pass straight through. Past this line the read has
    // succeeded, which also proves that paths.file is set.
    if (!contents || !contents->damaged) return contents;
    auto moved = tq::shell::set_aside(*paths.file, std::chrono::system_clock::now(),
                                      tq::shell::program_set_aside_log());
    // If the file cannot be moved aside, the call ends here and nothing is written over it.
    if (!moved) return err(platform(moved.error()));
    contents->damaged = false;
    // The file is gone from its place now, so the tokens that were readable exist only in memory
    // until they are written back.
    contents->needs_rewrite = true;
    return contents;
}

}  // namespace

// Without a state folder `file` stays empty, and every call on these paths then fails with
// no_storage_access.
SessionPaths session_paths(const std::string& identifier) {
    SessionPaths paths;
    if (auto state = tq::shell::xdg::state_home()) paths.file = *state / identifier / "cloud-session.json";
    return paths;
}

// Although it only looks up a token, this may move the file aside and rewrite it, so it needs the
// lock like the calls that change something.
tq::core::Result<std::string, SessionError> cloud_session_get(const SessionPaths& paths,
                                                              const std::string& entry) {
    std::lock_guard lock(session_lock);
    auto contents = read_for_change(paths);
    if (!contents) return err(contents.error());
    // Tokens found in an older form are sealed now rather than at the next change.
    if (contents->needs_rewrite) (void)write_cloud_session(paths, contents.value());
    auto it = contents->tokens.find(entry);
    if (it == contents->tokens.end()) return err(SessionError{SessionFailure::no_entry, "no entry"});
    return it->second;
}

// Adds the entry or replaces its token, and creates the file if there is none. The lock covers
// both read and write; otherwise two calls at once could each write their own copy and lose the
// other's change.
tq::core::Result<void, SessionError> cloud_session_put(const SessionPaths& paths, const std::string& entry,
                                                       const std::string& token) {
    std::lock_guard lock(session_lock);
    auto contents = read_for_change(paths);
    if (!contents) return err(contents.error());
    contents->tokens[entry] = token;
    return write_cloud_session(paths, contents.value());
}

tq::core::Result<void, SessionError> cloud_session_remove(const SessionPaths& paths,
                                                          const std::string& entry) {
    std::lock_guard lock(session_lock);
    auto contents = read_for_change(paths);
    if (!contents) return err(contents.error());
    if (contents->tokens.erase(entry) == 0) {
        // Nothing was removed, but a file in an older form, or one just set aside, still has to be
        // written.
        if (contents->needs_rewrite) (void)write_cloud_session(paths, contents.value());
        return err(SessionError{SessionFailure::no_entry, "no entry"});
    }
    return write_cloud_session(paths, contents.value());
}

}  // namespace tq::app
