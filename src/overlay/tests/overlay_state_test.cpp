// The overlay's state and commands: the link token on disk, starting, restarting, stopping, publishing.

#include "tq/overlay/overlay_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "http_client.hpp"
#include "tq/core/testing/file_size_limit.hpp"
#include "tq/overlay/token.hpp"

namespace tq::overlay {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A missing file reads as "", so a comparison fails instead of the test throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folders and replaces what the file held.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Stricter than the check on stored tokens, which also takes capitals: it tells a freshly made
// token from the mixed-case one a test writes.
bool is_lower_hex_token(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The token is the last thing in the link, so it runs to the end of the string.
std::string token_of(const std::string& url) {
    return url.substr(url.find("?k=") + 3);
}

// Gives each test its own state and a folder that doesn't exist yet, so a start has to create it.
// The state sits in an optional because its options are filled in during SetUp and because
// TearDown must destroy it before the folder is removed.
class OverlayStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tq-overlay-" + std::to_string(std::random_device{}()));
        OverlayServerOptions options;
        options.keep_alive = 200ms;
        options.head_timeout = 500ms;
        state.emplace(options);
    }
    void TearDown() override {
        (void)overlay_stop(*state);
        // The server is stopped and the state gone before the files they may use are deleted.
        state.reset();
        fs::remove_all(folder);
    }

    // Makes a full request with the Host line a browser would send for this address, and keeps
    // only the status line.
    std::string status_of(std::uint16_t port, const std::string& target) {
        return testing::status_line(testing::get(port, target, "127.0.0.1:" + std::to_string(port)));
    }

    fs::path folder;
    std::optional<OverlayState> state;
    fs::path token_file() const { return folder / "app" / "overlay-token"; }
    fs::path data() const { return folder / "app"; }
};

// Follows one token through a first start, a restart on the same port and a start after a stop.
// The link must survive all three, since a page already set up with it would otherwise lose its
// access.
TEST_F(OverlayStateTest, AFirstStartMakesAndStoresATokenThatLaterStartsReuse) {
    auto info = overlay_start(*state, data(), 0);
    ASSERT_TRUE(info.ok()) << info.error();
    const std::string first_token = token_of(info->url);
    EXPECT_TRUE(is_lower_hex_token(first_token));
    EXPECT_EQ(info->url, "http://127.0.0.1:" + std::to_string(info->port) + "/overlay?k=" + first_token);
    EXPECT_EQ(read_file(token_file()), first_token);
    struct stat st {};
    ASSERT_EQ(::stat(token_file().c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(status_of(info->port, "/overlay?k=" + first_token), "HTTP/1.1 200 OK");

    // Twice on the same port: the first server stops before the second binds, and the link is the same.
    auto again = overlay_start(*state, data(), info->port);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->url, info->url);
    EXPECT_EQ(status_of(info->port, "/overlay?k=" + first_token), "HTTP/1.1 200 OK");

    // Stopping ends the server but leaves the token file, which is what lets the next start offer
    // the same token.
    ASSERT_TRUE(overlay_stop(*state).ok());
    EXPECT_FALSE(state->running_port());
    EXPECT_EQ(read_file(token_file()), first_token);
    auto after_stop = overlay_start(*state, data(), 0);
    ASSERT_TRUE(after_stop.ok());
    // Only the tokens are compared, because port 0 may give a different port this time.
    EXPECT_EQ(token_of(after_stop->url), first_token);
}

TEST_F(OverlayStateTest, AStoredTokenIsUsedAsStoredOnlyWhenItIsExactly32HexDigits) {
    // Mixed case and a final newline: the newline is trimmed for the link, the case is kept.
    write_file(token_file(), "0123456789ABCDEF0123456789abcDEF\n");
    auto info = overlay_start(*state, data(), 0);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(token_of(info->url), "0123456789ABCDEF0123456789abcDEF");
    EXPECT_EQ(read_file(token_file()), "0123456789ABCDEF0123456789abcDEF\n") << "the file is not rewritten";

    // One too short, one too long, then two of the right length, 31 + 1 with a letter past f and
    // 15 + 1 + 16 with a space inside, and an empty file. Each has to be replaced by a new token,
    // in the file as well as in the link.
    for (const std::string& bad : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "g",
                                   std::string(15, 'a') + " " + std::string(16, 'a'), std::string()}) {
        SCOPED_TRACE(bad);
        write_file(token_file(), bad);
        // The state still runs the server from the round before, so each start is also a restart.
        auto replaced = overlay_start(*state, data(), 0);
        ASSERT_TRUE(replaced.ok());
        EXPECT_TRUE(is_lower_hex_token(token_of(replaced->url)));
        EXPECT_EQ(read_file(token_file()), token_of(replaced->url));
    }
}

