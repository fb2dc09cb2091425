// The Windows form of the private folders: Windows has no permission bits; a new folder takes its parent's
// access rules, which in the user's profile already keep other accounts out.

#include <system_error>

#include "tq/core/private_folder.hpp"

namespace tq::core {

Result<void, std::string> create_private_folder(const std::filesystem::path& folder,
                                                const std::filesystem::path&) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) return err("Cannot create " + folder.string() + ": " + error.message());
    return {};
}

}  // namespace tq::core
