// The market-data client's requests through WinHTTP (TLS through the system's Schannel). Failures are
// described in the words the Linux build's client uses, so a failure reads the same on both systems.

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http_backend.hpp"
#include "tq/tqdp/client.hpp"

namespace tq::tqdp {

namespace {

HINTERNET session_of(void* handle) {
    return static_cast<HINTERNET>(handle);
}

// Converts in two calls: the first only counts the wide characters, the second fills the string.
// The length is passed explicitly, so no terminator is counted and the view needs none.
std::wstring widen(std::string_view text) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Codes without a text of their own keep their number: 12017 becomes "WinHTTP error 12017".
std::string describe(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "Couldn't connect to server";
        case ERROR_WINHTTP_TIMEOUT:
            return "Timeout was reached";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "Couldn't resolve host name";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "Failure when receiving data from the peer";
        // Certificate and channel failures share one text, so the message does not tell which of
        // them happened.
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return "SSL connect error";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return "Unsupported protocol";
        case ERROR_WINHTTP_INVALID_URL:
            return "URL using bad/illegal format or missing URL";
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return "Number of redirects hit maximum amount";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        case ERROR_WINHTTP_HEADER_NOT_FOUND:
            return "Weird server reply";
        default:
            return "WinHTTP error " + std::to_string(code);
    }
}

/// Closes the request when the whole request's time is up or the owner calls it off: WinHTTP's own
/// time-outs bound each step, not the request as a whole.
class Watch {
  public:
    // Owns the request from here on: the handle is closed exactly once, by the thread when it cuts
    // the request short or else by the destructor. `cancelled` is kept by reference and called on
    // the watch thread, so it must outlive this object and be fit to run there.
    Watch(HINTERNET request, std::chrono::milliseconds timeout, const std::function<bool()>& cancelled)
        : request_(request), thread_([this, timeout, &cancelled] { run(timeout, cancelled); }) {}
    ~Watch() {
        {
            // The flag changes under the lock so that the loop cannot miss it between its test and
            // its wait; a missed wake would cost up to 100 ms.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        woken_.notify_one();
        // Only after the join is closed_ final; testing it earlier could close the handle twice.
        thread_.join();
        if (!closed_) WinHttpCloseHandle(request_);
    }
    bool timed_out() const { return timed_out_; }
    bool aborted() const { return aborted_; }

  private:
    // Looks about every 100 ms, so a limit is noticed a little late: with a timeout of 250 ms the
    // looks fall near 0, 100, 200 and 300 ms, and the last one closes the request. Cancellation is
    // tested first and wins when both apply. The lock is held while cancelled() runs, so a slow
    // callback also delays the destructor.
    void run(std::chrono::milliseconds timeout, const std::function<bool()>& cancelled) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex_);
        while (!finished_) {
            if (cancelled && cancelled()) {
                aborted_ = true;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                timed_out_ = true;
            } else {
                // Releases the lock while waiting, which lets the destructor set finished_. An
                // early wake does no harm, as the loop tests everything again.
                woken_.wait_for(lock, std::chrono::milliseconds(100));
                continue;
            }
            closed_ = true;
            // Closing the handle makes the blocking WinHTTP call in perform fail, which is how
            // that thread gets free.
            WinHttpCloseHandle(request_);
            return;
        }
    }

    HINTERNET request_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool finished_ = false;
    bool closed_ = false;
    bool timed_out_ = false;
    bool aborted_ = false;
    // Declared last because members are built in this order: the thread starts at once and uses
    // the mutex, the condition variable and the flags above.
    std::thread thread_;
};

// Closes the connection on every way out of perform. It is declared before the Watch, so the
// request is closed before the connection it belongs to.
struct Connection {
    HINTERNET handle = nullptr;
    ~Connection() {
        if (handle) WinHttpCloseHandle(handle);
    }
};

}  // namespace

TqdpClient::~TqdpClient() {
    WinHttpCloseHandle(session_of(handle_));
}

