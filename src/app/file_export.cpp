/*
 * Checks a file the page wants to export, asks the user where to put it, and writes it there. Each
 * command validates name and content first, so the dialog never opens for input that would be
 * refused. Both then go through save_with_dialog, which calls the registered SaveDialog and passes
 * the chosen path to save_export.
 */
#include "app/file_export.hpp"

#include <openssl/rand.h>

#include "app/file_modes.hpp"
#include "tq/core/atomic_file.hpp"
#include "tq/core/hex.hpp"

namespace tq::app {

using tq::core::err;

namespace {

// Length, first byte and characters; the extension is checked by each command.
bool name_shape_ok(std::string_view name) {
    // Refusing a leading dot rules out hidden files and names such as ".json" that are all
    // extension.
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        // Slashes and backslashes are outside this set, so a suggested name cannot carry a folder.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

/// The text after the last ".", when there is a "." that is not the last byte.
std::optional<std::string_view> extension(std::string_view name) {
    // "a.b.json" gives "json"; "a." and "a" give nothing.
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    return name.substr(dot + 1);
}

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

// Answers with JSON text: "true" after a completed write, "false" when the user cancelled.
// Cancelling is thus no error, while a dialog that is not registered is reported as InvalidPath.
CommandResult save_with_dialog(States& states, const std::string& name, const std::string& ext,
                               std::string_view bytes) {
    auto dialog = states.get<SaveDialog>();
    if (!dialog || !dialog->ask) return err(CommandError::of(ErrorCode::InvalidPath));
    auto chosen = dialog->ask(name, ext);
    if (!chosen) return err(chosen.error());
    if (!chosen.value()) return std::string("false");
    auto saved = save_export(*chosen.value(), bytes);
    if (!saved) return err(saved.error());
    return std::string("true");
}

}  // namespace

tq::core::Result<void, CommandError> check_export_json(std::string_view name, std::string_view text) {
    auto ext = extension(name);
    // The comparison is case-sensitive, so "plan.JSON" is refused.
    if (!name_shape_ok(name) || !ext || *ext != "json")
        return err(CommandError::of(ErrorCode::InvalidFileName));
    if (text.size() > max_text_export) return err(CommandError::of(ErrorCode::TooLarge));
    return {};
}

tq::core::Result<void, CommandError> check_export_png(std::string_view name, std::string_view bytes) {
    if (!name_shape_ok(name)) return err(CommandError::of(ErrorCode::InvalidFileName));
    auto ext = extension(name);
    // A wrong extension is reported as InvalidImage here, unlike the JSON check, which reports
    // InvalidFileName for it. Only the eight signature bytes are examined; the image is not
    // decoded.
    if (!ext || *ext != "png" || bytes.size() < 8 || bytes.substr(0, 8) != png_signature) {
        return err(CommandError::of(ErrorCode::InvalidImage));
    }
    // The limit itself is allowed: 16777216 bytes pass, one more is TooLarge.
    if (bytes.size() > max_png_export) return err(CommandError::of(ErrorCode::TooLarge));
    return {};
}

// The empty name stands for a missing or unusable header; check_export_png then refuses it as
// InvalidFileName.
std::string png_file_name(const shell::RawBody& body) {
    auto it = body.headers.find("file-name");
    if (it == body.headers.end()) return "";
    for (char c : it->second) {
        auto u = static_cast<unsigned char>(c);
        if (!(u == '\t' || (u >= 0x20 && u <= 0x7E))) return "";
    }
    return it->second;
}

tq::core::Result<void, CommandError> save_export(const std::filesystem::path& path, std::string_view bytes) {
    // Six random bytes become twelve hex digits, so exporting "plan.json" goes through
    // ".plan.json.<12 digits>.part". The temporary sits in the target's folder because a rename
    // cannot cross file systems. If no random bytes are available, the fixed suffix "tmp" is used.
    unsigned char random[6];
    std::string suffix = RAND_bytes(random, sizeof random) == 1 ? tq::core::hex_encode(random) : "tmp";
    auto temporary = path.parent_path() / ("." + path.filename().string() + "." + suffix + ".part");
    // The user's own document: the mode their umask gives it, not the program's private one.
    auto written = tq::core::write_file_atomically(
        path, bytes, {.temporary = temporary, .mode = user_file_mode(), .sync = true, .exact_mode = true});
    if (!written) return err(CommandError::of(ErrorCode::WriteError, written.error()));
    return {};
}

void register_export_commands(CommandTable& table) {
    // Has a thread of its own because the dialog may stay open indefinitely, which would tie up a
    // pool worker.
    table.add({"save_text_file", Mode::waits_on_user, [](const Args& args, States& states) -> CommandResult {
                   auto name = args.text("fileName");
                   if (!name) return err(name.error());
                   auto text = args.text("text");
                   if (!text) return err(text.error());
                   auto checked = check_export_json(name.value(), text.value());
                   if (!checked) return err(checked.error());
                   return save_with_dialog(states, name.value(), "json", text.value());
               }});
    table.add({"save_png_file", Mode::waits_on_user, [](const Args& args, States& states) -> CommandResult {
                   const shell::RawBody* body = args.raw();
                   // A call with JSON arguments has no raw body, and so no image to save.
                   if (!body) return err(CommandError::of(ErrorCode::InvalidImage));
                   std::string name = png_file_name(*body);
                   auto checked = check_export_png(name, body->bytes);
                   if (!checked) return err(checked.error());
                   return save_with_dialog(states, name, "png", body->bytes);
               }});
}

}  // namespace tq::app
