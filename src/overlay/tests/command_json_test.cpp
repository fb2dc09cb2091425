// The commands as the page invokes them: argument texts and JSON answers.

#include "tq/overlay/command_json.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

namespace tq::overlay {
namespace {

namespace fs = std::filesystem;

// Sends bad ports through the same entry point the page uses. The data folder must still be absent
// afterwards, so a start that went ahead before checking its arguments would show up as a folder
// or a running port.
TEST(OverlayCommandJson, PortArgumentsAreCheckedBeforeAnyServerIsTouched) {
    struct Case {
        const char* args;
        std::string error;
    };
    // Shared by the cases where a port is given but unusable; the missing key has a sentence of
    // its own. 70000 fails as a value because a u16 ends at 65535, while "80" fails by its type
    // although its digits would fit.
    const std::string invalid = "invalid args `port` for command `overlay_start`: ";
    const Case cases[] = {
        {R"({"port":70000})", invalid + "invalid value: integer `70000`, expected u16"},
        {R"({"port":-1})", invalid + "invalid value: integer `-1`, expected u16"},
        {R"({"port":"80"})", invalid + "invalid type: string \"80\", expected u16"},
        {R"({"port":8.5})", invalid + "invalid type: floating point `8.5`, expected u16"},
        {R"({"port":null})", invalid + "invalid type: null, expected u16"},
        {R"({"port":[1]})", invalid + "invalid type: sequence, expected u16"},
        {R"({})", "command overlay_start missing required key port"},
    };
    OverlayState state;
    const fs::path nowhere = fs::temp_directory_path() / "tq-overlay-never-written";
    for (const Case& c : cases) {
        auto result = run_overlay_command(state, nowhere, "overlay_start", nlohmann::json::parse(c.args));
        // Two layers: the outer result is empty for an unknown command, the inner one holds the
        // command's answer or its error. The outer one has to be checked before it is
        // dereferenced.
        ASSERT_TRUE(result);
        ASSERT_FALSE(result->ok()) << c.args;
        EXPECT_EQ(result->error(), tq::core::CommandError::sentence(c.error));
    }
    // One state served all the cases, so these two checks cover the whole table.
    EXPECT_FALSE(state.running_port());
    EXPECT_FALSE(fs::exists(nowhere));
    auto view =
        run_overlay_command(state, nowhere, "overlay_publish", nlohmann::json::parse(R"({"view":5})"));
    EXPECT_EQ(view->error(),
              tq::core::CommandError::sentence("invalid args `view` for command `overlay_publish`: "
                                               "invalid type: integer `5`, expected a string"));
    // Command names match by exact case, so the capital S makes this an unknown command: an empty
    // result, not an error answer.
    EXPECT_FALSE(run_overlay_command(state, nowhere, "overlay_Stop", nlohmann::json::object()));
}

TEST(OverlayCommandJson, AnswersAreJson) {
    // The random suffix keeps runs from sharing a folder.
    const fs::path folder =
        fs::temp_directory_path() / ("tq-overlay-json-" + std::to_string(std::random_device{}()));
    OverlayState state;
    // Port 0 lets the system pick a free port, so the real one has to be read from the answer.
    auto started =
        run_overlay_command(state, folder, "overlay_renew_link", nlohmann::json::parse(R"({"port":0})"));
    ASSERT_TRUE(started && started->ok()) << (started ? tq::core::failure_text(started->error()) : "");
    const auto info = nlohmann::json::parse(started->value());
    const auto port = info.at("port").get<std::uint16_t>();
    // Checked on the raw text, since the parsed object doesn't keep the order of its keys.
    EXPECT_EQ(started->value().substr(0, 8), R"({"port":)") << "port comes first";
    // 28 is the 17 characters up to the colon before the port plus the 11 of "/overlay?k="; a
    // five-digit port makes the compared part 33 long. The random token after it is left out.
    EXPECT_EQ(info.at("url").get<std::string>().substr(0, 28 + std::to_string(port).size()),
              "http://127.0.0.1:" + std::to_string(port) + "/overlay?k=");

    // The view travels as a string that holds JSON text, not as a nested object.
    auto published =
        run_overlay_command(state, folder, "overlay_publish", nlohmann::json::parse(R"({"view":"{}"})"));
    EXPECT_EQ(published->value(), "null");
    // One byte over the limit is enough to be refused.
    auto too_large = run_overlay_command(state, folder, "overlay_publish",
                                         nlohmann::json{{"view", std::string(max_view_bytes + 1, ' ')}});
    EXPECT_EQ(too_large->error(), tq::core::CommandError::of(tq::core::ErrorCode::TooLarge));
    EXPECT_EQ(run_overlay_command(state, folder, "overlay_stop", nlohmann::json::object())->value(), "null");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tq::overlay
