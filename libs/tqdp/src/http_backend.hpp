#pragma once
// What the market-data client asks of the HTTP library beneath it (libcurl on Linux, WinHTTP on Windows):
// the handle a client keeps. The library's side of TqdpClient (its requests and its end) lives beside it.

#include <string_view>

namespace tq::tqdp::detail {

/// A new handle for a client with this User-Agent, or null when the library cannot start one.
void* open_http_handle(std::string_view user_agent);

}  // namespace tq::tqdp::detail