// Covers both ends of storing: a stale temporary file must not get in the way, and a failed store
// must not take down a working server.
TEST_F(OverlayStateTest, ALeftOverTemporaryFileIsReplacedAndAnUnwritableFolderIsAnIoError) {
    write_file(folder / "app" / "overlay-token.tmp", "stale");
    auto info = overlay_start(*state, data(), 0);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_FALSE(fs::exists(folder / "app" / "overlay-token.tmp"));

    // The folder is a file: storing a new link fails before the running server is touched.
    write_file(folder / "blocked", "");
    // A regular file stands where the folder should be, so the token can't be stored there.
    auto failed = overlay_renew_link(*state, folder / "blocked", 0);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, tq::core::ErrorCode::IoError) << failed.error();
    // The same port as before shows that the old server is still up.
    EXPECT_EQ(state->running_port(), info->port);
}

// Renewing works with the overlay off as well as on, and starts the server in both cases.
TEST_F(OverlayStateTest, RenewingMakesANewTokenAndRefusesTheOldLink) {
    auto renewed_while_off = overlay_renew_link(*state, data(), 0);
    ASSERT_TRUE(renewed_while_off.ok());
    const std::string first = token_of(renewed_while_off->url);
    // Renewed on the same port, so the refusal below comes from the new token and not from a port
    // nobody listens on.
    auto renewed = overlay_renew_link(*state, data(), renewed_while_off->port);
    ASSERT_TRUE(renewed.ok());
    const std::string second = token_of(renewed->url);
    EXPECT_NE(first, second);
    EXPECT_EQ(read_file(token_file()), second);
    // The old link reaches the server and is turned away, while the new one is let in.
    EXPECT_EQ(status_of(renewed->port, "/overlay?k=" + first), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(status_of(renewed->port, "/overlay?k=" + second), "HTTP/1.1 200 OK");
}

TEST_F(OverlayStateTest, APortHeldElsewhereIsPortInUseAndLeavesTheOverlayOff) {
    auto running = overlay_start(*state, data(), 0);
    ASSERT_TRUE(running.ok());
    // A second, independent state takes a port of its own and stands in for another program.
    OverlayState other;
    auto holder = overlay_start(other, folder / "other", 0);
    ASSERT_TRUE(holder.ok());

    auto taken = overlay_start(*state, data(), holder->port);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(),
              tq::core::CommandError::of(tq::core::ErrorCode::PortInUse,
                                         std::make_error_code(std::errc::address_in_use).message()));
    // The running server is stopped before the new port is tried, so a failed bind leaves neither:
    // no port is reported and the old one no longer accepts connections.
    EXPECT_FALSE(state->running_port());
    EXPECT_FALSE(testing::Connection(running->port).connected());
    (void)overlay_stop(other);
}

// A view of exactly the limit is accepted, one byte more is refused. The different fill letters
// show which of the two is kept.
TEST_F(OverlayStateTest, PublishKeepsTheLastViewUpTo262144Bytes) {
    ASSERT_TRUE(overlay_publish(*state, std::string(max_view_bytes, 'a')).ok());
    EXPECT_EQ(state->view()->version, 1u);
    auto too_large = overlay_publish(*state, std::string(max_view_bytes + 1, 'b'));
    ASSERT_FALSE(too_large.ok());
    EXPECT_EQ(too_large.error(), tq::core::CommandError::of(tq::core::ErrorCode::TooLarge));
    // A refused view must not raise the version either, as the content it stands for hasn't
    // changed.
    EXPECT_EQ(state->view()->version, 1u);
    EXPECT_EQ(*state->view()->view, std::string(max_view_bytes, 'a'));
    EXPECT_TRUE(overlay_stop(*state).ok()) << "stopping with no server answers null";
}

