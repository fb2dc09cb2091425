/*
 * Translates between JSON texts and the calls, replies, channel messages and events exchanged with
 * a page. parse_call() checks an incoming text step by step and attaches the call's id to an error
 * as soon as that id is known; for text the JSON reader refuses, readable_call_id() looks for the
 * id with the more lenient Scanner. The writers build each outgoing message around a payload that
 * is already JSON. The base64 pair serves binary data, and parse_call() uses its decoding half for
 * raw bodies.
 */
#include "tq/shell/protocol.hpp"

#include <openssl/evp.h>

#include <charconv>

#include "tq/core/json_writer.hpp"

namespace tq::shell {

using tq::core::err;
using tq::core::JsonWriter;

namespace {

// Walks a JSON text without looking inside its strings: enough to find the members of an object that the
// full reader refuses for what a string holds.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : t_(text) {}

    void space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }
    // Blanks stay skipped even when the character is not there, so a caller can try another one
    // next.
    bool eat(char c) {
        space();
        if (i_ >= t_.size() || t_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool at_end() {
        space();
        return i_ == t_.size();
    }
    /// A string's text between its quotes, escapes as written.
    std::optional<std::string_view> string() {
        space();
        if (i_ >= t_.size() || t_[i_] != '"') return std::nullopt;
        const std::size_t start = ++i_;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. A backslash at the very end moves the position one past the text, which the `>=`
        // test below catches.
        while (i_ < t_.size() && t_[i_] != '"')
            i_ += t_[i_] == '\\' ? std::size_t{2} : std::size_t{1};
        if (i_ >= t_.size()) return std::nullopt;
        // The length is taken from the closing quote's position, and the same step moves past that
        // quote.
        return t_.substr(start, i_++ - start);
    }
    /// Skips one value; its text, or nothing when the brackets do not match up.
    std::optional<std::string_view> value() {
        space();
        const std::size_t start = i_;
        if (i_ >= t_.size()) return std::nullopt;
        if (t_[i_] == '"') return string() ? std::optional(t_.substr(start, i_ - start)) : std::nullopt;
        if (t_[i_] != '{' && t_[i_] != '[') {
            // A number or literal runs up to the next comma, closer or blank. Its spelling is not
            // checked, so `tru` passes as a value here.
            while (i_ < t_.size() && std::string_view(",}] \t\r\n").find(t_[i_]) == std::string_view::npos)
                ++i_;
            return i_ > start ? std::optional(t_.substr(start, i_ - start)) : std::nullopt;
        }
        // Nesting is followed with a list of closers, not by recursion: a deep text costs no stack.
        std::string closers;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '"') {
                if (!string()) return std::nullopt;
                continue;
            }
            ++i_;
            if (c == '{' || c == '[') {
                closers.push_back(c == '{' ? '}' : ']');
            } else if (c == '}' || c == ']') {
                // Closers must come in the reverse order of their openers: in `[{]` the `]` meets
                // an expected `}` and the scan fails.
                if (closers.empty() || closers.back() != c) return std::nullopt;
                closers.pop_back();
                if (closers.empty()) return t_.substr(start, i_ - start);
            }
        }
        return std::nullopt;
    }

  private:
    std::string_view t_;
    std::size_t i_ = 0;
};

// The first digit must be 1 to 9, which refuses zero, signs and leading zeros. The whole token
// must be used up, so `12.5` and `1e3` are refused, as is a number too large for 64 bits.
std::optional<std::uint64_t> positive_integer(std::string_view token) {
    if (token.empty() || token[0] < '1' || token[0] > '9') return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
    if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
    return n;
}

CallError refused(std::optional<std::uint64_t> id, std::string_view why) {
    return CallError{id, tq::core::CommandError::of(tq::core::ErrorCode::InvalidCall, std::string(why))};
}

}  // namespace

// Walks the top-level members only, so an "id" nested in the arguments is not mistaken for the
// call's own. Keys are compared as written: one spelled with escapes does not count as "id".
std::optional<std::uint64_t> readable_call_id(std::string_view text) {
    Scanner scan(text);
    if (!scan.eat('{') || scan.eat('}')) return std::nullopt;
    std::optional<std::uint64_t> id;
    bool seen = false;
    do {
        auto key = scan.string();
        if (!key || !scan.eat(':')) return std::nullopt;
        auto value = scan.value();
        if (!value) return std::nullopt;
        // In a do-while loop `continue` goes to the condition, so the comma after this member is
        // still consumed.
        if (*key != "id") continue;
        // Two ids leave it open which one the page waits for.
        if (seen) return std::nullopt;
        seen = true;
        // An unusable id leaves the result empty but counts as seen, so a later second id cannot
        // replace it.
        id = positive_integer(*value);
    } while (scan.eat(','));
    // The id counts only if the object closes and nothing follows it; a text cut off after the id
    // yields nothing.
    if (!scan.eat('}') || !scan.at_end()) return std::nullopt;
    return id;
}

