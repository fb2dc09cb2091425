#include "tq/shell/protocol.hpp"

#include <openssl/evp.h>

#include <charconv>

#include "tq/core/json_writer.hpp"

namespace tq::shell {

using tq::core::err;
using tq::core::JsonWriter;

tq::core::Result<CallEnvelope, std::string> parse_call(std::string_view text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return err(std::string("call is not a JSON object"));
    CallEnvelope call;
    auto id = doc.find("id");
    if (id == doc.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0) {
        return err(std::string("call without a positive integer id"));
    }
    call.id = id->get<std::uint64_t>();
    auto command = doc.find("command");
    if (command == doc.end() || !command->is_string()) return err(std::string("call without a command"));
    call.command = command->get<std::string>();
    if (auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
        if (!args->is_object()) return err(std::string("call arguments are not an object"));
        call.args = std::move(*args);
    }
    if (auto raw = doc.find("raw"); raw != doc.end() && !raw->is_null()) {
        RawBody body;
        auto b = raw->find("body");
        std::optional<std::string> bytes;
        if (b != raw->end() && b->is_string()) bytes = base64_decode(b->get_ref<const std::string&>());
        if (!bytes) return err(std::string("raw call body is not base64"));
        body.bytes = std::move(*bytes);
        if (auto h = raw->find("headers"); h != raw->end() && h->is_object()) {
            for (auto& [name, value] : h->items()) {
                if (value.is_string()) body.headers[name] = value.get<std::string>();
            }
        }
        call.raw = std::move(body);
    }
    return call;
}

std::string reply_ok(std::uint64_t id, std::string_view payload_json) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().field("kind", "reply").field("id", id).field("ok", true).key("payload");
    w.raw(payload_json.empty() ? "null" : payload_json).end_object();
    return out;
}

std::string reply_error(std::uint64_t id, std::string_view error) {
    std::string out;
    JsonWriter w(out);
    w.begin_object()
        .field("kind", "reply")
        .field("id", id)
        .field("ok", false)
        .field("error", error)
        .end_object();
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
        bool pad = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!alnum && c != '+' && c != '/' && !pad) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    if (text.ends_with("=="))
        size -= 2;
    else if (text.ends_with("="))
        size -= 1;
    out.resize(size);
    return out;
}

}  // namespace tq::shell
