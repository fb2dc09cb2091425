/*
 * Carries an overlay command from its name and JSON arguments to a JSON answer. Arguments are read
 * first, through the strict scalar readers, and a command whose argument fails never reaches the
 * overlay state. Otherwise the state function runs and its result is folded into one type, JSON
 * text or a command error.
 */
#include "tq/overlay/command_json.hpp"

#include <nlohmann/json.hpp>

#include "tq/core/json_writer.hpp"
#include "tq/core/strict_json.hpp"

namespace tq::overlay {

namespace {

using tq::core::err;
namespace json = tq::core::json;

// Reads one argument through the strict reader of its type, so the descriptions are the ones every other
// reader of the program gives ("invalid type: string \"x\", expected u16").
template <typename T>
tq::core::Result<T, std::string> read_argument(std::string_view command, const nlohmann::json& args,
                                               std::string_view key) {
    const auto invalid = [&](const std::string& description) {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + description;
    };
    // Arguments that are no object at all get the same answer as an object without the key. A key
    // that is present with the value null counts as found and is left to the reader.
    const auto found = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || found == args.end()) {
        return err("command " + std::string(command) + " missing required key " + std::string(key));
    }
    const nlohmann::json& value = *found;
    // Declared outside the switch because the scalar refers to this text when the reader runs
    // further down; a string local to a case would be gone by then.
    std::string text;
    json::Scalar scalar;
    switch (value.type()) {
        // Objects and arrays are refused here, since only single values are passed on as a scalar;
        // the reader just supplies the name of the type it expected.
        case nlohmann::json::value_t::object:
            return err(
                invalid("invalid type: map, expected " + std::string(json::reader_for<T>().expected())));
        case nlohmann::json::value_t::array:
            return err(
                invalid("invalid type: sequence, expected " + std::string(json::reader_for<T>().expected())));
        case nlohmann::json::value_t::boolean:
            scalar.kind = json::Scalar::Kind::boolean;
            scalar.boolean = value.get<bool>();
            break;
        // The JSON parser stores negative whole numbers as this kind and the others as unsigned,
        // so a parsed -1 comes here and 70000 takes the next case. Keeping the two apart hands
        // each value over without a sign conversion.
        case nlohmann::json::value_t::number_integer:
            scalar.kind = json::Scalar::Kind::integer;
            scalar.integer = value.get<std::int64_t>();
            break;
        case nlohmann::json::value_t::number_unsigned:
            scalar.kind = json::Scalar::Kind::unsigned_integer;
            scalar.unsigned_integer = value.get<std::uint64_t>();
            break;
        case nlohmann::json::value_t::number_float:
            text = value.dump();
            scalar.kind = json::Scalar::Kind::real;
            scalar.real = value.get<double>();
            scalar.literal = text;
            break;
        case nlohmann::json::value_t::string:
            text = value.get<std::string>();
            scalar.kind = json::Scalar::Kind::string;
            scalar.string = &text;
            break;
        default:
            scalar.kind = json::Scalar::Kind::null;
            break;
    }
    T out{};
    std::string error;
    // The type's own limits are applied by its reader, not by the switch: 70000 is passed on whole
    // as a 64-bit integer and refused for a 16-bit port, where a cast would have made it 4464.
    if (!json::reader_for<T>().scalar(&out, scalar, error)) return err(invalid(error));
    return out;
}

template <typename T>
tq::core::Result<std::string, tq::core::CommandError> answer(
    tq::core::Result<T, tq::core::CommandError> result) {
    if (!result) return err(std::move(result).error());
    if constexpr (std::is_same_v<T, OverlayInfo>) {
        return overlay_info_json(result.value());
    } else {
        return std::string("null");
    }
}

// Being no template, this overload is preferred for results without a value, so stop and publish
// answer through it.
tq::core::Result<std::string, tq::core::CommandError> answer(
    tq::core::Result<void, tq::core::CommandError> result) {
    if (!result) return err(result.error());
    return std::string("null");
}

}  // namespace

tq::core::Result<std::uint16_t, std::string> read_port_argument(std::string_view command,
                                                                const nlohmann::json& args) {
    return read_argument<std::uint16_t>(command, args, "port");
}

tq::core::Result<std::string, std::string> read_view_argument(const nlohmann::json& args) {
    return read_argument<std::string>("overlay_publish", args, "view");
}

std::string overlay_info_json(const OverlayInfo& info) {
    std::string out;
    tq::core::JsonWriter writer(out);
    writer.begin_object().field("port", info.port).field("url", info.url).end_object();
    return out;
}

std::optional<tq::core::Result<std::string, tq::core::CommandError>> run_overlay_command(
    OverlayState& state, const std::filesystem::path& local_data_folder, std::string_view name,
    const nlohmann::json& args) {
    if (name == "overlay_start" || name == "overlay_renew_link") {
        auto port = read_port_argument(name, args);
        // Returning here leaves a running server as it was, because stopping the old one is part
        // of the start call below.
        if (!port) return err(tq::core::CommandError::sentence(std::move(port).error()));
        return answer(start_overlay(state, local_data_folder, *port, name == "overlay_renew_link"));
    }
    if (name == "overlay_stop") return answer(overlay_stop(state));
    if (name == "overlay_publish") {
        auto view = read_view_argument(args);
        if (!view) return err(tq::core::CommandError::sentence(std::move(view).error()));
        return answer(overlay_publish(state, std::move(view).value()));
    }
    // An empty optional means the name belongs to no overlay command, which the caller can tell
    // apart from a command that ran and failed.
    return std::nullopt;
}

}  // namespace tq::overlay
