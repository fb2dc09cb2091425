#include "recording_line.hpp"

#include <nlohmann/json.hpp>

#include "tq/core/hex.hpp"

namespace tq::inspect {

tq::core::Result<RecordLine, std::string> parse_record_line(std::string_view line) {
    using tq::core::err;
    nlohmann::json json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return err(std::string("not valid JSON"));
    if (!json.is_object()) return err(std::string("not a JSON object"));

    RecordLine record;
    auto at = json.find("at");
    if (at == json.end() || !at->is_number_unsigned())
        return err(std::string("\"at\" is not an unsigned integer"));
    record.at = at->get<std::uint64_t>();

    auto direction = json.find("direction");
    if (direction == json.end() || !direction->is_string() || (*direction != "in" && *direction != "out")) {
        return err(std::string("\"direction\" is not \"in\" or \"out\""));
    }
    record.inbound = *direction == "in";

    auto port = json.find("port");
    if (port == json.end() || !port->is_number_unsigned() || port->get<std::uint64_t>() > 65535) {
        return err(std::string("\"port\" is not a port number"));
    }
    record.port = port->get<std::uint16_t>();

    auto connection = json.find("connection");
    if (connection == json.end() || !connection->is_string())
        return err(std::string("\"connection\" is not text"));
    record.connection = connection->get<std::string>();

    auto hex = json.find("hex");
    if (hex == json.end() || !hex->is_string()) return err(std::string("\"hex\" is not text"));
    auto payload = tq::core::hex_decode(hex->get_ref<const std::string&>());
    if (!payload) return err(std::string("\"hex\" is not an even number of hex digits"));
    record.payload = std::move(*payload);
    return record;
}

}  // namespace tq::inspect
