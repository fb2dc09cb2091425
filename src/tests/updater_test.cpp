#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "app/updater.hpp"
#include "loopback_server.hpp"
#include "tq/core/log.hpp"
#include "tq/session/testing/temp_folder.hpp"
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

struct Updates : tq::session::testing::TempFolder {
    Signer signer;
    LoopbackServer server;
    std::string package = "the new release's package";
    std::filesystem::path updates() const { return root_ / "updates"; }
    UpdaterConfig config() {
        UpdaterConfig c;
        c.feed = server.url("/latest.json");
        c.public_key = signer.public_key_file();
        c.current = Version{1, 0, 0};
        c.folder = updates();
        return c;
    }
    /// A feed as the release publishes it: "latest.json" naming the package and its signature.
    void publish(const std::string& version, const std::string& package_signature) {
        std::string feed = manifest(version, server.url("/pkg"), package_signature);
        server.routes["/latest.json"] = {200, feed};
        server.routes["/pkg"] = {200, package};
    }
    int downloads() {
        int n = 0;
        for (const auto& request : server.received())
            n += request.starts_with("GET /pkg ") ? 1 : 0;
        return n;
    }
};

TEST_F(Updates, AFeedInTheReleaseFormatUpdates) {
    publish("1.2.0", signer.signature(package));
    server.start();
    auto result = check_and_download(config(), curl_get());
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result.value());
    EXPECT_EQ(result.value()->bytes, package);
    EXPECT_EQ(result.value()->release.version.text(), "1.2.0");
    // Only the feed and the package were asked for.
    EXPECT_EQ(server.requests.load(), 2);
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
    EXPECT_EQ(downloads(), 0);
}

TEST_F(Updates, RefusesAnyBadSignature) {
    Signer stranger;
    publish("2.0.0", stranger.signature(package));
    server.start();
    auto bad_package = check_and_download(config(), curl_get());
    ASSERT_FALSE(bad_package);
    EXPECT_EQ(bad_package.error(),
              "the downloaded package's signature is not valid: the signature does not match");
    EXPECT_FALSE(std::filesystem::exists(updates() / "tq-manager_2.0.0_amd64.deb"));

    // The refusal is told at the next start, with its report, and that release is not fetched again.
    UpdateFolder folder(updates());
    EXPECT_EQ(untold_install_failure(folder),
              "Tolvane Manager could not install the update to version 2.0.0: " + bad_package.error() +
                  ". This version will not be offered again; a newer one will. The report is in " +
                  folder.log_file().string() + ".");
    EXPECT_NE(read(folder.log_file()).find(bad_package.error()), std::string::npos);
    auto again = check_and_download(config(), curl_get());
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(again.value());
    EXPECT_EQ(downloads(), 1);

    publish("2.1.0", signer.signature(package));
    server.routes["/pkg"] = {404, ""};
    EXPECT_EQ(check_and_download(config(), curl_get()).error(), "Download request failed with status: 404");
}

TEST_F(Updates, ASignedFeedIsCheckedWhenTheBuildAsksForIt) {
    publish("2.0.0", signer.signature(package));
    server.start();
    auto cfg = config();
    cfg.feed_signature = server.url("/latest.json.sig");
    auto missing = check_and_download(cfg, curl_get());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "the release feed's signature is missing");

    server.routes["/latest.json.sig"] = {200, signer.signature(server.routes["/latest.json"].body)};
    auto signed_feed = check_and_download(cfg, curl_get());
    ASSERT_TRUE(signed_feed) << signed_feed.error();
    EXPECT_TRUE(signed_feed.value());

    // A feed altered after signing is not read at all.
    server.routes["/latest.json"].body = manifest("9.0.0", server.url("/pkg"), signer.signature(package));
    auto altered = check_and_download(cfg, curl_get());
    ASSERT_FALSE(altered);
    EXPECT_NE(altered.error().find("feed's signature is not valid"), std::string::npos);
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

TEST_F(Updates, AWaitingPackageIsNotFetchedAgain) {
    publish("1.2.0", signer.signature(package));
    server.start();
    ASSERT_TRUE(check_and_download(config(), curl_get()));
    auto again = check_and_download(config(), curl_get());
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(again.value());
    EXPECT_EQ(again.value()->bytes, package);
    EXPECT_EQ(downloads(), 1);

    // A kept file that no longer matches the release's signature is fetched afresh.
    write(updates() / "tq-manager_1.2.0_amd64.deb", "altered on disk");
    auto fresh = check_and_download(config(), curl_get());
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(fresh.value()->bytes, package);
    EXPECT_EQ(downloads(), 2);
}

