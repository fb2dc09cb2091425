/*
 * Spends an e-mail sign-in code against the account API once, and lets repeated requests for the
 * same code share that one answer. The command handler reads its arguments and hands them to
 * verify_email_code, which under the mutex either joins the attempt in `last` or records a new one
 * there. The caller that recorded it sends the request with the mutex released, stores the token,
 * fulfils the promise and then settles the attempt under the mutex. Accepted attempts stay for
 * keep_answer; others are dropped.
 */
#include "app/email_sign_in.hpp"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/build_settings.hpp"
#include "app/origin.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/shell/protocol.hpp"

namespace tq::app {

using tq::core::err;

namespace {

// Joined directly to api_origin, so this leading slash is the only separator between the two.
constexpr std::string_view verify_path = "/auth/sign-in/email-otp";

// Header names compare without regard to case, so "Set-Auth-Token" matches "set-auth-token". Only
// A to Z are folded, which keeps the result independent of the locale.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The user as the page accepts it: a non-empty id, a name, and an e-mail address or none.
bool valid_user(const nlohmann::json& body) {
    // Text that failed to parse arrives here as a discarded JSON value, which is no object, so it
    // is refused without a separate check.
    if (!body.is_object()) return false;
    auto user = body.find("user");
    if (user == body.end() || !user->is_object()) return false;
    auto id = user->find("id");
    auto name = user->find("name");
    auto email = user->find("email");
    // The type test must come before get_ref, which throws when the value is not a string.
    if (id == user->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return false;
    if (name == user->end() || !name->is_string()) return false;
    return email == user->end() || email->is_null() || email->is_string();
}

// What send_verification hands back: the answer for the callers, plus the facts that decide how
// long the attempt is remembered.
struct Verification {
    CommandResult result;
    /// The server accepted the code, after which asking again could only fail.
    bool accepted = false;
    /// The token now in the token store, if the answer's token was kept.
    std::optional<std::string> kept_token;
};

// Blocks the calling thread until the HTTP client calls back. It takes no lock itself, and
// verify_email_code calls it with the mutex released, so a second request for the same code can
// find the running attempt meanwhile.
Verification send_verification(EmailSignIn& s, const TokenStore& store, std::string_view email,
                               std::string_view otp) {
    std::string body;
    tq::core::JsonWriter(body).begin_object().field("email", email).field("otp", otp).end_object();
    // Only the API's own verification address is ever asked.
    std::string target = s.api_origin + std::string(verify_path);
    nlohmann::json args = {
        {"method", "POST"},
        {"url", target},
        {"headers", nlohmann::json::array({nlohmann::json::array({"Accept", "application/json"}),
                                           nlohmann::json::array({"Content-Type", "application/json"})})},
        {"body", body},
        {"maxRedirections", 0},
        {"connectTimeout", static_cast<std::uint64_t>(s.timeout.count())}};
    std::promise<std::pair<bool, std::string>> sent;
    auto reply = sent.get_future();
    // The predicate accepts a URL only if its normalized form equals the target exactly, so
    // api_origin has to be written in normalized form already. The callback refers to the local
    // promise, and the wait below keeps that promise in place until the result is delivered.
    s.http.fetch(
        args, [target](const shell::ParsedUrl& url) { return url.normalized == target; },
        [&sent](bool ok, std::string result) {
            sent.set_value({ok, std::move(result)});
        });
    auto [ok, text] = reply.get();
    if (!ok) return {err(CommandError::sentence(std::move(text))), false, std::nullopt};

    auto answer = nlohmann::json::parse(text, nullptr, false);
    if (!answer.is_object()) return {err(CommandError::sentence("unreadable answer")), false, std::nullopt};
    // An answer without a status reads as 0, which lies outside 200 to 299 and therefore counts as
    // not accepted.
    std::int64_t status = answer.value("status", std::int64_t{0});
    std::optional<std::string> token;
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& pair : answer.value("headers", nlohmann::json::array())) {
        // Entries that are not a pair of strings are dropped, both here and from the answer
        // rebuilt for the page.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
        headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        // When the header occurs more than once, the last value wins.
        if (ascii_iequal(headers.back().first, "set-auth-token")) token = headers.back().second;
    }
    bool kept = false;
    // The token is stored only if the status, the token and the user in the decoded body all pass.
    // A 2xx answer that fails one of the latter two still counts as accepted, with `kept` false.
    if (status >= 200 && status < 300 && token && valid_token(*token)) {
        auto bytes = shell::base64_decode(answer.value("body", std::string()));
        if (bytes && valid_user(nlohmann::json::parse(*bytes, nullptr, false))) {
            // A failure here leaves the keeping to the page, which then holds the token in memory.
            kept = static_cast<bool>(auth_token_set_inner(store, s.api_origin, *token));
        }
    }
    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_object().field("status", status).field("statusText", answer.value("statusText", std::string()));
    w.key("headers").begin_array();
    for (const auto& [name, value] : headers)
        w.begin_array().string(name).string(value).end_array();
    w.end_array().field("body", answer.value("body", std::string())).field("kept", kept).end_object();
    // An HTTP refusal such as 401 is still a successful command result carrying that status; only
    // `accepted` tells it apart, and that keeps it from being given again.
    return {std::move(out), status >= 200 && status < 300, kept ? token : std::nullopt};
}

// An accepted answer is given again only while its token is still the one kept: once the user has signed out
// (or signed in anew), a reload must not be handed the revoked token.
bool still_kept(const EmailSignIn& s, const TokenStore& store, const EmailSignIn::Attempt& attempt) {
    // With no token kept there is nothing in the store to compare, so keep_answer alone limits the
    // reuse.
    if (!attempt.kept_token) return true;
    auto current = auth_token_get_inner(store, s.api_origin);
    return current && current.value() == attempt.kept_token;
}

}  // namespace

// The one limit serves as the client's two time limits here and as connectTimeout in each request.
EmailSignIn::EmailSignIn(std::string origin, std::chrono::milliseconds limit)
    : api_origin(std::move(origin)),
      timeout(limit),
      http(shell::HttpLimits{1u << 20, static_cast<long>(limit.count()), static_cast<long>(limit.count())}) {}

bool valid_sign_in_email(std::string_view email) {
    if (email.empty() || email.size() > 320) return false;
    auto at = email.find('@');
    if (at == 0 || at == std::string_view::npos) return false;
    for (char c : email) {
        auto u = static_cast<unsigned char>(c);
        // Refuses the space, control characters and DEL. Bytes from 0x80 up pass, so non-ASCII
        // addresses are allowed.
        if (u < 0x21 || u == 0x7F) return false;
    }
    auto domain = email.substr(at + 1);
    if (domain.find('@') != std::string_view::npos) return false;
    auto dot = domain.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

bool valid_sign_in_code(std::string_view otp) {
    return otp.size() <= 64 && valid_token(otp);
}

CommandResult verify_email_code(EmailSignIn& s, const TokenStore& store, std::string_view email,
                                std::string_view otp) {
    // These checks run before an attempt is recorded, so refused input neither replaces `last` nor
    // reaches the server.
    if (!valid_sign_in_email(email)) return err(CommandError::of(ErrorCode::InvalidEmail));
    if (!valid_sign_in_code(otp)) return err(CommandError::of(ErrorCode::InvalidCode));
    if (!check_origin(s.api_origin)) return err(CommandError::of(ErrorCode::InvalidOrigin));

    std::promise<CommandResult> promise;
    // Shared, because the caller that sends the request and those that join it all read the same
    // result.
    std::shared_future<CommandResult> answer;
    // Ids start at 1, so 0 marks a caller that joined an existing attempt.
    std::uint64_t own = 0;
    {
        std::lock_guard lock(s.mutex);
        auto& last = s.last;
        bool same = last && last->email == email && last->otp == otp;
        // A running attempt is joined whatever its age. A finished one must be younger than
        // keep_answer: with 60000 ms, a request after 59 s gets the old answer, while one at
        // exactly 60 s sends the code again.
        bool reusable =
            same && (!last->done || (std::chrono::steady_clock::now() - last->finished < s.keep_answer &&
                                     still_kept(s, store, *last)));
        if (reusable) {
            answer = last->answer;
        } else {
            own = s.next_id++;
            answer = promise.get_future().share();
            // Only one attempt is remembered, so a different address or code displaces the
            // previous one even while it runs. Callers already waiting hold their own copy of the
            // future and still get their answer.
            last = EmailSignIn::Attempt{own, std::string(email), std::string(otp), answer, false,
                                        {},  std::nullopt};
        }
    }
    // A joining caller waits here, after the mutex is released; waiting under it would stop the
    // sender from settling the attempt.
    if (own == 0) return answer.get();

    auto verification = send_verification(s, store, email, otp);
    promise.set_value(std::move(verification.result));
    std::lock_guard lock(s.mutex);
    // Another code may have taken over `last` during the request. If this was attempt 1 and `last`
    // now holds attempt 2, it must be left alone.
    if (s.last && s.last->id == own) {
        // A refusal or a failure to reach the server is not given again: asking anew may succeed.
        if (verification.accepted) {
            s.last->done = true;
            s.last->finished = std::chrono::steady_clock::now();
            s.last->kept_token = std::move(verification.kept_token);
        } else {
            s.last.reset();
        }
    }
    return answer.get();
}

void register_email_sign_in_commands(CommandTable& table) {
    // Runs on the worker pool, since the handler blocks for the whole HTTP exchange. Argument
    // errors are reported before missing state.
    table.add({"auth_email_sign_in", Mode::async, [](const Args& args, States& states) -> CommandResult {
                   auto email = args.text("email");
                   if (!email) return err(email.error());
                   auto otp = args.text("otp");
                   if (!otp) return err(otp.error());
                   auto sign_in = states.get<EmailSignIn>();
                   if (!sign_in) return err(CommandError::sentence("state not managed: EmailSignIn"));
                   auto store = token_store(states);
                   if (!store) return err(store.error());
                   return verify_email_code(*sign_in, store.value(), email.value(), otp.value());
               }});
}

}  // namespace tq::app
