/*
 * Makes, stores and reads back the secret that the overlay link carries. A token is 32 hex digits:
 * 16 random bytes when made here, and the same length is demanded of a stored one. Failures to
 * make or store a token become IoError values carrying the system's message, while a file that
 * can't be used simply reads as no token.
 */
#include "tq/overlay/token.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tq/core/atomic_file.hpp"
#include "tq/core/hex.hpp"
#include "tq/core/private_folder.hpp"

namespace tq::overlay {

namespace {

using tq::core::err;

tq::core::CommandError io_error(std::string message) {
    return tq::core::CommandError::of(tq::core::ErrorCode::IoError, std::move(message));
}

tq::core::CommandError io_error(const std::error_code& code) {
    return io_error(code.message());
}

// Must run before anything else can change errno.
tq::core::CommandError io_error_from_errno() {
    return io_error({errno, std::system_category()});
}

// Plain range tests don't depend on the locale and accept negative char values, which the <cctype>
// functions don't.
bool is_hex_digit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

// Whitespace around the token, such as an editor's final newline, is ignored, but inside it makes
// the token invalid. The digits come back in the case they were stored in.
std::optional<std::string> read_stored_token(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    std::string_view trimmed(text);
    while (!trimmed.empty() && is_space(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_space(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.size() != 32) return std::nullopt;
    for (char c : trimmed) {
        if (!is_hex_digit(c)) return std::nullopt;
    }
    return std::string(trimmed);
}

tq::core::Result<std::string, tq::core::CommandError> make_token() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may hand over fewer bytes than asked or be interrupted by a signal, so the loop
    // carries on from what is already filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return err(io_error_from_errno());
        }
        filled += static_cast<std::size_t>(got);
    }
    return tq::core::hex_encode(bytes);
}

tq::core::Result<void, tq::core::CommandError> store_token(const std::filesystem::path& file,
                                                           std::string_view token) {
    // The folder holds the link's secret: private from its first moment, and closed again where an earlier
    // version left it open.
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has no parent path, so there is no folder to make or close.
    if (!folder.empty()) {
        if (auto made = tq::core::create_private_folder(folder, folder); !made)
            return err(io_error(made.error()));
    }
    // Mode 0600 lets only the owner read or write the token.
    auto written =
        tq::core::write_file_atomically(file, token, {.temporary = {}, .mode = 0600, .sync = true});
    if (!written) return err(io_error(written.error()));
    return {};
}

}  // namespace tq::overlay
