/*
 * Checks verify_email_code against an HTTP server on the loopback address and a token store backed
 * by a keyring in memory. A test sets the server's answer for the sign-in path, runs the
 * verification and then compares the answer for the page, the token left in the store and the
 * number of requests received. The request count is what tells a remembered answer from a new
 * verification. Tests that repeat a code depend on using the same EmailSignIn, since it is the
 * object shared by the calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include <nlohmann/json.hpp>

#include "app/email_sign_in.hpp"
#include "fake_keyring.hpp"
#include "loopback_server.hpp"
#include "tq/core/testing/failure_text.hpp"
#include "tq/shell/protocol.hpp"

namespace {

using namespace tq::app;
using tq::test_support::FakeKeyring;
using tq::test_support::LoopbackServer;
namespace fs = std::filesystem;

const std::string path = "/auth/sign-in/email-otp";
const std::string user_body = R"({"user":{"id":"u1","email":"a@mail.example","name":"Ann"}})";

// Member order matters: the store takes the keyring's address and sign_in takes the server's
// origin, so both must be built earlier. The origin is read before SetUp starts the server. The
// process id in the folder name keeps parallel runs apart.
struct EmailSignInTest : ::testing::Test {
    LoopbackServer server;
    FakeKeyring keyring;
    fs::path folder = fs::temp_directory_path() / ("tq-email-sign-in-" + std::to_string(::getpid()));
    TokenStore store{"com.qorvelan.tqmanager", SessionPaths{folder / "cloud-session.json"}, &keyring};
    EmailSignIn sign_in{server.origin(), std::chrono::milliseconds(5000)};

    void SetUp() override { server.start(); }
    // remove_all accepts a folder that was never created, so a test need not have written a file.
    void TearDown() override { fs::remove_all(folder); }
    // A failed read and an absent token both come out as nullopt.
    std::optional<std::string> kept_token() {
        auto token = auth_token_get_inner(store, server.origin());
        return token ? token.value() : std::nullopt;
    }
    // Needs a successful result, so callers check it first or expect success; the value is JSON
    // text.
    static nlohmann::json answer_of(const CommandResult& result) {
        return nlohmann::json::parse(result.value());
    }
};

TEST_F(EmailSignInTest, KeepsTheTokenBeforeAnsweringAndPassesTheAnswerOn) {
    server.routes[path] = {200, user_body, "Set-Auth-Token: tok-123\r\n"};
    auto result = verify_email_code(sign_in, store, "a@mail.example", "123456");
    ASSERT_TRUE(result) << result.error();
    auto answer = answer_of(result);
    EXPECT_EQ(answer["status"], 200);
    EXPECT_EQ(answer["kept"], true);
    // The server's body travels as base64 inside the JSON answer and is decoded before it is
    // compared.
    EXPECT_EQ(tq::shell::base64_decode(answer["body"].get<std::string>()).value(), user_body);
    // The token is in the store whether or not anybody is left to read the answer.
    EXPECT_EQ(kept_token(), "tok-123");
    auto request = server.received().at(0);
    EXPECT_TRUE(request.starts_with("POST " + path + " HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(request.find("Accept: application/json\r\n"), std::string::npos);
    EXPECT_TRUE(request.ends_with(R"({"email":"a@mail.example","otp":"123456"})")) << request;
}

TEST_F(EmailSignInTest, KeepsNothingTheSignInPageWouldRefuse) {
    struct Case {
        const char* name;
        LoopbackServer::Answer answer;
    };
    // Each case spoils one condition: the status, the presence of a token, its characters, the
    // user's id or the form of the body. One fault is enough for nothing to be kept.
    const Case cases[] = {
        {"wrong code", {400, R"({"code":"INVALID_OTP"})", "Set-Auth-Token: tok-1\r\n"}},
        {"no token", {200, user_body}},
        {"token with a blank", {200, user_body, "Set-Auth-Token: tok 1\r\n"}},
        {"user without id", {200, R"({"user":{"id":"","name":"Ann"}})", "Set-Auth-Token: tok-1\r\n"}},
        {"body not JSON", {200, "<html>", "Set-Auth-Token: tok-1\r\n"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        server.routes[path] = c.answer;
        // A new code for each case makes it a verification of its own, so no case can be given
        // another's answer.
        auto result = verify_email_code(sign_in, store, "a@mail.example", "code-" + std::to_string(n++));
        // A refusal by the server is still a successful result: its status is passed on and kept
        // is false.
        ASSERT_TRUE(result) << c.name;
        auto answer = answer_of(result);
        EXPECT_EQ(answer["status"], c.answer.status) << c.name;
        EXPECT_EQ(answer["kept"], false) << c.name;
        EXPECT_EQ(kept_token(), std::nullopt) << c.name;
    }
}

TEST_F(EmailSignInTest, RefusesBadInputAndAnUnsetApiWithoutARequest) {
    struct Case {
        std::string email, otp, origin, failure;
    };
    // The long address has 310 letters plus the 13 characters of the domain part with its at sign,
    // 323 in all, and the long code has 65 digits. Even a trailing slash makes an origin invalid.
    const Case cases[] = {
        {"no-dot@example", "1", server.origin(), "invalid-email"},
        {"two@at@mail.example", "1", server.origin(), "invalid-email"},
        {"a b@mail.example", "1", server.origin(), "invalid-email"},
        {std::string(310, 'a') + "@mail.example", "1", server.origin(), "invalid-email"},
        {"a@mail.example", "", server.origin(), "invalid-code"},
        {"a@mail.example", "12 34", server.origin(), "invalid-code"},
        {"a@mail.example", std::string(65, '1'), server.origin(), "invalid-code"},
        {"a@mail.example", "1", "", "invalid-origin"},
        {"a@mail.example", "1", server.origin() + "/", "invalid-origin"},
    };
    for (const auto& c : cases) {
        // The origin is fixed at construction, so each case needs its own object.
        EmailSignIn other(c.origin);
        auto result = verify_email_code(other, store, c.email, c.otp);
        ASSERT_FALSE(result) << c.email << " " << c.otp;
        EXPECT_EQ(result.error(), tq::core::testing::read_failure_text(c.failure)) << c.email << " " << c.otp;
        EXPECT_TRUE(result.error().code) << c.email << " " << c.otp;
    }
    // One check after the loop covers all the cases: a single request from any of them would make
    // the count differ from zero.
    EXPECT_EQ(server.requests, 0);
}

TEST_F(EmailSignInTest, AReloadedPageAskingForTheSameCodeJoinsTheVerificationInsteadOfSpendingTheCodeAgain) {
    // The 300 ms delay keeps the first verification open when the second call starts about 100 ms
    // later, so that call meets it in flight. The third call comes after the answer and gets the
    // remembered one.
    server.routes[path] = {200, user_body, "Set-Auth-Token: tok-9\r\n", std::chrono::milliseconds(300)};
    auto first = std::async(std::launch::async,
                            [&] { return verify_email_code(sign_in, store, "a@mail.example", "777"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto second = verify_email_code(sign_in, store, "a@mail.example", "777");
    auto after = verify_email_code(sign_in, store, "a@mail.example", "777");
    ASSERT_TRUE(second);
    EXPECT_EQ(answer_of(second)["kept"], true);
    EXPECT_EQ(first.get().value(), second.value());
    EXPECT_EQ(after.value(), second.value());
    EXPECT_EQ(server.requests, 1);
    // Another code is a verification of its own, and a refused one may be tried again.
    server.routes[path] = {503, R"({"error":"internal"})"};
    EXPECT_EQ(answer_of(verify_email_code(sign_in, store, "a@mail.example", "778"))["status"], 503);
    server.routes[path] = {200, user_body, "Set-Auth-Token: tok-10\r\n"};
    EXPECT_EQ(answer_of(verify_email_code(sign_in, store, "a@mail.example", "778"))["kept"], true);
    // One request for code 777 and two for 778: the 503 was not remembered, so the same code went
    // out again.
    EXPECT_EQ(server.requests, 3);
    EXPECT_EQ(kept_token(), "tok-10");
}

TEST_F(EmailSignInTest, AnAnswerWhoseTokenWasClearedIsNotGivenAgain) {
    server.routes[path] = {200, user_body, "Set-Auth-Token: tok-1\r\n"};
    ASSERT_TRUE(verify_email_code(sign_in, store, "a@mail.example", "555"));
    // Signing out clears the token: a reload asking with the same code must reach the server, which refuses
    // the spent code, instead of being handed the revoked token.
    ASSERT_TRUE(auth_token_clear_inner(store, server.origin()));
    server.routes[path] = {401, R"({"error":"used"})"};
    EXPECT_EQ(answer_of(verify_email_code(sign_in, store, "a@mail.example", "555"))["status"], 401);
    // The second request shows that a remembered answer is given only while its token is still in
    // the store.
    EXPECT_EQ(server.requests, 2);
    EXPECT_EQ(kept_token(), std::nullopt);
}

TEST_F(EmailSignInTest, AnUnreachableServerIsAFailureOfTheRequest) {
    // Nothing is expected to listen on port 1, so the connection fails, within two seconds at the
    // latest.
    EmailSignIn away("http://127.0.0.1:1", std::chrono::milliseconds(2000));
    auto result = verify_email_code(away, store, "a@mail.example", "1");
    // A 400 or 503 comes back as an answer with its status, but without any response the result
    // itself is the failure.
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
}

}  // namespace