TEST(SystemInstaller, IsAptGetThroughPkexecUnlessRoot) {
    EXPECT_EQ(system_installer(true), (std::vector<std::string>{"apt-get", "install", "-y"}));
    EXPECT_EQ(system_installer(false), (std::vector<std::string>{"pkexec", "apt-get", "install", "-y"}));
}

/// Installs at exit through a stand-in for pkexec and apt-get: a script that keeps what it was given.
struct InstallAtExit : Updates {
    std::filesystem::path installer_dir() const { return root_ / "installer"; }
    std::filesystem::path temporary() const { return root_ / "tmp"; }
    void SetUp() override {
        Updates::SetUp();
        std::filesystem::create_directories(temporary());
        ::setenv("TMPDIR", temporary().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        Updates::TearDown();
    }
    /// The stand-in exits with `code` after printing `output`; it records its arguments, the package it
    /// got and the permissions of the package's file and folder.
    UpdaterConfig config_with_installer(int code, const std::string& output = "") {
        auto dir = installer_dir();
        std::filesystem::create_directories(dir);
        write(dir / "install",
              "#!/bin/sh\nfor last; do :; done\nprintf '%s\\n' \"$@\" > '" + (dir / "args").string() +
                  "'\ncp \"$last\" '" + (dir / "got.deb").string() +
                  "'\nstat -c %a \"$(dirname \"$last\")\" \"$last\" > '" + (dir / "modes").string() +
                  "'\nprintf '%s\\n' '" + output + "'\nexit " + std::to_string(code) + "\n");
        std::filesystem::permissions(dir / "install", std::filesystem::perms::owner_all);
        auto c = config();
        c.installer = {(dir / "install").string(), "install", "-y"};
        return c;
    }
    /// The check runs on its own thread: waits until the download fills the slot.
    static void wait_for_download(States& states) {
        auto slot = states.get<PendingUpdate>();
        for (int i = 0; i < 6000; ++i) {
            {
                std::lock_guard lock(slot->mutex);
                if (slot->update) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    /// Publishes release 1.2.0 and fetches it with `cfg`.
    std::optional<DownloadedUpdate> fetch_release(const UpdaterConfig& cfg) {
        publish("1.2.0", signer.signature(package));
        server.start();
        auto update = check_and_download(cfg, curl_get());
        if (!update) {
            ADD_FAILURE() << update.error();
            return std::nullopt;
        }
        return std::move(update.value());
    }
};

TEST_F(InstallAtExit, ADownloadedReleaseIsInstalledAtExitFromAPrivateFile) {
    publish("1.2.0", signer.signature(package));
    server.start();
    auto cfg = config_with_installer(0, "Setting up tq-manager (1.2.0) ...");
    States states;
    std::vector<std::string> told;
    start_updater(states, cfg, [&told](std::string text) { told.push_back(std::move(text)); });
    ASSERT_TRUE(states.get<PendingUpdate>());
    wait_for_download(states);
    install_pending_update(states);

    auto args = read(installer_dir() / "args");
    EXPECT_TRUE(args.starts_with("install\n-y\n" + temporary().string() + "/tq-manager-update-")) << args;
    EXPECT_TRUE(args.ends_with("/tq-manager_1.2.0_amd64.deb\n")) << args;
    EXPECT_EQ(read(installer_dir() / "got.deb"), package);
    EXPECT_EQ(read(installer_dir() / "modes"), "700\n600\n");
    EXPECT_TRUE(std::filesystem::is_empty(temporary())) << "the temporary package is removed";
    EXPECT_TRUE(told.empty());

    // Installed: nothing waits and nothing is told at the next start.
    UpdateFolder folder(updates());
    EXPECT_FALSE(folder.waiting(Version{1, 2, 0}));
    EXPECT_EQ(folder.last_install()->result, "installed");
    EXPECT_FALSE(untold_install_failure(folder));
    EXPECT_NE(read(folder.log_file()).find("Setting up tq-manager (1.2.0) ..."), std::string::npos);
}

TEST_F(InstallAtExit, AFailureIsReportedAtTheNextStartAndThatReleaseIsNotFetchedAgain) {
    auto cfg = config_with_installer(100, "E: Sub-process /usr/bin/dpkg returned an error code (1)");
    auto update = fetch_release(cfg);
    ASSERT_TRUE(update);
    auto outcome = install_update(*update, cfg);
    EXPECT_EQ(outcome.kind, InstallOutcome::Kind::failed);
    EXPECT_EQ(
        outcome.error,
        "the installer failed with exit code 100: E: Sub-process /usr/bin/dpkg returned an error code (1)");

    UpdateFolder folder(updates());
    auto told = untold_install_failure(folder);
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, "Tolvane Manager could not install the update to version 1.2.0: " + outcome.error +
                         ". This version will not be offered again; a newer one will. The report is in " +
                         folder.log_file().string() + ".");
    EXPECT_FALSE(untold_install_failure(folder)) << "told once";
    EXPECT_NE(read(folder.log_file()).find("E: Sub-process"), std::string::npos);

    auto refused = check_and_download(cfg, curl_get());
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_FALSE(refused.value());
    EXPECT_EQ(downloads(), 1);
    // A newer release is offered again.
    publish("1.3.0", signer.signature(package));
    auto newer = check_and_download(cfg, curl_get());
    ASSERT_TRUE(newer && newer.value());
    EXPECT_EQ(newer.value()->release.version.text(), "1.3.0");
}

TEST_F(InstallAtExit, ACancelledPasswordLeavesThePackageWaitingForTheNextExit) {
    auto cfg = config_with_installer(126);
    auto update = fetch_release(cfg);
    ASSERT_TRUE(update);
    EXPECT_EQ(install_update(*update, cfg).kind, InstallOutcome::Kind::cancelled);

    UpdateFolder folder(updates());
    EXPECT_EQ(untold_install_failure(folder),
              "The update to version 1.2.0 was not installed: the password request was cancelled. It will be "
              "installed when you close Tolvane Manager.");
    auto again = check_and_download(cfg, curl_get());
    ASSERT_TRUE(again && again.value());
    EXPECT_EQ(downloads(), 1) << "the waiting package is used";
}

TEST_F(InstallAtExit, NothingRunsForAPackageWhoseSignatureFailsAtExit) {
    auto cfg = config_with_installer(0);
    auto update = fetch_release(cfg);
    ASSERT_TRUE(update);
    update->bytes += "tampered";
    auto outcome = install_update(*update, cfg);
    EXPECT_EQ(outcome.kind, InstallOutcome::Kind::failed);
    EXPECT_EQ(outcome.error, "the package's signature is not valid: the signature does not match");
    EXPECT_FALSE(std::filesystem::exists(installer_dir() / "args"));

    // An installer that cannot be started is a failure with its reason, never silence.
    cfg.installer = {(root_ / "no-such-installer").string()};
    update->bytes = package;
    auto missing = install_update(*update, cfg);
    EXPECT_EQ(missing.kind, InstallOutcome::Kind::failed);
    EXPECT_EQ(missing.error, "could not start " + cfg.installer[0] + ": No such file or directory");
}

/// The updater's warnings as the crash-report bridge receives them, with their target.
struct Warnings {
    std::mutex mutex;
    std::vector<std::string> lines;
    Warnings() {
        tq::core::log::reset_for_tests();
        tq::core::log::set_sink([this](const tq::core::log::Record& r) {
            std::lock_guard lock(mutex);
            lines.push_back(std::string(r.target) + ": " + std::string(r.text));
        });
        tq::core::log::set_max_level(tq::core::log::Level::warn);
    }
    ~Warnings() { tq::core::log::reset_for_tests(); }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return lines;
    }
    /// The check runs on its own thread: waits until it has warned.
    void wait_for(std::size_t count) {
        for (int i = 0; i < 6000 && seen().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

TEST_F(InstallAtExit, AFailedCheckOrInstallIsWarnedOfAndInstallsNothing) {
    Warnings warnings;
    Signer stranger;
    publish("1.2.0", stranger.signature(package));
    server.start();
    auto cfg = config_with_installer(100, "E: Sub-process /usr/bin/dpkg returned an error code (1)");
    {
        States states;
        start_updater(states, cfg, [](std::string) {});
        warnings.wait_for(1);
        install_pending_update(states);
    }
    EXPECT_EQ(warnings.seen(),
              std::vector<std::string>{"tq_manager_lib::updater: update check failed: the downloaded "
                                       "package's signature is not valid: the signature does not "
                                       "match"});
    EXPECT_FALSE(std::filesystem::exists(installer_dir() / "args")) << "no installer runs at exit";

    publish("1.3.0", signer.signature(package));
    States states;
    start_updater(states, cfg, [](std::string) {});
    wait_for_download(states);
    install_pending_update(states);
    ASSERT_EQ(warnings.seen().size(), 2u);
    EXPECT_EQ(warnings.seen()[1],
              "tq_manager_lib::updater: update install failed: the installer failed with exit code 100: E: "
              "Sub-process /usr/bin/dpkg returned an error code (1)");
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
