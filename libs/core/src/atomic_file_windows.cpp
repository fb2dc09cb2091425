// The Windows form of the atomic replacement: Windows' rename refuses to replace an existing file, so the
// temporary file is moved over the target with MoveFileExW, replacing it, and (when flushing) written
// through before the call returns.

#include <windows.h>

#include <array>
#include <cerrno>
#include <functional>
#include <mutex>

#include "tq/core/atomic_file.hpp"

namespace tq::core {

namespace {

/// The system's text of an error code, as UTF-8 without the line break it ends with.
std::string system_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    }
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    if (out.empty()) out = "system error " + std::to_string(code);
    return out;
}

}  // namespace

Result<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                const AtomicWriteOptions& options) {
    // Writers of the same target queue on one of a few locks, picked by the target's name.
    static std::array<std::mutex, 16> locks;
    std::lock_guard lock(locks[std::hash<std::wstring>{}(target.native()) % locks.size()]);

    std::filesystem::path temporary = options.temporary;
    if (temporary.empty()) {
        temporary = target;
        temporary += ".tmp";
    }
    auto fail = [&](DWORD code) -> Result<void, std::string> {
        DeleteFileW(temporary.c_str());
        return err(system_text(code));
    };

    // What an interrupted write left is removed first; the exclusive creation then never reuses it. The
    // permission bits have no Windows counterpart: a new file takes the folder's access rules (the user's
    // own in the user's profile).
    if (!DeleteFileW(temporary.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return err(system_text(GetLastError()));
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return err(system_text(GetLastError()));
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0) {
            const DWORD code =
                written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError();
            CloseHandle(file);
            return fail(code);
        }
        at += written;
        left -= written;
    }
    if (options.sync && !FlushFileBuffers(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        return fail(code);
    }
    if (!CloseHandle(file)) return fail(GetLastError());
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (options.sync ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) return fail(GetLastError());
    return {};
}

int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a taken name.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
    switch (GetLastError()) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace tq::core