// The view is published with no server running, so it has to be kept in the state and sent when a
// client first connects.
TEST_F(OverlayStateTest, AViewPublishedBeforeAnyServerReachesTheFirstClient) {
    ASSERT_TRUE(overlay_publish(*state, R"({"sections":[]})").ok());
    auto info = overlay_start(*state, data(), 0);
    ASSERT_TRUE(info.ok());
    testing::Connection stream(info->port);
    // Uses localhost as the host name, where the other requests use 127.0.0.1.
    stream.send("GET /events?k=" + token_of(info->url) +
                " HTTP/1.1\r\nHost: localhost:" + std::to_string(info->port) + "\r\n\r\n");
    // The ready line has no brace, so the marker first matches at the end of the view event. By
    // then both parts have arrived and their order can be checked.
    EXPECT_NE(stream.read_until("}\n\n").find(": ready\n\nevent: view\ndata: {\"sections\":[]}\n\n"),
              std::string::npos);
}

// Two tokens of 16 random bytes each are equal by chance once in 2^128, so a match means the
// random source wasn't used.
TEST(OverlayToken, IsMadeFromTheRandomSourceAsLowerCaseHex) {
    auto a = make_token();
    auto b = make_token();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_TRUE(is_lower_hex_token(a.value()));
    EXPECT_NE(a.value(), b.value());
}

// Under umask 022 a plainly made folder would come out as 0755. Finding owner-only access on both
// levels shows that the mode is set on purpose and not left to the umask.
TEST(OverlayToken, TheFolderThatHoldsItIsPrivateWhateverTheUmask) {
    const fs::path state = fs::temp_directory_path() / ("tq-overlay-state-" + std::to_string(::getpid()));
    fs::remove_all(state);
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    // The umask belongs to the whole process, so it is put back before the test ends.
    const mode_t saved = ::umask(022);
    // The first start on a new machine makes the local state folder and its parent.
    ASSERT_TRUE(store_token(state / "app" / "overlay-token", "0123456789abcdef0123456789abcdef").ok());
    EXPECT_EQ(mode(state), fs::perms::owner_all);
    EXPECT_EQ(mode(state / "app"), fs::perms::owner_all);
    // A folder an earlier version left listable by all is closed at the next store.
    fs::permissions(state / "app", fs::perms(0755));
    // The folder already exists here, so this checks that storing tightens an old folder as well
    // as making a new one private.
    ASSERT_TRUE(store_token(state / "app" / "overlay-token", "0123456789abcdef0123456789abcdef").ok());
    EXPECT_EQ(mode(state / "app"), fs::perms::owner_all);
    ::umask(saved);
    fs::remove_all(state);
}

// A partial token on disk would be as bad as none, so a write that stops early has to be reported
// and cleaned up.
TEST(OverlayToken, AStoreCutShortFailsAndLeavesNeitherTheTokenNorItsTemporaryFile) {
    const fs::path folder = fs::temp_directory_path() / ("tq-overlay-token-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // A file-size limit below the token's 32 characters makes the write stop partway.
    tq::core::Result<void, tq::core::CommandError> stored;
    // Only the store runs under the limit of 8 bytes; its result is kept outside the lambda so
    // that the checks run without it.
    tq::core::testing::with_file_size_limit(
        8, [&] { stored = store_token(folder / "overlay-token", "0123456789abcdef0123456789abcdef"); });

    ASSERT_FALSE(stored.ok());
    // The system's own text for EFBIG, which reaches the caller as the message of the IoError.
    EXPECT_EQ(stored.error(), tq::core::CommandError::of(tq::core::ErrorCode::IoError, "File too large"));
    EXPECT_TRUE(fs::is_empty(folder)) << "neither overlay-token nor overlay-token.tmp";
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tq::overlay