tq::core::Result<CallEnvelope, CallError> parse_call(std::string_view text) {
    // With exceptions switched off, a syntax error gives a discarded value instead of a throw.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        // A string holding an unpaired surrogate ("\ud800") is refused by the reader, yet the call can
        // still be told so when its id is readable.
        return err(refused(readable_call_id(text), "the call is not valid JSON text"));
    }
    if (!doc.is_object())
        return err(CallError{std::nullopt, tq::core::CommandError::sentence("call is not a JSON object")});
    CallEnvelope call;
    auto id = doc.find("id");
    // Negative numbers and fractions such as 1.0 are not unsigned integers to the reader, so they
    // fail here along with 0. Without an id the error cannot name the call it belongs to.
    if (id == doc.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0) {
        return err(
            CallError{std::nullopt, tq::core::CommandError::sentence("call without a positive integer id")});
    }
    call.id = id->get<std::uint64_t>();
    auto command = doc.find("command");
    if (command == doc.end() || !command->is_string())
        return err(refused(call.id, "the call has no command"));
    call.command = command->get<std::string>();
    // A null `args` is treated like a missing one, and call.args keeps its default.
    if (auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
        if (!args->is_object()) return err(refused(call.id, "the call's args are not an object"));
        call.args = std::move(*args);
    }
    if (auto raw = doc.find("raw"); raw != doc.end() && !raw->is_null()) {
        RawBody body;
        // Stays empty when `raw` is no object, when its body is missing or no string, and when
        // decoding fails, so the one test below covers all of these.
        std::optional<std::string> bytes;
        if (raw->is_object()) {
            auto b = raw->find("body");
            if (b != raw->end() && b->is_string()) bytes = base64_decode(b->get_ref<const std::string&>());
        }
        if (!bytes) return err(refused(call.id, "the call's raw body is not base64"));
        body.bytes = std::move(*bytes);
        if (auto h = raw->find("headers"); h != raw->end() && h->is_object()) {
            for (auto& [name, value] : h->items()) {
                // A header whose value is not a string is dropped without failing the call.
                if (value.is_string()) body.headers[name] = value.get<std::string>();
            }
        }
        call.raw = std::move(body);
    }
    return call;
}

// The payload is inserted unescaped, so it must be valid JSON already; an empty one becomes
// `null`.
std::string reply_ok(std::uint64_t id, std::string_view payload_json) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().field("kind", "reply").field("id", id).field("ok", true).key("payload");
    w.raw(payload_json.empty() ? "null" : payload_json).end_object();
    return out;
}

std::string reply_error(std::uint64_t id, const tq::core::CommandError& error) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().field("kind", "reply").field("id", id).field("ok", false).key("error").begin_object();
    w.key("code");
    // The `code` member is written even when the error has none, as `null`.
    if (error.code)
        w.string(tq::core::error_code_text(*error.code));
    else
        w.null();
    w.field("message", error.message).end_object().end_object();
    return out;
}

std::string channel_message(std::uint64_t channel, std::uint64_t index, std::string_view payload_json) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().field("kind", "channel").field("channel", channel).field("index", index).key("payload");
    w.raw(payload_json.empty() ? "null" : payload_json).end_object();
    return out;
}

std::string channel_end(std::uint64_t channel, std::uint64_t index) {
    std::string out;
    JsonWriter w(out);
    w.begin_object()
        .field("kind", "channel")
        .field("channel", channel)
        .field("index", index)
        .field("end", true);
    w.end_object();
    return out;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().field("kind", "event").field("event", event).key("payload");
    w.raw(payload_json.empty() ? "null" : payload_json).end_object();
    return out;
}

// `tq-channel:7` gives 7, while `tq-channel:` and `tq-channel:7x` give nothing. Unlike
// positive_integer(), zero and leading zeros are accepted.
std::optional<std::uint64_t> channel_reference(std::string_view text) {
    constexpr std::string_view prefix = "tq-channel:";
    if (!text.starts_with(prefix)) return std::nullopt;
    std::string_view digits = text.substr(prefix.size());
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return n;
}

std::string base64_encode(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus the closing zero that
    // EVP_EncodeBlock writes: 4 bytes need 4 * 2 + 1 = 9. The resize below then drops that zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Padding may stand only in the last two places, and the first of two must be followed by
        // another: `QQ==` passes, `QQ=Q` and `Q=Q=` do not.
        bool pad = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!alnum && c != '+' && c != '/' && !pad) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts three bytes for every group, padding included. For `QQ==` it returns
    // 3, and taking off 2 leaves the single real byte.
    if (text.ends_with("=="))
        size -= 2;
    else if (text.ends_with("="))
        size -= 1;
    out.resize(size);
    return out;
}

}  // namespace tq::shell
