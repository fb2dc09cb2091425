/*
 * Gives the inspector its arguments, paths and standard streams in two builds, chosen by _WIN32:
 * one converts through the wide Windows calls, the other passes bytes on as they are.
 */
#include "system_io.hpp"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace tq::inspect {

#ifdef _WIN32

namespace {

std::string narrow(const wchar_t* text) {
    // A length of -1 makes the size include the ending null: "ab" gives 3, hence the string of
    // size - 1 below.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the wide command line cannot be split, the arguments of main stand in, in whatever
    // encoding they came.
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(narrow(wide[i]));
    // The pointers and their texts share one block, so a single free releases them after the
    // copies are made.
    LocalFree(wide);
    return out;
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

#else

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(text);  // the name's bytes, as the system keeps them
}

void use_binary_standard_streams() {}

#endif

}  // namespace tq::inspect
