#pragma once
// A loopback HTTP server for tests: fixed answers by path, one connection at a time, each request kept.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq::test_support {

class LoopbackServer {
  public:
    struct Answer {
        int status;
        std::string body;
        std::string headers = {};  ///< extra header lines, each ending in "\r\n"
        std::chrono::milliseconds delay{0};
    };
    std::map<std::string, Answer> routes;
    std::atomic<int> requests{0};

    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The port was left at 0, so the kernel chose a free one; it is read back here for
        // origin().
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 8);
    }
    void start() {
        thread_ = std::thread([this] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                std::string request = read_request(c);
                // Counted and kept before the delay, so a client that gives up waiting is still
                // seen.
                ++requests;
                {
                    std::lock_guard lock(mutex_);
                    received_.push_back(request);
                }
                // From "GET /a HTTP/1.1" this leaves "/a HTTP/1.1", and the next line "/a". A
                // query string stays part of the path.
                std::string path = request.substr(request.find(' ') + 1);
                path = path.substr(0, path.find(' '));
                auto it = routes.find(path);
                Answer a = it == routes.end() ? Answer{404, ""} : it->second;
                // Holds up the connections behind it too, since one thread serves them all.
                std::this_thread::sleep_for(a.delay);
                std::string reply = "HTTP/1.1 " + std::to_string(a.status) +
                                    " X\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n" +
                                    a.headers + "Connection: close\r\n\r\n" + a.body;
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    // Shutting the socket down wakes the blocked accept, which fails and ends the loop. The join
    // waits for an answer in progress, its delay included.
    ~LoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }
    /// Every request so far, head and body.
    std::vector<std::string> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    static std::string read_request(int c) {
        std::string request;
        char buf[4096];
        std::size_t head_end;
        while ((head_end = request.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // The client closed early or failed: what has arrived is returned, perhaps nothing.
            if (n <= 0) return request;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t length = 0;
        for (std::string key : {"Content-Length: ", "content-length: "}) {
            // A match after the head belongs to the body and is ignored.
            if (auto at = request.find(key); at != std::string::npos && at < head_end) {
                length = std::stoul(request.substr(at + key.size()));
            }
        }
        // The 4 is the blank line's "\r\n\r\n": a head of 60 bytes and a body of 5 are complete at
        // 69.
        while (request.size() < head_end + 4 + length) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        return request;
    }

    int fd_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
};

}  // namespace tq::test_support
