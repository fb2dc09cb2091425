/*
 * Carries one upload through the whole exchange: fetch a challenge, solve it, then post the body
 * with the solution as a form. Cancellation is tested around each network call, and solve_pow
 * tests the same flags while it works. Failures come back as a PowFailure with a readable message,
 * and being called off is marked apart from real errors.
 */
#include "tq/tqdp/pow_upload.hpp"

#include <array>

#include "text.hpp"
#include "tq/core/strict_json.hpp"

// Tells the strict JSON reader which members to fill; both must be present.
template <>
struct tq::core::json::Record<tq::tqdp::Challenge> {
    static constexpr std::string_view name = "Challenge";
    static auto fields() {
        return std::array{field<&tq::tqdp::Challenge::wanted>("wanted", required),
                          field<&tq::tqdp::Challenge::key>("key", required)};
    }
};

namespace tq::tqdp {

namespace {

// Either flag is enough, and a null pointer means that the caller does not use that flag.
bool called_off(const SolveLimits& limits) {
    return (limits.stop && limits.stop->load()) || (limits.private_mode && limits.private_mode->load());
}

PowFailure abandoned() {
    return PowFailure{"The upload was called off", true};
}

}  // namespace

core::Result<Challenge, std::string> read_challenge(std::string_view body) {
    Challenge challenge;
    if (auto read = core::json::read(body, challenge); !read) return core::err(read.error());
    return challenge;
}

// Each text value is form-encoded, since the JSON body contains characters such as '&' or '=' that
// could otherwise split the form. The server number is plain digits and needs no encoding.
std::string upload_form(const Challenge& challenge, std::string_view solution, const Upload& upload,
                        std::string_view identifier) {
    std::string form;
    // Leaves room for encoding to lengthen the body by half; this is an estimate, and the string
    // still grows if needed.
    form.reserve(upload.body.size() * 3 / 2 + challenge.key.size() + 128);
    form += "key=";
    append_form_encoded(form, challenge.key);
    form += "&solution=";
    append_form_encoded(form, solution);
    form += "&serverid=";
    form += std::to_string(upload.server);
    form += "&natsmsg=";
    append_form_encoded(form, upload.body);
    form += "&identifier=";
    append_form_encoded(form, identifier);
    return form;
}

core::Result<void, PowFailure> upload_with_pow(TqdpClient& client, const Upload& upload,
                                               const SolveLimits& limits) {
    // The challenge address is the upload address cut after its last "/pow":
    // "base/pow/goldprices.ingest" gives "base/pow". Searching from the end leaves a base that
    // itself contains "/pow/" intact.
    const auto marker = upload.url.rfind("/pow/");
    if (marker == std::string::npos) return core::err(PowFailure{"Invalid upload URL"});
    const std::string challenge_url = upload.url.substr(0, marker) + "/pow";

    if (called_off(limits)) return core::err(abandoned());
    auto answer = client.get(challenge_url, max_challenge_body);
    // Tested before the answer is examined, so a request that failed while being cancelled is
    // reported as called off, not as a network error.
    if (called_off(limits)) return core::err(abandoned());
    if (!answer) return core::err(PowFailure{"TQDP challenge failed: " + answer.error()});
    if (answer->status >= 400 && answer->status <= 599)
        return core::err(
            PowFailure{"TQDP challenge failed: " + status_description(answer->status, challenge_url)});
    auto challenge = read_challenge(answer->body);
    if (!challenge)
        return core::err(
            PowFailure{"TQDP challenge failed: error decoding response body: " + challenge.error()});

    auto solution = solve_pow(challenge->wanted, challenge->key, limits);
    if (!solution) return core::err(std::move(solution).error());

    // The identifier is drawn afresh for each upload, so two uploads are not linked by it.
    const std::string form = upload_form(*challenge, *solution, upload, uuid_text(random_uuid_bytes()));
    if (called_off(limits)) return core::err(abandoned());  // private mode may have come on meanwhile
    auto posted = client.post_form(upload.url, form, max_refusal_body);
    if (called_off(limits)) return core::err(abandoned());
    if (!posted) return core::err(PowFailure{"TQDP upload failed: " + posted.error()});
    if (posted->status >= 200 && posted->status <= 299) return {};
    // The body may have been cut at the bound, inside a character: keep whole characters only.
    const std::string_view whole = detail::without_cut_character(posted->body);
    // Text that is still not valid UTF-8 is left out of the message altogether; the status is
    // reported either way.
    const std::string_view body = detail::is_utf8(whole) ? whole : std::string_view();
    return core::err(PowFailure{"TQDP refused the upload (" + std::to_string(posted->status) + " " +
                                std::string(reason_phrase(posted->status)) + "): " + std::string(body)});
}

}  // namespace tq::tqdp