core::Result<HttpAnswer, std::string> TqdpClient::perform(const std::string& url,
                                                          const std::string_view* form,
                                                          std::size_t max_body) {
    // One request at a time per client. Time spent waiting here does not count against the
    // timeout, which starts with the Watch.
    std::lock_guard lock(mutex_);
    auto failure = [&url](const std::string& description) {
        return core::err("error sending request for url (" + url + "): " + description);
    };

    const std::wstring wide_url = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl for a pointer into wide_url and the
    // part's length. wide_url must therefore outlive `parts`, and the parts have no terminator,
    // hence the copies by length below.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts))
        return failure(describe(GetLastError()));
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return failure(describe(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra info is the query with its "?": "/pow/x" and "?a=1" make "/pow/x?a=1".
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";

    Connection connection{WinHttpConnect(session_of(handle_), host.c_str(), parts.nPort, 0)};
    if (!connection.handle) return failure(describe(GetLastError()));
    HINTERNET request = WinHttpOpenRequest(connection.handle, form ? L"POST" : L"GET", target.c_str(),
                                           nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!request) return failure(describe(GetLastError()));

    const int step_timeout = static_cast<int>(options_.timeout.count());
    // Resolving, connecting, sending and receiving each get the full time, so 10 s could add up to
    // 40 s or more; the Watch holds the total to one timeout.
    WinHttpSetTimeouts(request, step_timeout, step_timeout, step_timeout, step_timeout);
    // A form is never sent on (see the curl client): its redirect is the answer.
    DWORD policy = form ? WINHTTP_OPTION_REDIRECT_POLICY_NEVER : WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    // The same limit as in the curl client.
    DWORD redirects = 10;
    WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
    // Compressed answers are taken where the system's WinHTTP can unpack them; older ones ask for none.
    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
    WinHttpSetOption(request, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);

    std::string body;
    bool too_large = false;
    DWORD status = 0;
    DWORD error = ERROR_SUCCESS;
    bool timed_out = false;
    bool aborted = false;
    {
        // Nothing returns between opening the request and this line, since until here no object
        // would close it. The inner block ends the Watch, and with it the request, before the
        // results are judged.
        Watch watch(request, options_.timeout, options_.cancelled);
        const wchar_t* headers = form ? L"Content-Type: application/x-www-form-urlencoded\r\n" : nullptr;
        // A length of -1 lets WinHTTP measure the zero-terminated header text itself.
        const DWORD headers_length = form ? static_cast<DWORD>(-1L) : 0;
        void* data = form ? const_cast<char*>(form->data()) : nullptr;
        const DWORD length = form ? static_cast<DWORD>(form->size()) : 0;
        // The session is synchronous, so these calls block until they finish or the Watch closes
        // the request. Passing the form's length twice, as the data given now and as the total,
        // sends the whole form in this one call.
        bool ok = WinHttpSendRequest(request, headers, headers_length, data, length, length, 0) &&
                  WinHttpReceiveResponse(request, nullptr);
        if (ok) {
            DWORD size = sizeof status;
            ok = WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        }
        char buffer[16384];
        while (ok) {
            DWORD read = 0;
            if (!WinHttpReadData(request, buffer, sizeof buffer, &read)) {
                ok = false;
                break;
            }
            if (read == 0) break;
            // Cannot wrap, because the body never grows past max_body. With max_body 10 and 7
            // bytes held, room is 3: a read of 5 keeps 3 and sets too_large, while a read of
            // exactly 3 fits and the loop goes on.
            const std::size_t room = max_body - body.size();
            if (read > room) {
                body.append(buffer, room);  // what fits: the start of a long answer
                too_large = true;
                break;
            }
            body.append(buffer, read);
        }
        // Taken before the Watch is destroyed, as its system calls may overwrite the thread's last
        // error. Stopping at the size limit leaves `ok` true, so it records no error.
        if (!ok) error = GetLastError();
        timed_out = watch.timed_out();
        aborted = watch.aborted();
    }

    if (too_large) {
        // A form's answer is only shown in part: its start is enough, and the status was read.
        if (form) return HttpAnswer{static_cast<long>(status), std::move(body)};
        return core::err("answer body larger than " + std::to_string(max_body) + " bytes from " + url);
    }
    // The Watch's flags come before the error code: a request it closed fails with a code that
    // only tells of the closed handle, not of the reason.
    if (aborted) return core::err("request to " + url + " cancelled");
    if (timed_out) return failure(describe(ERROR_WINHTTP_TIMEOUT));
    if (error != ERROR_SUCCESS) return failure(describe(error));
    return HttpAnswer{static_cast<long>(status), std::move(body)};
}

// A null result becomes build_client's error. The final 0 asks for a synchronous session, which
// perform and its Watch rely on.
void* detail::open_http_handle(std::string_view user_agent) {
    return WinHttpOpen(widen(user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                       WINHTTP_NO_PROXY_BYPASS, 0);
}

}  // namespace tq::tqdp
