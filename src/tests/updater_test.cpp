#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "app/updater.hpp"
#include "loopback_server.hpp"
#include "tq/shell/protocol.hpp"

namespace {

using namespace tq::app;
using tq::shell::base64_encode;

/// A minisign key pair made for the test, writing the signature and public-key files the format defines.
struct Signer {
    EVP_PKEY* key = nullptr;
    std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";
    Signer() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~Signer() { EVP_PKEY_free(key); }
    std::string raw_sign(std::string_view data) const {
        std::string sig(64, '\0');
        std::size_t size = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }
    std::string public_key_file() const {
        std::string pk(32, '\0');
        std::size_t size = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(pk.data()), &size);
        return base64_encode("untrusted comment: minisign public key\n" + base64_encode("Ed" + key_id + pk) +
                             "\n");
    }
    /// The signature file (prehashed "ED" form, as current signing tools write it), base64-wrapped.
    std::string signature(std::string_view data) const {
        unsigned char digest[64];
        unsigned int n = 0;
        EVP_Digest(data.data(), data.size(), digest, &n, EVP_blake2b512(), nullptr);
        std::string sig = raw_sign(std::string_view(reinterpret_cast<char*>(digest), 64));
        std::string trusted = "timestamp:1700000000\tfile:tq-manager.tar.gz";
        std::string global = raw_sign(sig + trusted);
        std::string text = "untrusted comment: signature\n" + base64_encode("ED" + key_id + sig) +
                           "\ntrusted comment: " + trusted + "\n" + base64_encode(global) + "\n";
        return base64_encode(text);
    }
};

using tq::test_support::LoopbackServer;

std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return R"({"version":")" + version +
           R"(","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{"linux-x86_64":{"url":")" + url +
           R"(","signature":")" + signature + R"("}}})";
}

struct Updates : ::testing::Test {
    Signer signer;
    LoopbackServer server;
    std::string package = "the new release's package";
    UpdaterConfig config() {
        return {server.url("/latest.json"), signer.public_key_file(), Version{1, 0, 0}};
    }
    void publish(const std::string& version, const std::string& package_signature) {
        std::string feed = manifest(version, server.url("/pkg"), package_signature);
        server.routes["/latest.json"] = {200, feed};
        server.routes["/latest.json.sig"] = {200, signer.signature(feed)};
        server.routes["/pkg"] = {200, package};
    }
};

TEST_F(Updates, DownloadsAVerifiedNewerRelease) {
    publish("1.2.0", signer.signature(package));
    server.start();
    auto result = check_and_download(config(), curl_get());
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result.value());
    EXPECT_EQ(result.value()->bytes, package);
    EXPECT_EQ(result.value()->release.version.text(), "1.2.0");
    // Linux has no packaged install step: the verified update is not run.
    EXPECT_EQ(install_update(*result.value(), signer.public_key_file()).error(), "unsupported-platform");
}

TEST_F(Updates, NoUpdateWhenTheFeedSaysNothingOrOffersNothingNewer) {
    publish("1.0.0", signer.signature(package));
    server.start();
    auto same = check_and_download(config(), curl_get());
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(same.value());
    server.routes["/latest.json"] = {204, ""};
    auto none = check_and_download(config(), curl_get());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none.value());
    server.routes["/latest.json"] = {500, ""};
    EXPECT_EQ(check_and_download(config(), curl_get()).error(),
              "update endpoint did not respond with a successful status code");
}

TEST_F(Updates, RefusesAnyBadSignature) {
    Signer stranger;
    publish("2.0.0", stranger.signature(package));
    server.start();
    auto bad_package = check_and_download(config(), curl_get());
    ASSERT_FALSE(bad_package);
    EXPECT_NE(bad_package.error().find("package's signature is not valid"), std::string::npos);

    // A feed altered after signing is not read at all.
    publish("2.0.0", signer.signature(package));
    server.routes["/latest.json"].body = manifest("9.0.0", server.url("/pkg"), signer.signature(package));
    auto bad_feed = check_and_download(config(), curl_get());
    ASSERT_FALSE(bad_feed);
    EXPECT_NE(bad_feed.error().find("feed's signature is not valid"), std::string::npos);

    publish("2.0.0", signer.signature(package));
    server.routes["/pkg"] = {404, ""};
    EXPECT_EQ(check_and_download(config(), curl_get()).error(), "Download request failed with status: 404");
}

TEST_F(Updates, DownloadsAreBounded) {
    package = std::string(4096, 'p');
    publish("2.0.0", signer.signature(package));
    server.start();
    auto cfg = config();
    cfg.max_package_bytes = 1024;
    auto result = check_and_download(cfg, curl_get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the answer is larger than allowed");
}

TEST(Minisign, VerifiesBothFormsAndRejectsTampering) {
    Signer s;
    std::string data = "bytes";
    EXPECT_TRUE(verify_minisign(data, s.signature(data), s.public_key_file()));
    EXPECT_FALSE(verify_minisign("bytez", s.signature(data), s.public_key_file()));
    EXPECT_FALSE(verify_minisign(data, "garbage", s.public_key_file()));
    EXPECT_FALSE(verify_minisign(data, s.signature(data), "garbage"));
}

}  // namespace
