/*
 * Checks what may be exported and then saves it for real. The first two tests feed names and
 * contents to the JSON and PNG checks and compare the refusals. The Saving tests run the
 * registered commands on a temporary folder, with a dialog that answers from a field instead of
 * asking anyone. A command passes its suggested name and extension to that dialog, and the path it
 * gets back decides what is written. The last tests cover the file's mode and a write that fails
 * part way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/file_export.hpp"
#include "tq/core/testing/failure_text.hpp"

namespace {

using namespace tq::app;
namespace fs = std::filesystem;

// The signature followed by text that is no PNG chunk: its acceptance below shows that the check
// does not decode the image.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

TEST(Export, TextNamesAndSizes) {
    // The bound on names counts the extension: 123 letters plus ".json" make 128 characters and
    // pass, 124 make 129 and fail. The last row breaks both rules and expects the name's error, so
    // the name is checked before the size.
    struct Case {
        std::string name;
        std::size_t size;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"loot.json", 10, nullptr},
        {"a.json", 10, nullptr},
        {std::string(123, 'a') + ".json", 10, nullptr},
        {std::string(124, 'a') + ".json", 10, "invalid-file-name"},
        {"loot.JSON", 10, "invalid-file-name"},
        {"loot.json.bak", 10, "invalid-file-name"},
        {".json", 10, "invalid-file-name"},
        {"my loot.json", 10, "invalid-file-name"},
        {"a/b.json", 10, "invalid-file-name"},
        {"json", 10, "invalid-file-name"},
        {"loot.json", max_text_export, nullptr},
        {"loot.json", max_text_export + 1, "too-large"},
        {"bad name.json", max_text_export + 1, "invalid-file-name"},
    };
    for (const auto& c : cases) {
        std::string text(c.size, 'x');
        auto r = check_export_json(c.name, text);
        // On an unexpected success a default error is compared instead, because r holds no error
        // to read.
        if (!c.error)
            EXPECT_TRUE(r) << c.name;
        else
            EXPECT_EQ(r.ok() ? tq::core::CommandError{} : r.error(),
                      tq::core::testing::read_failure_text(c.error))
                << c.name;
    }
}

TEST(Export, ImageNamesSignatureAndSize) {
    // Padded to exactly max_png_export bytes, so the row with one more "x" is the first size
    // refused.
    std::string big = png + std::string(max_png_export - png.size(), '\0');
    struct Case {
        std::string name, bytes;
        const char* error;
    } cases[] = {
        {"share.png", png, nullptr},
        {"share.PNG", png, "invalid-image"},
        {"share png", png, "invalid-file-name"},
        {"share.png", "\x89PNG\r\n\x1a", "invalid-image"},
        {"share.png", "GIF89a..", "invalid-image"},
        {"share", png, "invalid-image"},
        {"", png, "invalid-file-name"},
        {"share.png", big, nullptr},
        {"share.png", big + "x", "too-large"},
    };
    for (const auto& c : cases) {
        auto r = check_export_png(c.name, c.bytes);
        if (!c.error)
            EXPECT_TRUE(r) << c.name;
        else
            EXPECT_EQ(r.ok() ? tq::core::CommandError{} : r.error(),
                      tq::core::testing::read_failure_text(c.error))
                << c.name;
    }
    // A header name with bytes outside ASCII gives an empty name, which the table above shows is
    // refused as invalid-file-name.
    tq::shell::RawBody body{png, {{"file-name", "sh\xC3\xA4re.png"}}};
    EXPECT_EQ(png_file_name(body), "");
    body.headers["file-name"] = "share.png";
    EXPECT_EQ(png_file_name(body), "share.png");
}

struct Saving : ::testing::Test {
    // The process id keeps parallel runs apart. Tests of one process share the folder, so SetUp
    // empties it first.
    fs::path folder = fs::temp_directory_path() / ("tq-export-" + std::to_string(::getpid()));
    States states;
    // The dialog's next answer, read at each call, so a test can change it between two commands.
    // Empty means the user cancelled.
    std::optional<fs::path> chosen;
    std::vector<std::pair<std::string, std::string>> asked;
    CommandTable table;
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
        states.manage(
            std::make_shared<SaveDialog>(SaveDialog{[this](const std::string& name, const std::string& ext) {
                asked.emplace_back(name, ext);
                return tq::core::Result<std::optional<fs::path>, tq::core::CommandError>(chosen);
            }}));
        register_export_commands(table);
    }
    void TearDown() override { fs::remove_all(folder); }
    CommandResult run(const char* command, nlohmann::json args, std::optional<tq::shell::RawBody> raw = {}) {
        Args a(command, std::move(args), std::move(raw), nullptr);
        // The result of find is dereferenced directly, so the command must be one that
        // register_export_commands added.
        return run_handler(*table.find(command), a, states);
    }
};

TEST_F(Saving, WritesThePickedFileAndCancelWritesNothing) {
    // Cancelling is a success with the value "false", not an error.
    EXPECT_EQ(run("save_text_file", {{"fileName", "loot.json"}, {"text", "{}"}}).value(), "false");
    EXPECT_TRUE(fs::is_empty(folder));
    // The picked name differs from the suggested one in stem and extension, and is used as it is.
    chosen = folder / "picked-by-user.txt";
    EXPECT_EQ(run("save_text_file", {{"fileName", "loot.json"}, {"text", "[1,2]"}}).value(), "true");
    std::ifstream in(*chosen);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "[1,2]");
    EXPECT_EQ(asked.back(), (std::pair<std::string, std::string>{"loot.json", "json"}));

    // Goes to the same picked path and replaces the text, which is why one file remains at the
    // end.
    EXPECT_EQ(run("save_png_file", {}, tq::shell::RawBody{png, {{"file-name", "share.png"}}}).value(),
              "true");
    EXPECT_EQ(asked.back().second, "png");
    // The image must come as the raw body; a name in the JSON arguments alone is refused.
    EXPECT_EQ(run("save_png_file", {{"fileName", "share.png"}}).error(),
              tq::core::CommandError::of(tq::core::ErrorCode::InvalidImage));
    // Only the picked file is there: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(Saving, ThePickedFileIsTheUsersDocumentWithTheModeTheirUmaskGives) {
    // With this umask a new file gets 0666 & ~027 = 0640. The umask belongs to the whole process,
    // so it is restored before the mode is checked.
    const mode_t saved = ::umask(027);
    chosen = folder / "shared.json";
    EXPECT_EQ(run("save_text_file", {{"fileName", "loot.json"}, {"text", "[]"}}).value(), "true");
    ::umask(saved);
    EXPECT_EQ(fs::status(*chosen).permissions() & fs::perms::all, fs::perms(0640));
}

TEST_F(Saving, AWriteThatFailsPartWayKeepsTheExistingFile) {
    auto target = folder / "keep.json";
    // The temporary stream is closed at the end of this statement, so the old text is on disk
    // before the limit applies.
    std::ofstream(target) << "precious";
    chosen = target;
    // Writes past 4 bytes fail (EFBIG), as a full disk would.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops. Lowering the hard one could not be undone without privilege.
    rlimit small{4, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto r = run("save_text_file", {{"fileName", "loot.json"}, {"text", "a much longer new text"}});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, tq::core::ErrorCode::WriteError) << r.error();
    EXPECT_FALSE(r.error().message.empty());
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
