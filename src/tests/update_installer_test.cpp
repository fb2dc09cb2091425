// The root-side installer's checks, run in this process against a stand-in apt-get and a work folder of
// the test's own (the program itself is built with /usr/bin/apt-get, /var/cache/tq-manager and the build's
// key); and the program's refusal of its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/child_process.hpp"
#include "app/update_installer.hpp"
#include "release_fixtures.hpp"
#include "tq/session/testing/temp_folder.hpp"

namespace {

using namespace tq::app;
using tq::test_support::Signer;

// Builds and signs a real package, puts it where a user would have it, and stands a shell script
// in for apt-get. The script notes what it was given in files under root_, which the tests read
// after the installer returns.
struct Installer : tq::session::testing::TempFolder {
    Signer signer;
    std::string package;
    void SetUp() override {
        TempFolder::SetUp();
        package = tq::test_support::make_package(root_ / "packages", "tq-manager", "1.2.0");
        // A fatal failure in SetUp skips the test body, so no test runs on an empty package.
        ASSERT_FALSE(package.empty()) << "dpkg-deb could not build the test package";
        write(user_file(), package);
        std::filesystem::create_directories(work());
        // Mode 0700: the installer refuses a work folder that others may write.
        std::filesystem::permissions(work(), std::filesystem::perms::owner_all);
        // Writes down its arguments one per line, its environment, and the modes of $3 and of the
        // folder around it. $3 is the package, after "install" and "-y". It exits with 9 if that
        // file differs from the user's, and otherwise with APT_EXIT or 0.
        write(root_ / "apt-get", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (root_ / "apt-args").string() +
                                     "'\nenv > '" + (root_ / "apt-env").string() +
                                     "'\nstat -c '%a %U' \"$3\" \"$(dirname \"$3\")\" > '" +
                                     (root_ / "apt-modes").string() + "'\ncmp -s \"$3\" '" +
                                     user_file().string() + "' || exit 9\nexit ${APT_EXIT:-0}\n");
        std::filesystem::permissions(root_ / "apt-get", std::filesystem::perms::owner_all);
    }
    std::filesystem::path user_file() const { return root_ / "home" / "tq-manager_1.2.0_amd64.deb"; }
    std::filesystem::path work() const { return root_ / "cache"; }
    // Settings under which request() is accepted: the key matches the signer, and the installed
    // 1.0.0 is older than the offered 1.2.0. Tests change one thing at a time from here.
    InstallerSettings settings() const {
        InstallerSettings s;
        s.public_key = signer.public_key_file();
        s.installed = Version{1, 0, 0};
        s.work_root = work();
        s.apt_get = (root_ / "apt-get").string();
        return s;
    }
    // Signs the bytes in package, not the file on disk, so a test that rewrites the file must sign
    // again.
    InstallRequest request() const { return {user_file().string(), signer.signature(package), "1.2.0"}; }
    // The script writes this file first, so its presence shows that apt-get was started.
    bool apt_ran() const { return std::filesystem::exists(root_ / "apt-args"); }
};

TEST_F(Installer, InstallsACopyOnlyRootCanWriteThroughAptWithACleanEnvironment) {
    ::setenv("TQ_LEAKED", "from the caller", 1);
    auto result = install_release_package(request(), settings());
    ::unsetenv("TQ_LEAKED");
    // Success also proves that the copy equals the user's file, since the script would have ended
    // with 9 otherwise.
    EXPECT_EQ(result.code, InstallerExit::installed) << result.message;

    auto args = read(root_ / "apt-args");
    // The path handed over lies in a new folder under the work root, not in the user's home, so
    // the user cannot swap the file after the check.
    EXPECT_TRUE(args.starts_with("install\n-y\n" + work().string() + "/update-")) << args;
    EXPECT_TRUE(args.ends_with("/tq-manager_1.2.0_amd64.deb\n")) << args;
    // The first line of stat is the file and the second its folder: 600 and 700 leave both to the
    // owner alone.
    EXPECT_TRUE(read(root_ / "apt-modes").starts_with("600 ")) << read(root_ / "apt-modes");
    EXPECT_NE(read(root_ / "apt-modes").find("\n700 "), std::string::npos) << read(root_ / "apt-modes");
    auto env = read(root_ / "apt-env");
    // The variable was set in this process just before the call, so finding it here would mean the
    // caller's environment was passed on.
    EXPECT_EQ(env.find("TQ_LEAKED"), std::string::npos) << env;
    EXPECT_NE(env.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << env;
    EXPECT_NE(env.find("DEBIAN_FRONTEND=noninteractive\n"), std::string::npos) << env;
    EXPECT_TRUE(std::filesystem::is_empty(work())) << "the copy is removed";
}

TEST_F(Installer, RefusesWhatIsNotTheSignedNewerReleaseBeforeAptRuns) {
    // A second key pair, whose signatures are well formed but do not match the key in settings().
    Signer stranger;
    auto other_version = tq::test_support::make_package(root_ / "packages", "tq-manager", "1.2.1");
    auto other_name = tq::test_support::make_package(root_ / "packages", "tq-manager-tools", "1.2.0");
    struct Case {
        std::string what;
        // Changes a fresh request and fresh settings, or the files on disk, to bring about the one
        // fault the row is named for.
        std::function<void(InstallRequest&, InstallerSettings&)> arrange;
        InstallerExit code;
        std::string message;
    };
    std::string file = user_file().string();
    std::vector<Case> cases{
        {"a link to the package",
         [&](InstallRequest& r, InstallerSettings&) {
             // The link leads to the good package, so the refusal is for the link itself; the
             // message is the system's text for ELOOP.
             std::filesystem::create_symlink(user_file(), root_ / "link.deb");
             r.package = (root_ / "link.deb").string();
         },
         InstallerExit::unreadable,
         "could not open " + (root_ / "link.deb").string() + ": Too many levels of symbolic links"},
        {"a folder", [&](InstallRequest& r, InstallerSettings&) { r.package = root_.string(); },
         InstallerExit::unreadable, root_.string() + " is not a regular file"},
        {"a package over the bound",
         [&](InstallRequest&, InstallerSettings& s) { s.max_package_bytes = package.size() - 1; },
         InstallerExit::unreadable, file + " is larger than allowed"},
        {"another key's signature",
         [&](InstallRequest& r, InstallerSettings&) { r.signature = stranger.signature(package); },
         InstallerExit::bad_signature, "the package's signature is not valid: the signature does not match"},
        {"a build without a key", [&](InstallRequest&, InstallerSettings& s) { s.public_key.clear(); },
         InstallerExit::bad_signature, "this build has no public key to check updates with"},
        {"a signed package of another version",
         [&](InstallRequest& r, InstallerSettings&) {
             // Signed again with the right key, so the signature passes and the version inside the
             // package is what gets refused.
             write(user_file(), other_version);
             r.signature = signer.signature(other_version);
         },
         InstallerExit::not_the_release, "the package holds version 1.2.1 where the release names 1.2.0"},
        {"a signed package of another name",
         [&](InstallRequest& r, InstallerSettings&) {
             // The version is the expected 1.2.0 here, which leaves the package's name as the only
             // difference.
             write(user_file(), other_name);
             r.signature = signer.signature(other_name);
         },
         InstallerExit::not_the_release, "the package is tq-manager-tools, not tq-manager"},
        {"the installed version",
         [&](InstallRequest&, InstallerSettings& s) {
             // An equal version is refused as well, so a release cannot be installed over itself.
             s.installed = Version{1, 2, 0};
         },
         InstallerExit::not_newer, "version 1.2.0 is not newer than the installed 1.2.0"},
        {"a version text that is not a release's",
         [&](InstallRequest& r, InstallerSettings&) { r.version = "v1.2.0"; }, InstallerExit::usage,
         "not a release version: v1.2.0"},
        {"a work folder that others may write",
         [&](InstallRequest&, InstallerSettings&) {
             // Mode 0777 on the work folder; the loop sets it back to 0700 for the next row.
             std::filesystem::permissions(work(), std::filesystem::perms::all);
         },
         InstallerExit::no_private_folder,
         work().string() + " is not a folder that only " + (::geteuid() == 0 ? "root" : "this user") +
             " may write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier rows may have replaced the package, left a link or opened the work folder, so
        // all three are put back before each row.
        write(user_file(), package);
        std::filesystem::remove(root_ / "link.deb");
        std::filesystem::permissions(work(), std::filesystem::perms::owner_all);
        auto r = request();
        auto s = settings();
        c.arrange(r, s);
        auto result = install_release_package(r, s);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        // The script's file is not removed between rows, so if apt-get ran in one row, the later
        // rows fail here too.
        EXPECT_FALSE(apt_ran());
        EXPECT_TRUE(std::filesystem::is_empty(work())) << "no copy is left";
    }
}

TEST_F(Installer, AnAptFailureIsItsOwnExitAndLeavesNoCopy) {
    ::setenv("APT_EXIT", "100", 1);
    // Used for both runs, as only the script's content changes between them.
    auto s = settings();
    // The stand-in reads APT_EXIT only if the environment reached it: it must not.
    auto result = install_release_package(request(), s);
    ::unsetenv("APT_EXIT");
    // With APT_EXIT passed on, the script would have ended with 100 and the result would be
    // apt_failed.
    EXPECT_EQ(result.code, InstallerExit::installed) << "the caller's environment reached apt-get";

    // Only the text is replaced, so this relies on the file keeping the execute permission that
    // SetUp gave it.
    write(root_ / "apt-get",
          "#!/bin/sh\necho 'E: Could not get lock /var/lib/dpkg/lock-frontend.' >&2\nexit 100\n");
    result = install_release_package(request(), s);
    EXPECT_EQ(result.code, InstallerExit::apt_failed);
    // The message names the program and its exit code; what apt-get printed is not part of it.
    EXPECT_EQ(result.message, s.apt_get + " ended with exit code 100");
    EXPECT_TRUE(std::filesystem::is_empty(work()));
}

TEST(InstallerArguments, AreExactlyAnAbsolutePackagePathASignatureAndAVersion) {
    // The count passed below includes the program's name, so three arguments make 4.
    const char* good[] = {"tq-update-install", "/home/u/p.deb", "c2ln", "1.2.0"};
    auto parsed = parse_installer_arguments(4, good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->package, "/home/u/p.deb");
    EXPECT_EQ(parsed->signature, "c2ln");
    EXPECT_EQ(parsed->version, "1.2.0");
    // Only the leading folder is missing, so the refusal is for the relative path.
    const char* relative[] = {"tq-update-install", "p.deb", "c2ln", "1.2.0"};
    EXPECT_FALSE(parse_installer_arguments(4, relative));
    const char* empty[] = {"tq-update-install", "/p.deb", "", "1.2.0"};
    EXPECT_FALSE(parse_installer_arguments(4, empty));
    // An extra argument is refused rather than ignored, even one that looks like an option.
    const char* more[] = {"tq-update-install", "/p.deb", "c2ln", "1.2.0", "--key=x"};
    EXPECT_FALSE(parse_installer_arguments(5, more));
    // The accepted list cut to three entries, which leaves out the version.
    EXPECT_FALSE(parse_installer_arguments(3, good));
}

TEST(InstallerProgram, RefusesAnyOtherArguments) {
    // Runs the built program itself with the version missing, to see the refusal as an exit code
    // and a text.
    auto run = run_child({TQ_UPDATE_INSTALLER, "/p.deb", "c2ln"}, clean_environment());
    ASSERT_EQ(run.spawn_error, 0);
    // The exit status means something only if the program ended by itself, so this must hold
    // before the next line reads it.
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), static_cast<int>(InstallerExit::usage));
    EXPECT_EQ(run.output, "usage (as root): tq-update-install PACKAGE SIGNATURE VERSION\n");
}

}  // namespace
