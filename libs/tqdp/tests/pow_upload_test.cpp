/*
 * Runs complete uploads against a fake HTTP service in the test process. The call to
 * upload_with_pow fetches a challenge from the service's /pow address, solves it and posts the
 * message as a form with the solution. The tests pin the form's fields and encoding, the error
 * text for a failure at each stage, and the requests the service received, which shows when
 * nothing was sent. Most challenges have an empty wanted string, which any solution meets, so
 * those tests spend no time on the search.
 */
#include <gtest/gtest.h>

#include "tq/tqdp/pow_upload.hpp"
#include "tq/tqdp/testing/fake_service.hpp"

namespace tq::tqdp {
namespace {

using testing::FakeService;
using testing::HttpReply;
using testing::HttpRequest;

// Used both to build the client and to check the header that arrives at the service.
constexpr const char* agent = "tolvane-manager/0.1.0 (+https://example.org/releases)";

// The default body contains quotes, blanks and an ampersand, so a missing escape would break the
// form apart.
Upload upload_to(const std::string& base,
                 std::string body = R"({"Orders":[{"Id":1,"ItemTypeId":"T4 & more"}]})") {
    Upload upload;
    // The part up to /pow is also where the challenge is fetched from, so an upload address
    // without it is refused.
    upload.url = base + "/pow/marketorders.ingest";
    upload.body = std::move(body);
    upload.server = 2;
    upload.captured = 5;
    upload.count = 1;
    return upload;
}

// Answers the challenge request with `challenge` and the upload with `upload`.
FakeService::Handler service(HttpReply challenge, HttpReply upload = {200, "ok", "text/plain", {}}) {
    // Copies both replies into the handler, which goes on being called after this function has
    // returned.
    return [challenge, upload](const HttpRequest& request) {
        if (request.method == "GET" && request.target == "/pow") return challenge;
        if (request.method == "POST" && request.target == "/pow/marketorders.ingest") return upload;
        // A wrong method or path gets a 404 and so appears as a failed upload instead of passing
        // unnoticed.
        return HttpReply{404, "", "text/plain", {}};
    };
}

// The long default suits tests that expect an answer. Tests that wait for a timeout pass a shorter
// one.
std::shared_ptr<TqdpClient> client(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
    ClientOptions options;
    options.timeout = timeout;
    return build_client(agent, options).value();
}

TEST(BuildClient, RefusesAUserAgentThatDoesNotNameThisApp) {
    // Blank names are refused, and so is any position of the lower-case tolvanedata-client within
    // the text.
    for (const char* bad : {"", "  \t", "tolvanedata-client/1.0", "x tolvanedata-client"})
        EXPECT_EQ(build_client(bad).error(), "A User-Agent naming this app is required.") << bad;
    // The comparison respects case, so this spelling is accepted.
    EXPECT_TRUE(build_client("Tolvanedata-Client"));
}

TEST(UploadWithPow, ChallengeSolutionAndForm) {
    // The key mixes a blank, form separators and a non-ASCII letter to test the encoding, and the
    // unknown extra member must be ignored.
    FakeService fake(
        service({200, R"({"wanted":"00110","key":"k 1&=/é","extra":[1]})", "application/json", {}}));
    auto result = upload_with_pow(*client(), upload_to(fake.base()));
    ASSERT_TRUE(result) << result.error().text;

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), agent);
    const HttpRequest& post = requests[1];
    EXPECT_EQ(post.headers.at("user-agent"), agent);
    EXPECT_EQ(post.headers.at("content-type"), "application/x-www-form-urlencoded");
    // A blank becomes +, the separators are percent-encoded, and é is encoded as its two UTF-8
    // bytes, C3 and A9.
    EXPECT_TRUE(post.body.starts_with("key=k+1%26%3D%2F%C3%A9&solution=")) << post.body;
    EXPECT_NE(post.body.find("&serverid=2&natsmsg=%7B%22Orders%22%3A%5B%7B%22Id%22%3A1%2C%22ItemTypeId%22%3A%"
                             "22T4+%26+more%22%7D%5D%7D&identifier="),
              std::string::npos)
        << post.body;
    // Decoding must return the original texts, in exactly this order of five fields.
    const auto form = testing::parse_form(post.body);
    ASSERT_EQ(form.size(), 5u);
    const char* names[] = {"key", "solution", "serverid", "natsmsg", "identifier"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(form[i].first, names[i]);
    EXPECT_EQ(form[0].second, "k 1&=/é");
    EXPECT_EQ(form[1].second.size(), 32u);
    EXPECT_EQ(form[3].second, upload_to("").body);
    // The identifier is a version 4 uuid: 36 characters with a 4 at index 14.
    EXPECT_EQ(form[4].second.size(), 36u);
    EXPECT_EQ(form[4].second[14], '4');
    const auto solution = solve_pow("00110", "k 1&=/é");  // another solution, but the same check
    EXPECT_TRUE(solution);
}

TEST(UploadWithPow, FailureTexts) {
    const std::string too_hard = std::string(40, '0');  // five groups of "00000000": no hex digit is 0x00
    // Nine digits fixed to 0, 4 bits each, give the 36.0 bits named in the expected text.
    std::string hard;
    for (int i = 0; i < 9; ++i)
        hard += "00110000";
    struct Case {
        const char* name;
        HttpReply challenge;
        HttpReply upload;
        std::string expected;  // the whole text, or its start when it ends in "…"
    };
    // An empty wanted string gets a row past the solving stage at once, so the upload reply
    // decides the outcome.
    const HttpReply good{200, R"({"wanted":"","key":"k"})", "application/json", {}};
    // The rows follow the stages: fetching the challenge, reading it, solving it, posting. Rows
    // that fail before the post leave the upload reply empty. A refusal body that is not text is
    // reported as empty, and a long one is cut to max_refusal_body bytes.
    const std::vector<Case> cases = {
        {"challenge 503",
         {503, "down", "text/plain", {}},
         {},
         "TQDP challenge failed: HTTP status 503 Service Unavailable for url (BASE/pow)"},
        {"challenge 404",
         {404, "", "text/plain", {}},
         {},
         "TQDP challenge failed: HTTP status 404 Not Found for url (BASE/pow)"},
        {"challenge is a page",
         {200, "<html></html>", "text/html", {}},
         {},
         "TQDP challenge failed: error decoding response body: …"},
        {"challenge without a key",
         {200, R"({"wanted":"0"})", "application/json", {}},
         {},
         "TQDP challenge failed: error decoding response body: …"},
        {"challenge too large",
         {200, std::string(max_challenge_body + 1, ' '), "application/json", {}},
         {},
         "TQDP challenge failed: answer body larger than 65536 bytes from BASE/pow"},
        {"invalid wanted",
         {200, R"({"wanted":"01x","key":"k"})", "application/json", {}},
         {},
         "Invalid TQDP challenge: 01x"},
        {"unsolvable wanted",
         {200, R"({"wanted":")" + too_hard + R"(","key":"k"})", "application/json", {}},
         {},
         "Unsolvable TQDP challenge: " + too_hard},
        {"too hard",
         {200, R"({"wanted":")" + hard + R"(","key":"k"})", "application/json", {}},
         {},
         "Unsolvable TQDP challenge: too hard (36.0 bits of work, at most 32.0): " + hard},
        {"refused 429",
         good,
         {429, "slow down", "text/plain", {}},
         "TQDP refused the upload (429 Too Many Requests): slow down"},
        {"refused 500 with a body that is not text",
         good,
         {500, "\xff\xfe", "text/plain", {}},
         "TQDP refused the upload (500 Internal Server Error): "},
        {"refused with an unknown status",
         good,
         {499, "x", "text/plain", {}},
         "TQDP refused the upload (499 <unknown status code>): x"},
        {"refused with a long body",
         good,
         {400, std::string(100000, 'b'), "text/plain", {}},
         "TQDP refused the upload (400 Bad Request): " + std::string(max_refusal_body, 'b')},
        {"upload times out",
         good,
         {200, "", "text/plain", std::chrono::milliseconds(3000)},
         "TQDP upload failed: error sending request for url (BASE/pow/marketorders.ingest): Timeout was "
         "reached…"},
    };
    for (const auto& c : cases) {
        // A new service for each row, since its replies are fixed when it is built.
        FakeService fake(service(c.challenge, c.upload));
        // One second is well below the 3000 ms delay of the timeout row, and a local service needs
        // far less for the others.
        auto result = upload_with_pow(*client(std::chrono::milliseconds(1000)), upload_to(fake.base()));
        ASSERT_FALSE(result) << c.name;
        std::string expected = c.expected;
        // BASE stands for the service's address, which is known only once the service is running.
        if (auto at = expected.find("BASE"); at != std::string::npos) expected.replace(at, 4, fake.base());
        if (expected.ends_with("…")) {
            // The ellipsis takes several bytes in UTF-8, so its size is taken from the string and
            // not assumed to be 1.
            expected.resize(expected.size() - std::string("…").size());
            EXPECT_TRUE(result.error().text.starts_with(expected)) << c.name << ": " << result.error().text;
        } else {
            // EXPECT_TRUE with a shortened text instead of EXPECT_EQ, so that a mismatch in the
            // long-body row does not print the whole body.
            EXPECT_TRUE(result.error().text == expected)
                << c.name << ": " << result.error().text.substr(0, 200);
        }
        // The stage prefix must be added once, not again by each layer that passes the error on.
        EXPECT_EQ(result.error().text.find("TQDP upload failed: TQDP upload failed:"), std::string::npos);
    }
}

TEST(UploadWithPow, TransportFailuresAndBadAddresses) {
    // An address where no service is listening, so the connection itself fails and not the answer.
    const std::string nowhere = FakeService::unused_base();
    auto refused = upload_with_pow(*client(), upload_to(nowhere));
    EXPECT_TRUE(refused.error().text.starts_with("TQDP challenge failed: error sending request for url (" +
                                                 nowhere + "/pow): Couldn't connect to server"))
        << refused.error().text;

    // The service accepts the request but answers after 3 seconds, against a client limit of 1
    // second.
    FakeService silent(service({200, "{}", "application/json", std::chrono::milliseconds(3000)}));
    auto late = upload_with_pow(*client(std::chrono::milliseconds(1000)), upload_to(silent.base()));
    EXPECT_TRUE(late.error().text.starts_with("TQDP challenge failed: error sending request for url (" +
                                              silent.base() + "/pow): Timeout was reached"))
        << late.error().text;

    FakeService fake(service({200, R"({"wanted":"","key":"k"})", "application/json", {}}));
    Upload no_pow = upload_to(fake.base());
    // The address lacks the /pow part. It is refused before any traffic, so the service does not
    // even see a challenge request.
    no_pow.url = fake.base() + "/upload/marketorders.ingest";
    EXPECT_EQ(upload_with_pow(*client(), no_pow).error().text, "Invalid upload URL");
    EXPECT_TRUE(fake.requests().empty());
}

TEST(UploadWithPow, ARedirectIsARefusalAndTheFormGoesNowhereElse) {
    const std::vector<std::pair<int, std::string>> redirects = {{301, "Moved Permanently"},
                                                                {302, "Found"},
                                                                {303, "See Other"},
                                                                {307, "Temporary Redirect"},
                                                                {308, "Permanent Redirect"}};
    for (const auto& [status, phrase] : redirects) {
        // The landing address depends on the running service, so it starts with a placeholder
        // handler that is replaced once its base is known.
        FakeService fake([](const HttpRequest&) { return HttpReply{200, "landing", "text/plain", {}}; });
        const std::string landing = fake.base() + "/landing";
        // The status is copied under its own name because it comes from a structured binding.
        fake.set_handler([landing, code = status](const HttpRequest& request) {
            if (request.method == "GET" && request.target == "/pow")
                return HttpReply{200, R"({"wanted":"","key":"k"})", "application/json", {}};
            if (request.target == "/pow/marketorders.ingest")
                return HttpReply{code, "moved", "text/plain", {}, landing};
            // The landing page answers 200, so a client that followed the redirect would report
            // success and fail the test.
            return HttpReply{200, "landing", "text/plain", {}};
        });
        auto result = upload_with_pow(*client(), upload_to(fake.base()));
        ASSERT_FALSE(result) << status;
        // The redirect is reported like any other refusal, with its status, phrase and body.
        EXPECT_EQ(result.error().text,
                  "TQDP refused the upload (" + std::to_string(status) + " " + phrase + "): moved");
        const auto requests = fake.requests();
        ASSERT_EQ(requests.size(), 2u) << status;  // the challenge and the one post, nothing at the Location
        EXPECT_EQ(requests[1].target, "/pow/marketorders.ingest");
    }
}

TEST(UploadWithPow, PrivateModeComingOnBeforeThePostCallsTheUploadOff) {
    // Atomic, because the service's handler writes it while the upload is reading it through the
    // limits.
    std::atomic<bool> private_mode{false};
    FakeService fake([&](const HttpRequest& request) {
        if (request.method == "GET") private_mode.store(true);  // the user switches while the challenge runs
        return HttpReply{200, R"({"wanted":"","key":"k"})", "application/json", {}};
    });
    SolveLimits limits;
    limits.private_mode = &private_mode;
    auto result = upload_with_pow(*client(), upload_to(fake.base()), limits);
    ASSERT_FALSE(result);
    // Abandoned tells the caller that the upload was called off, as opposed to refused by the
    // service or impossible to solve.
    EXPECT_TRUE(result.error().abandoned);
    EXPECT_EQ(fake.requests().size(), 1u);  // no POST
}

TEST(ReasonPhrase, KnownAndUnknownCodes) {
    EXPECT_EQ(reason_phrase(429), "Too Many Requests");
    EXPECT_EQ(reason_phrase(503), "Service Unavailable");
    // A code without an entry gets a fixed placeholder, so an error text still reads as a whole.
    EXPECT_EQ(reason_phrase(299), "<unknown status code>");
}

}  // namespace
}  // namespace tq::tqdp
