#pragma once
// Verifying an e-mail sign-in code from the native side. The session token comes only in the verification's
// answer, and a reload of the page loses that answer while the server has already used the code; so the
// token is kept in the token store before the page is answered, and a page that asks again for the same
// code while the verification runs (or shortly after it ended) is given that verification's answer instead
// of spending the code a second time.

#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/auth_tokens.hpp"
#include "app/dispatcher.hpp"
#include "tq/shell/http_client.hpp"

namespace tq::app {

struct EmailSignIn {
    /// The account API's origin, from the build settings only; empty turns the command off.
    explicit EmailSignIn(std::string api_origin,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

    std::string api_origin;
    std::chrono::milliseconds timeout;
    /// How long an accepted verification's answer is given again to a reloaded page asking for the same code,
    /// while its token is still the one kept.
    std::chrono::milliseconds keep_answer{60000};
    shell::HttpClient http;

    struct Attempt {
        std::uint64_t id = 0;
        std::string email;
        std::string otp;
        std::shared_future<CommandResult> answer;
        bool done = false;
        std::chrono::steady_clock::time_point finished;
        /// The token the accepted answer left in the token store.
        std::optional<std::string> kept_token;
    };
    std::mutex mutex;
    std::optional<Attempt> last;
    std::uint64_t next_id = 1;
};

/// One or more characters other than blanks and "@", one "@", then such characters with a dot between them;
/// at most 320 bytes, no control characters.
bool valid_sign_in_email(std::string_view email);
/// 1 to 64 bytes, each 0x21..0x7E.
bool valid_sign_in_code(std::string_view otp);

/// POST "/auth/sign-in/email-otp" {"email", "otp"} to the account API. The answer is the HTTP answer as the
/// page's fetch reads it (status, statusText, headers, body in base64) and `kept`: whether the token of a
/// successful answer (a valid user in the body, a valid "set-auth-token" header) is now in the token store.
CommandResult verify_email_code(EmailSignIn& sign_in, const TokenStore& store, std::string_view email,
                                std::string_view otp);

void register_email_sign_in_commands(CommandTable& table);

}  // namespace tq::app
