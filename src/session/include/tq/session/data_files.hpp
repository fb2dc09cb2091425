#pragma once
// The files of the capture session below the per-user data root (the program passes its user data folder
// in): the data folders and session files with unique time-stamped names.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"

namespace tq::session {

/// Resolves the data root each time it is needed; the error is the resolver's own text.
using DataRoot = std::function<core::Result<std::filesystem::path, std::string>()>;

/// A fixed folder, for tests and tools.
DataRoot fixed_data_root(std::filesystem::path root);

/// The folder `name` below the data root, created with its parents; "Cannot create PATH: E". The data
/// root and the folders below it are private (0700).
core::Result<std::filesystem::path, std::string> data_subdir(const DataRoot& root, std::string_view name);

/// An open file descriptor that closes itself.
class OwnedFile {
  public:
    explicit OwnedFile(int fd) : fd_(fd) {}
    OwnedFile(OwnedFile&& other) noexcept : fd_(other.release()) {}
    OwnedFile& operator=(OwnedFile&&) = delete;
    OwnedFile(const OwnedFile&) = delete;
    ~OwnedFile();
    int fd() const noexcept { return fd_; }
    int release() noexcept;

  private:
    int fd_ = -1;
};

struct UniqueFile {
    std::filesystem::path path;
    OwnedFile file;
};

/// A new, empty file PREFIX-MS[-N].EXT (N from 1 to 99) in the data folder `folder`, never one that
/// existed: "Cannot create PATH: E", or "Cannot pick a free file name in FOLDER" when all 100 exist.
core::Result<UniqueFile, std::string> create_unique_file(const DataRoot& root, std::string_view folder,
                                                         std::string_view prefix, std::string_view ext,
                                                         std::uint64_t ms);

/// A new file PREFIX-MS[-N].EXT in the data folder `folder` with all of `bytes`, named as
/// create_unique_file names it and never replacing a file; the path as display text. The file appears whole
/// or not at all: "Cannot write PATH: E" (PATH the first name) leaves nothing behind.
core::Result<std::string, std::string> write_session_file(const DataRoot& root, std::string_view folder,
                                                          std::string_view prefix, std::string_view ext,
                                                          std::string_view bytes, std::uint64_t ms);

/// Writes all bytes to a descriptor, continuing short writes; the system's text on failure.
core::Result<void, std::string> write_all(int fd, std::string_view bytes);

}  // namespace tq::session
