#include "app/session_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/core/private_folder.hpp"
#include "tq/shell/protocol.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::app {

using tq::core::err;

namespace {

// Serializes every read-modify-write of the file; it guards no data in memory.
std::mutex session_lock;

constexpr std::size_t key_size = 32, nonce_size = 12, tag_size = 16;

SessionError platform(std::string text) {
    return {SessionFailure::platform, "Platform failure: " + std::move(text)};
}

struct Contents {
    std::map<std::string, std::string> tokens;
    /// Members that could not be read (another form, or sealed under a key that is gone), kept verbatim.
    std::map<std::string, nlohmann::json> kept;
    bool had_plain = false;
};

std::optional<std::string> read_key(const SessionPaths& paths) {
    std::ifstream in(paths.key(), std::ios::binary);
    if (!in) return std::nullopt;
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (key.size() != key_size) return std::nullopt;
    return key;
}

tq::core::Result<std::string, SessionError> key_for_writing(const SessionPaths& paths) {
    if (auto key = read_key(paths)) return *key;
    std::string key(key_size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
        return err(platform("no random source"));
    }
    auto written =
        tq::core::write_file_atomically(paths.key(), key, {paths.key().string() + ".tmp", 0600, true});
    if (!written) return err(platform(written.error()));
    return key;
}

std::optional<std::string> seal(const std::string& key, const std::string& entry, const std::string& token) {
    unsigned char nonce[nonce_size];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return std::nullopt;
    std::string out(reinterpret_cast<char*>(nonce), nonce_size);
    out.resize(nonce_size + token.size() + tag_size);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, total = 0;
    bool ok = ctx &&
              EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(entry.data()),
                                static_cast<int>(entry.size())) == 1 &&
              EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data() + nonce_size), &n,
                                reinterpret_cast<const unsigned char*>(token.data()),
                                static_cast<int>(token.size())) == 1;
    total = n;
    ok =
        ok &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data() + nonce_size + total), &n) ==
            1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, tag_size, out.data() + nonce_size + token.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return tq::shell::base64_encode(out);
}

std::optional<std::string> unseal(const std::string& key, const std::string& entry, const std::string& text) {
    auto bytes = tq::shell::base64_decode(text);
    if (!bytes || bytes->size() < nonce_size + tag_size) return std::nullopt;
    std::size_t size = bytes->size() - nonce_size - tag_size;
    std::string out(size, '\0');
    auto* data = reinterpret_cast<unsigned char*>(bytes->data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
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

tq::core::Result<Contents, SessionError> read_cloud_session(const SessionPaths& paths) {
    if (!paths.file)
        return err(
            SessionError{SessionFailure::no_storage_access, "no local data folder for the session file"});
    Contents contents;
    std::ifstream in(*paths.file, std::ios::binary);
    if (!in) {
        if (errno == ENOENT || !std::filesystem::exists(*paths.file)) return contents;
        return err(platform(std::strerror(errno)));
    }
    std::stringstream text;
    text << in.rdbuf();
    auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    // Not a JSON object at all: nothing in it can be read, so it reads as empty.
    if (doc.is_discarded() || !doc.is_object()) return contents;
    auto key = read_key(paths);
    for (auto& [entry, value] : doc.items()) {
        if (value.is_string()) {
            contents.tokens[entry] = value.get<std::string>();
            contents.had_plain = true;
            continue;
        }
        std::optional<std::string> token;
        if (value.is_object() && value.size() == 1 && value.contains("protected") &&
            value["protected"].is_string() && key) {
            token = unseal(*key, entry, value["protected"].get<std::string>());
        }
        if (token)
            contents.tokens[entry] = *token;
        else
            contents.kept[entry] = value;
    }
    return contents;
}

tq::core::Result<void, SessionError> write_cloud_session(const SessionPaths& paths,
                                                         const Contents& contents) {
    if (!paths.file)
        return err(
            SessionError{SessionFailure::no_storage_access, "no local data folder for the session file"});
    // The folder holds the sealed tokens and their key: private, and closed again where an earlier version
    // left it open to other accounts.
    const auto folder = paths.file->parent_path();
    if (auto made = tq::core::create_private_folder(folder, folder); !made)
        return err(platform(made.error()));
    auto key = key_for_writing(paths);
    if (!key) return err(key.error());
    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_object();
    for (const auto& [entry, token] : contents.tokens) {
        auto sealed = seal(key.value(), entry, token);
        if (!sealed) return err(platform("sealing the token failed"));
        w.key(entry).begin_object().field("protected", *sealed).end_object();
    }
    for (const auto& [entry, value] : contents.kept) {
        if (!contents.tokens.count(entry)) w.key(entry).raw(value.dump());
    }
    w.end_object();
    auto written = tq::core::write_file_atomically(*paths.file, out, {paths.temporary(), 0600, true});
    if (!written) return err(platform(written.error()));
    return {};
}

}  // namespace

SessionPaths session_paths(const std::string& identifier) {
    SessionPaths paths;
    if (auto state = tq::shell::xdg::state_home()) paths.file = *state / identifier / "cloud-session.json";
    return paths;
}

tq::core::Result<std::string, SessionError> cloud_session_get(const SessionPaths& paths,
                                                              const std::string& entry) {
    std::lock_guard lock(session_lock);
    auto contents = read_cloud_session(paths);
    if (!contents) return err(contents.error());
    // Tokens found in the clear are sealed now rather than at the next change.
    if (contents->had_plain) (void)write_cloud_session(paths, contents.value());
    auto it = contents->tokens.find(entry);
    if (it == contents->tokens.end()) return err(SessionError{SessionFailure::no_entry, "no entry"});
    return it->second;
}

tq::core::Result<void, SessionError> cloud_session_put(const SessionPaths& paths, const std::string& entry,
                                                       const std::string& token) {
    std::lock_guard lock(session_lock);
    auto contents = read_cloud_session(paths);
    if (!contents) return err(contents.error());
    contents->tokens[entry] = token;
    contents->kept.erase(entry);
    return write_cloud_session(paths, contents.value());
}

tq::core::Result<void, SessionError> cloud_session_remove(const SessionPaths& paths,
                                                          const std::string& entry) {
    std::lock_guard lock(session_lock);
    auto contents = read_cloud_session(paths);
    if (!contents) return err(contents.error());
    bool had = contents->tokens.erase(entry) + contents->kept.erase(entry) > 0;
    if (!had) return err(SessionError{SessionFailure::no_entry, "no entry"});
    return write_cloud_session(paths, contents.value());
}

}  // namespace tq::app
