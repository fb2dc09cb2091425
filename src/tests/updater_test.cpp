#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "app/updater.hpp"
#include "loopback_server.hpp"
#include "release_fixtures.hpp"
#include "tq/core/log.hpp"
#include "tq/session/testing/temp_folder.hpp"

namespace {

using namespace tq::app;

using tq::test_support::LoopbackServer;
using tq::test_support::Signer;

std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return R"({"version":")" + version +
           R"(","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{"linux-x86_64":{"url":")" + url +
           R"(","signature":")" + signature + R"("}}})";
}

struct Updates : tq::session::testing::TempFolder {
    Signer signer;
    LoopbackServer server;
    std::string package;
    void SetUp() override {
        TempFolder::SetUp();
        package = release_package("1.2.0");
    }
    /// The release's package as the build makes it: tq-manager of `version`.
    std::string release_package(const std::string& version, const std::string& name = "tq-manager") {
        auto bytes = tq::test_support::make_package(root_ / "packages", name, version);
        EXPECT_FALSE(bytes.empty()) << "dpkg-deb could not build the test package";
        return bytes;
    }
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
    std::string told_refusal(const std::string& version, const std::string& error) {
        return "Tolvane Manager refused the update to version " + version + ": " + error +
               ". The report is in " + UpdateFolder(updates()).log_file().string() + ".";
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

TEST_F(Updates, ABadlySignedAnswerIsToldAndALaterStartFetchesTheReleaseAgain) {
    Signer stranger;
    publish("1.2.0", stranger.signature(package));
    server.start();
    auto bad_package = check_and_download(config(), curl_get());
    ASSERT_FALSE(bad_package);
    EXPECT_EQ(bad_package.error(),
              "the downloaded package's signature is not valid: the signature does not match");
    EXPECT_FALSE(std::filesystem::exists(updates() / "tq-manager_1.2.0_amd64.deb"));

    // The refusal is told at the next start, once, with its report.
    UpdateFolder folder(updates());
    EXPECT_EQ(untold_install_failure(folder), told_refusal("1.2.0", bad_package.error()));
    EXPECT_NE(read(folder.log_file()).find(bad_package.error()), std::string::npos);
    ASSERT_FALSE(check_and_download(config(), curl_get()));
    EXPECT_FALSE(untold_install_failure(folder)) << "the same refusal is not told at every start";
    EXPECT_EQ(downloads(), 2) << "a refused signature never holds the release back";

    // The genuine package of the same version, at a later start.
    publish("1.2.0", signer.signature(package));
    auto genuine = check_and_download(config(), curl_get());
    ASSERT_TRUE(genuine && genuine.value()) << (genuine ? "" : genuine.error());
    EXPECT_EQ(genuine.value()->bytes, package);
    EXPECT_TRUE(folder.waiting(Version{1, 2, 0}));

    publish("2.1.0", signer.signature(package));
    server.routes["/pkg"] = {404, ""};
    EXPECT_EQ(check_and_download(config(), curl_get()).error(), "Download request failed with status: 404");
}

TEST_F(Updates, APackageThatIsNotTheReleaseIsRefusedToldAndNotFetchedAgain) {
    server.start();
    struct Case {
        std::string name, version, error;
    };
    for (const auto& c : std::vector<Case>{
             {"tq-manager", "1.2.1",
              "the downloaded package is not the release: the package holds version 1.2.1 where the release "
              "names 1.2.0"},
             {"other-tool", "1.2.0",
              "the downloaded package is not the release: the package is other-tool, not tq-manager"},
         }) {
        SCOPED_TRACE(c.name + " " + c.version);
        std::filesystem::remove_all(updates());
        package = release_package(c.version, c.name);
        publish("1.2.0", signer.signature(package));
        int before = downloads();
        auto refused = check_and_download(config(), curl_get());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        UpdateFolder folder(updates());
        EXPECT_FALSE(folder.waiting(Version{1, 2, 0})) << "nothing of it is kept";
        EXPECT_EQ(untold_install_failure(folder), told_refusal("1.2.0", c.error));
        EXPECT_NE(read(folder.log_file()).find(c.error), std::string::npos);

        // The next start neither fetches nor installs it; a corrected release (a new signature) is fetched.
        auto again = check_and_download(config(), curl_get());
        ASSERT_TRUE(again) << again.error();
        EXPECT_FALSE(again.value());
        EXPECT_EQ(downloads(), before + 1);
        package = release_package("1.2.0");
        publish("1.2.0", signer.signature(package));
        auto corrected = check_and_download(config(), curl_get());
        ASSERT_TRUE(corrected && corrected.value());
        EXPECT_EQ(downloads(), before + 2);
    }
}

TEST_F(Updates, ASignedFeedIsCheckedWhenTheBuildAsksForIt) {
    package = release_package("2.0.0");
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

TEST_F(Updates, AnOverSizePackageIsRefusedOnceForItsAddress) {
    publish("1.2.0", signer.signature(package));
    server.start();
    auto cfg = config();
    cfg.max_package_bytes = package.size() - 1;
    auto result = check_and_download(cfg, curl_get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the answer is larger than allowed");
    UpdateFolder folder(updates());
    EXPECT_EQ(untold_install_failure(folder), told_refusal("1.2.0", "the package is larger than allowed"));

    auto again = check_and_download(cfg, curl_get());
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(again.value());
    EXPECT_EQ(downloads(), 1) << "not fetched again at each start";

    // A release elsewhere is fetched.
    server.routes["/latest.json"] = {200,
                                     manifest("1.2.0", server.url("/smaller"), signer.signature(package))};
    server.routes["/smaller"] = {200, package};
    cfg.max_package_bytes = package.size();
    auto elsewhere = check_and_download(cfg, curl_get());
    ASSERT_TRUE(elsewhere && elsewhere.value());
}

TEST_F(Updates, OnlyHttpsIsReadExceptFromThisComputer) {
    for (const char* allowed : {"https://releases.example/latest.json", "http://127.0.0.1:8080/latest.json",
                                "http://localhost/latest.json", "http://[::1]:9/latest.json"}) {
        EXPECT_TRUE(check_update_address(allowed)) << allowed;
    }
    for (const char* refused : {"http://releases.example/latest.json", "http://127.0.0.1.example/latest.json",
                                "ftp://releases.example/latest.json", "file:///tmp/latest.json",
                                "https://user:pass@releases.example/latest.json", "not an address"}) {
        auto checked = check_update_address(refused);
        ASSERT_FALSE(checked) << refused;
        EXPECT_EQ(checked.error(), std::string("the updater reads only https addresses, not ") + refused);
    }
    // Neither the feed nor the package it names is fetched from a plain http address elsewhere.
    server.routes["/latest.json"] = {
        200, manifest("1.2.0", "http://releases.example/pkg", signer.signature(package))};
    server.start();
    auto cfg = config();
    cfg.feed = "http://releases.example/latest.json";
    EXPECT_EQ(check_and_download(cfg, curl_get()).error(),
              "the updater reads only https addresses, not http://releases.example/latest.json");
    EXPECT_EQ(check_and_download(config(), curl_get()).error(),
              "the updater reads only https addresses, not http://releases.example/pkg");
    EXPECT_EQ(server.requests.load(), 1) << "only the loopback feed was read";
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

    // Once the program runs that release, nothing waits any longer.
    auto cfg = config();
    cfg.current = Version{1, 2, 0};
    ASSERT_TRUE(check_and_download(cfg, curl_get()));
    EXPECT_FALSE(UpdateFolder(updates()).waiting(Version{1, 2, 0}));
}

TEST(SystemInstaller, IsThePackagesInstallerThroughPkexecUnlessRoot) {
    EXPECT_EQ(system_installer(true), (std::vector<std::string>{"/usr/lib/tq-manager/tq-update-install"}));
    EXPECT_EQ(system_installer(false),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/lib/tq-manager/tq-update-install"}));
}

/// Installs at exit through a stand-in for pkexec and the installer: a script that keeps what it got.
struct InstallAtExit : Updates {
    std::filesystem::path installer_dir() const { return root_ / "installer"; }
    std::filesystem::path temporary() const { return root_ / "tmp"; }
    void SetUp() override {
        Updates::SetUp();
        std::filesystem::create_directories(temporary());
        ::setenv("TMPDIR", temporary().c_str(), 1);
        ::setenv("TQ_LEAKED", "from the user's environment", 1);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        ::unsetenv("TQ_LEAKED");
        Updates::TearDown();
    }
    /// The stand-in exits with `code` after printing `output`; it records its arguments, its environment,
    /// the package it got and the permissions of the package's file and folder.
    UpdaterConfig config_with_installer(int code, const std::string& output = "") {
        auto dir = installer_dir();
        std::filesystem::create_directories(dir);
        write(dir / "output", output + "\n");
        write(dir / "install",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "args").string() + "'\nenv > '" +
                  (dir / "env").string() + "'\ncp \"$1\" '" + (dir / "got.deb").string() +
                  "'\nstat -c %a \"$(dirname \"$1\")\" \"$1\" > '" + (dir / "modes").string() + "'\ncat '" +
                  (dir / "output").string() + "'\nexit " + std::to_string(code) + "\n");
        std::filesystem::permissions(dir / "install", std::filesystem::perms::owner_all);
        auto c = config();
        c.installer = {(dir / "install").string()};
        return c;
    }
    int installs() const { return std::filesystem::exists(installer_dir() / "args") ? 1 : 0; }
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
        if (server.requests.load() == 0) server.start();
        auto update = check_and_download(cfg, curl_get());
        if (!update || !update.value()) {
            ADD_FAILURE() << (update ? "no update" : update.error());
            return std::nullopt;
        }
        return std::move(update.value());
    }
};

ShowWhile run_at_once(std::vector<std::string>* shown = nullptr) {
    return [shown](const std::string& text, const std::function<void()>& work) {
        if (shown) shown->push_back(text);
        work();
    };
}

TEST_F(InstallAtExit, ADownloadedReleaseIsInstalledAtExitFromAPrivateFileWithACleanEnvironment) {
    publish("1.2.0", signer.signature(package));
    server.start();
    auto cfg = config_with_installer(0, "Setting up tq-manager (1.2.0) ...");
    States states;
    std::vector<std::string> told;
    start_updater(states, cfg, [&told](std::string text) { told.push_back(std::move(text)); });
    ASSERT_TRUE(states.get<PendingUpdate>());
    wait_for_download(states);
    std::vector<std::string> shown;
    install_pending_update(states, run_at_once(&shown));
    EXPECT_EQ(shown, std::vector<std::string>{"Installing the update to version 1.2.0…"});

    auto args = read(installer_dir() / "args");
    EXPECT_TRUE(args.starts_with(temporary().string() + "/tq-manager-update-")) << args;
    EXPECT_NE(args.find("/tq-manager_1.2.0_amd64.deb\n" + signer.signature(package) + "\n1.2.0\n"),
              std::string::npos)
        << args;
    EXPECT_EQ(read(installer_dir() / "got.deb"), package);
    EXPECT_EQ(read(installer_dir() / "modes"), "700\n600\n");
    auto env = read(installer_dir() / "env");
    EXPECT_EQ(env.find("TQ_LEAKED"), std::string::npos) << env;
    EXPECT_NE(env.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), std::string::npos) << env;
    EXPECT_TRUE(std::filesystem::is_empty(temporary())) << "the temporary package is removed";
    EXPECT_TRUE(told.empty());

    // Installed: nothing waits and nothing is told at the next start.
    UpdateFolder folder(updates());
    EXPECT_FALSE(folder.waiting(Version{1, 2, 0}));
    EXPECT_EQ(folder.last_install()->result, "installed");
    EXPECT_FALSE(untold_install_failure(folder));
    EXPECT_NE(read(folder.log_file()).find("Setting up tq-manager (1.2.0) ..."), std::string::npos);
}

TEST_F(InstallAtExit, AFailedInstallIsToldAndALaterExitInstallsTheKeptPackage) {
    UpdateFolder folder(updates());
    std::optional<DownloadedUpdate> update;
    struct Case {
        int code;
        std::string output, error;
    };
    for (const auto& c : std::vector<Case>{
             {7,
              "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)\n"
              "tq-update-install: /usr/bin/apt-get ended with exit code 100",
              "apt-get could not install the package: E: Could not get lock /var/lib/dpkg/lock-frontend. It "
              "is "
              "held by process 4242 (apt)"},
             {7, "E: Packages were downgraded and -y was used without --allow-downgrades.",
              "apt-get could not install the package: E: Packages were downgraded and -y was used without "
              "--allow-downgrades."},
             {127, "",
              "the permission to install was not given (no password prompt could be shown, or the password "
              "was "
              "refused)"},
             {4, "tq-update-install: the package's signature is not valid: the signature does not match",
              "the installer refused the package: the package's signature is not valid: the signature does "
              "not "
              "match"},
             {3, "tq-update-install: could not open /tmp/x: No such file or directory",
              "the installer could not read the package: could not open /tmp/x: No such file or directory"},
             {6, "tq-update-install: version 1.2.0 is not newer than the installed 1.2.0",
              "the installer refused the package: version 1.2.0 is not newer than the installed 1.2.0"},
             {99, "", "the installer failed with exit code 99"},
         }) {
        SCOPED_TRACE(c.error);
        auto cfg = config_with_installer(c.code, c.output);
        if (!update) update = fetch_release(cfg);
        ASSERT_TRUE(update);
        auto outcome = install_update(*update, cfg);
        EXPECT_EQ(outcome.kind, InstallOutcome::Kind::failed);
        EXPECT_EQ(outcome.error, c.error);

        // Told once at the next start, with one full stop after the installer's own sentence.
        auto told = untold_install_failure(folder);
        ASSERT_TRUE(told);
        EXPECT_EQ(*told, "Tolvane Manager could not install the update to version 1.2.0: " + c.error +
                             (c.error.ends_with('.') ? "" : ".") +
                             " It will be tried again when you close Tolvane Manager. The report is in " +
                             folder.log_file().string() + ".");
        EXPECT_EQ(told->find(".."), std::string::npos);
        EXPECT_FALSE(untold_install_failure(folder)) << "told once";
        EXPECT_TRUE(folder.waiting(Version{1, 2, 0})) << "the package stays for a later exit";
    }

    // A later start takes the kept package without a download, and its exit installs it.
    auto again = check_and_download(config(), curl_get());
    ASSERT_TRUE(again && again.value());
    EXPECT_EQ(downloads(), 1);
    std::filesystem::remove_all(installer_dir());
    auto working = config_with_installer(0);
    EXPECT_EQ(install_update(*again.value(), working).kind, InstallOutcome::Kind::installed);
    EXPECT_EQ(read(installer_dir() / "got.deb"), package);
    EXPECT_FALSE(folder.waiting(Version{1, 2, 0}));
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

TEST_F(InstallAtExit, AHeldUpdateIsNotInstalledAtThisExitAndWaitsForTheNext) {
    publish("1.2.0", signer.signature(package));
    server.start();
    auto cfg = config_with_installer(0);
    {
        States states;
        start_updater(states, cfg, [](std::string) {});
        wait_for_download(states);
        hold_pending_update(states);
        std::vector<std::string> shown;
        install_pending_update(states, run_at_once(&shown));
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(installs(), 0);
    }
    States next;
    start_updater(next, cfg, [](std::string) {});
    wait_for_download(next);
    install_pending_update(next, run_at_once());
    EXPECT_EQ(installs(), 1);
    EXPECT_EQ(downloads(), 1);
}

TEST_F(InstallAtExit, NothingRunsForAPackageWhoseSignatureFailsAtExit) {
    auto cfg = config_with_installer(0);
    auto update = fetch_release(cfg);
    ASSERT_TRUE(update);
    update->bytes += "tampered";
    auto outcome = install_update(*update, cfg);
    EXPECT_EQ(outcome.kind, InstallOutcome::Kind::failed);
    EXPECT_EQ(outcome.error, "the package's signature is not valid: the signature does not match");
    EXPECT_EQ(installs(), 0);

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
    auto cfg = config_with_installer(7, "E: Sub-process /usr/bin/dpkg returned an error code (1)");
    {
        States states;
        start_updater(states, cfg, [](std::string) {});
        warnings.wait_for(1);
        install_pending_update(states, run_at_once());
    }
    EXPECT_EQ(warnings.seen(),
              std::vector<std::string>{"tq_manager_lib::updater: update check failed: the downloaded "
                                       "package's signature is not valid: the signature does not "
                                       "match"});
    EXPECT_EQ(installs(), 0) << "no installer runs at exit";

    package = release_package("1.3.0");
    publish("1.3.0", signer.signature(package));
    States states;
    start_updater(states, cfg, [](std::string) {});
    wait_for_download(states);
    install_pending_update(states, run_at_once());
    ASSERT_EQ(warnings.seen().size(), 2u);
    EXPECT_EQ(warnings.seen()[1],
              "tq_manager_lib::updater: update install failed: apt-get could not install the package: E: "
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
