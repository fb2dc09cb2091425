/*
 * Runs the token commands against a fake keyring and a session file in a temporary folder, to pin
 * down which of the two holds a token and what becomes of file contents that cannot be read.
 * Setting `keyring.failing` to a missing store or refused storage sends tokens to the file, where
 * they are sealed to the machine id and to their entry name; the failure `other` goes back to the
 * caller. A get may itself rewrite the file or set it aside, so the order of calls within a test
 * matters. Files in older forms are written by hand and have to stay readable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "app/auth_tokens.hpp"
#include "fake_keyring.hpp"
#include "tq/shell/protocol.hpp"

namespace {

using namespace tq::app;
using tq::shell::CredentialError;
using tq::shell::CredentialFailure;
namespace fs = std::filesystem;

using tq::test_support::FakeKeyring;

// The store holds a plain pointer to `keyring`, which is declared first and therefore outlives it.
// A copied store shares the same keyring.
struct Tokens : ::testing::Test {
    FakeKeyring keyring;
    fs::path folder;
    TokenStore store;
    void SetUp() override {
        // The process id and test name keep parallel runs apart, and the removal below clears what
        // an interrupted run may have left under the same name.
        folder =
            fs::temp_directory_path() / ("tq-tokens-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // The `app` folder is not made here, so the first write of the code under test has to
        // create it and its mode can be checked.
        store = TokenStore{"com.qorvelan.tqmanager", SessionPaths{folder / "app" / "cloud-session.json"},
                           &keyring};
        // An id file of the test's own keeps sealing independent of the host, and lets a test
        // change or remove the id.
        store.session.machine_id_files = {folder / "machine-id"};
        write_machine_id(store.session, "3d1219c7c4c5404aaa1f6d2a48adfda4");
    }
    // Writes to the first path in `machine_id_files`, so that list must not be empty.
    void write_machine_id(const SessionPaths& paths, const std::string& id) {
        fs::create_directories(paths.machine_id_files.front().parent_path());
        std::ofstream(paths.machine_id_files.front()) << id << "\n";
    }
    /// The files beside the session file whose names begin with `prefix`.
    std::vector<std::string> siblings(const std::string& prefix) {
        // The iterator throws if the folder does not exist, so something must have been written
        // before. The order of names is unspecified, which is why callers compare lists of one
        // name or just the size.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(store.session.file->parent_path())) {
            if (e.path().filename().string().starts_with(prefix))
                names.push_back(e.path().filename().string());
        }
        return names;
    }
    void TearDown() override { fs::remove_all(folder); }
    // A file that cannot be opened gives an empty text, not a failure.
    std::string file_text() {
        std::ifstream in(*store.session.file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const std::string& text) {
        fs::create_directories(store.session.file->parent_path());
        std::ofstream(*store.session.file) << text;
    }
};

constexpr const char* origin = "https://api.example.com";

TEST_F(Tokens, OriginAndTokenRules) {
    EXPECT_EQ(check_origin("https://api.example.com").value(), "cloud-session:https://api.example.com");
    EXPECT_TRUE(check_origin("http://127.0.0.1:8080"));
    EXPECT_TRUE(check_origin("https://a.example:8443"));
    // An accepted origin becomes part of the entry name as it stands. A second spelling of one
    // origin, such as `:443` on https or a host in capitals, would thus be filed as a separate
    // entry, so it is refused and not normalised.
    for (const char* bad :
         {"https://api.example.com/", "HTTPS://api.example.com", "https://api.example.com:443",
          "http://a.example:80", "https://API.example.com", "https://user@a.example", "file:///etc",
          "tqmanager://auth", "https://a.example/path", "https://0x7f.1", "https://1.2.3.04",
          "https://a.example:0443", "https://ex\xC3\xA4mple.com", "https://", "https://a..b"}) {
        auto r = check_origin(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), tq::core::CommandError::of(tq::core::ErrorCode::InvalidOrigin));
    }
    // 8 characters of scheme, 188 letters and 8 of `.example` make the 204 checked below.
    std::string long_origin = "https://" + std::string(188, 'a') + ".example";
    EXPECT_EQ(long_origin.size(), 204u);
    EXPECT_FALSE(check_origin(long_origin));
    // 2048 characters is the greatest length accepted; one more is refused, as are an empty token
    // and one with a space.
    EXPECT_TRUE(valid_token(std::string(2048, 'x')));
    EXPECT_FALSE(valid_token(std::string(2049, 'x')));
    EXPECT_FALSE(valid_token(""));
    EXPECT_FALSE(valid_token("a b"));
    // Both arguments are bad here, and the answer names the origin: it is checked before the
    // token.
    EXPECT_EQ(auth_token_set_inner(store, "bad", "a b").error(),
              tq::core::CommandError::of(tq::core::ErrorCode::InvalidOrigin));
    EXPECT_EQ(auth_token_set_inner(store, origin, "a b").error(),
              tq::core::CommandError::of(tq::core::ErrorCode::InvalidToken));
}

TEST_F(Tokens, KeyringFirstAndTheFileLeavesOnceTheKeyringWorks) {
    keyring.failing = CredentialFailure::no_default_store;
    ASSERT_TRUE(auth_token_set_inner(store, origin, "tok1"));
    ASSERT_TRUE(auth_token_set_inner(store, "https://other.example", "tok2"));
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), "tok1");
    // Sealed, 0600, in a 0700 folder that holds no key.
    EXPECT_EQ(file_text().find("tok1"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(store.session.file->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(siblings("cloud-session"), std::vector<std::string>{"cloud-session.json"});
    ASSERT_EQ(::stat(store.session.file->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder as an earlier version left it, listable by every account, is closed at the next write.
    ::chmod(store.session.file->parent_path().c_str(), 0755);
    ASSERT_TRUE(auth_token_set_inner(store, "https://other.example", "tok2"));
    ASSERT_EQ(::stat(store.session.file->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    keyring.failing.reset();
    ASSERT_TRUE(auth_token_set_inner(store, origin, "tok3"));
    EXPECT_EQ(keyring.entries.at("com.qorvelan.tqmanager/cloud-session:https://api.example.com"), "tok3");
    // This token was saved while the keyring failed, and must still be found now that the keyring
    // works.
    EXPECT_EQ(auth_token_get_inner(store, "https://other.example").value(), "tok2");
    // With the keyring out of reach again, only the file could answer. Nothing comes back, so
    // saving tok3 in the keyring also took the older tok1 out of the file; otherwise the replaced
    // token would reappear whenever the keyring fails.
    keyring.failing = CredentialFailure::no_default_store;
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), std::nullopt);
}

TEST_F(Tokens, ClearAnswersSuccessAndOtherKeyringFailuresAreMapped) {
    EXPECT_TRUE(auth_token_clear_inner(store, origin));
    keyring.entries["com.qorvelan.tqmanager/cloud-session:https://api.example.com"] = "tok";
    // The keyring deleted the token; a data folder that cannot be found is no reason to fail.
    TokenStore no_folder{store.service, SessionPaths{}, &keyring};
    EXPECT_TRUE(auth_token_clear_inner(no_folder, origin));
    EXPECT_TRUE(keyring.entries.empty());
    // Neither the keyring nor a file can be asked now. The get reports an error, because an empty
    // answer would claim that no token is stored.
    keyring.failing = CredentialFailure::no_default_store;
    EXPECT_EQ(auth_token_get_inner(no_folder, origin).error(),
              tq::core::CommandError::of(tq::core::ErrorCode::NoKeychain));
    // This failure does not fall back to the file, although `store` has one: get and clear both
    // hand it on together with its text.
    keyring.failing = CredentialFailure::other;
    EXPECT_EQ(auth_token_get_inner(store, origin).error(),
              tq::core::CommandError::of(tq::core::ErrorCode::KeychainError, "keyring broke"));
    EXPECT_EQ(auth_token_clear_inner(store, origin).error(),
              tq::core::CommandError::of(tq::core::ErrorCode::KeychainError, "keyring broke"));
}

TEST_F(Tokens, OldPlainFilesAreSealedAndOneBadMemberCostsNothingElse) {
    // Two plain tokens surround a member that is an object of no known form, so the test shows
    // that reading goes on past the bad one.
    const std::string old_text =
        R"({"cloud-session:https://api.example.com":"plain1","cloud-session:https://b.example":{"weird":1},)"
        R"("cloud-session:https://c.example":"plain3"})";
    write_file(old_text);
    keyring.failing = CredentialFailure::no_default_store;
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), "plain1");
    // Read once, rewritten sealed at once; the file as it was, with its member of another form, is set aside
    // rather than written over.
    std::string text = file_text();
    EXPECT_EQ(text.find("plain1"), std::string::npos);
    EXPECT_EQ(text.find("weird"), std::string::npos);
    const auto set_aside = siblings("cloud-session.json.corrupt-");
    ASSERT_EQ(set_aside.size(), 1u);
    // The rewritten file no longer has the `weird` member, so the set-aside copy is compared byte
    // for byte as the place where it survives.
    std::ifstream in(store.session.file->parent_path() / set_aside.front());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old_text);
    // The first get asked for another origin, yet this token came through the rewrite too: the
    // file is converted whole, not entry by entry as tokens are asked for.
    EXPECT_EQ(auth_token_get_inner(store, "https://c.example").value(), "plain3");
    EXPECT_EQ(auth_token_get_inner(store, "https://b.example").value(), std::nullopt);
}

// A token sealed as an earlier version sealed it: AES-256-GCM under the random key kept beside the file.
std::string seal_under_old_key(const std::string& key, const std::string& entry, const std::string& token) {
    // The layout is a 12-byte nonce, the ciphertext, which in GCM is as long as the token, and a
    // 16-byte tag. For the 10 characters of `old-sealed` that is 12 + 10 + 16 = 38 bytes before
    // base64.
    std::string out(12 + token.size() + 16, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    RAND_bytes(bytes, 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // OpenSSL takes 32 bytes from `key` without being told its length, so a shorter key would be
    // read past its end. The nonce is read from the start of the output, where it was just
    // written; 12 bytes is the default nonce length for GCM.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       bytes);
    // A null output buffer passes the entry name as additional data: it is covered by the tag but
    // not stored, so the value opens only under the same name.
    EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(entry.data()),
                      static_cast<int>(entry.size()));
    EVP_EncryptUpdate(ctx, bytes + 12, &n, reinterpret_cast<const unsigned char*>(token.data()),
                      static_cast<int>(token.size()));
    // GCM has no padding and writes no bytes here, but this call completes the tag and so has to
    // come before the tag is fetched.
    EVP_EncryptFinal_ex(ctx, bytes + 12 + n, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, bytes + 12 + token.size());
    EVP_CIPHER_CTX_free(ctx);
    return tq::shell::base64_encode(out);
}

TEST_F(Tokens, AFileSealedUnderTheKeyBesideItIsResealedOnceAndTheKeyRemoved) {
    const std::string key(32, 'k');
    write_file(R"({"cloud-session:https://api.example.com":{"protected":")" +
               seal_under_old_key(key, "cloud-session:https://api.example.com", "old-sealed") + R"("}})");
    std::ofstream(store.session.old_key(), std::ios::binary) << key;
    // The failing keyring makes the get depend on the file and keeps the token there, so that the
    // resealed text can be examined.
    keyring.failing = CredentialFailure::no_default_store;
    const std::string before = file_text();
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), "old-sealed");
    EXPECT_NE(file_text(), before);
    // No name with `.corrupt-` is left either: a file whose members could all be carried over is
    // replaced without a set-aside copy.
    EXPECT_EQ(siblings("cloud-session"), std::vector<std::string>{"cloud-session.json"});
    // Sealed anew without the key: the key that is gone is not needed to read it.
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), "old-sealed");
}

TEST_F(Tokens, ACopyOfTheFileOnAnotherMachineUnsealsNothingAndIsSetAside) {
    keyring.failing = CredentialFailure::no_default_store;
    ASSERT_TRUE(auth_token_set_inner(store, origin, "secret-a"));
    ASSERT_TRUE(auth_token_set_inner(store, "https://c.example", "secret-c"));
    const std::string sealed = file_text();

    // The home folder copied whole to a machine of another id.
    TokenStore copy = store;
    copy.session.file = folder / "copy" / "cloud-session.json";
    // The id file lies outside the `copy` folder, so the count of names there takes in only what
    // the store leaves beside its session file.
    copy.session.machine_id_files = {folder / "copy-machine-id"};
    write_machine_id(copy.session, "99999999999999999999999999999999");
    fs::create_directories(copy.session.file->parent_path());
    std::ofstream(*copy.session.file) << sealed;
    EXPECT_EQ(auth_token_get_inner(copy, origin).value(), std::nullopt);
    EXPECT_EQ(auth_token_get_inner(copy, "https://c.example").value(), std::nullopt);
    // Never written over unread: what could not be unsealed is set aside, and a new sign-in starts afresh.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(copy.session.file->parent_path()))
        names.push_back(e.path().filename().string());
    // One session file and one set-aside copy. Setting a file aside on both gets would have made
    // three.
    ASSERT_EQ(names.size(), 2u);
    ASSERT_TRUE(auth_token_set_inner(copy, origin, "secret-b"));
    EXPECT_EQ(auth_token_get_inner(copy, origin).value(), "secret-b");

    // The machine it was sealed on still reads it; without a machine id nothing is read or set aside.
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), "secret-a");
    // Without an id it cannot be told whether the tokens belong to this machine. The get therefore
    // fails and leaves the file byte for byte as it was, where treating it as a foreign copy would
    // lose the tokens.
    store.session.machine_id_files = {folder / "no-such-file"};
    EXPECT_EQ(auth_token_get_inner(store, origin).error().code, tq::core::ErrorCode::KeychainError);
    EXPECT_EQ(file_text(), sealed);
    EXPECT_TRUE(siblings("cloud-session.json.corrupt-").empty());
}

TEST_F(Tokens, TextThatIsNotJsonReadsEmptyAndLeftoversDoNotStopWrites) {
    write_file("not json at all");
    // Stands for a write that was cut short. The next save has to get past this file and must not
    // leave it behind.
    std::ofstream(store.session.temporary()) << "leftover";
    // Refused storage access leads to the file just as a missing store does.
    keyring.failing = CredentialFailure::no_storage_access;
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), std::nullopt);
    EXPECT_EQ(siblings("cloud-session.json.corrupt-").size(), 1u);
    ASSERT_TRUE(auth_token_set_inner(store, origin, "fresh"));
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), "fresh");
    EXPECT_FALSE(fs::exists(store.session.temporary()));
    // A stored token that breaks the token rule reads as nothing and stays where it is.
    write_file(R"({"cloud-session:https://d.example":"has space"})");
    EXPECT_EQ(auth_token_get_inner(store, "https://d.example").value(), std::nullopt);
    EXPECT_TRUE(auth_token_clear_inner(store, "https://d.example"));
}

TEST_F(Tokens, SealedTokensAreBoundToTheirEntry) {
    keyring.failing = CredentialFailure::no_default_store;
    ASSERT_TRUE(auth_token_set_inner(store, origin, "secret-a"));
    std::string text = file_text();
    // Moving a sealed value under another origin's name does not hand that origin the token.
    auto doc = nlohmann::json::parse(text);
    // Copies the sealed value unchanged, so the two entries differ only in their name.
    doc["cloud-session:https://evil.example"] = doc["cloud-session:https://api.example.com"];
    write_file(doc.dump());
    EXPECT_EQ(auth_token_get_inner(store, "https://evil.example").value(), std::nullopt);
    // The entry that could not be opened was read first, and the good one beside it still opens
    // afterwards.
    EXPECT_EQ(auth_token_get_inner(store, origin).value(), "secret-a");
}

}  // namespace
