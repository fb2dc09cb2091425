#include "tq/shell/single_instance.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "tq/shell/xdg.hpp"

namespace tq::shell {

std::filesystem::path instance_socket_path(const std::string& identifier) {
    if (auto dir = xdg::runtime_dir()) return *dir / (identifier + ".instance");
    auto state = xdg::state_home().value_or("/tmp");
    return state / identifier / "instance.socket";
}

bool hand_over_to_running_instance(const std::filesystem::path& socket, const std::vector<std::string>& arguments) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = socket.string();
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string text = nlohmann::json(arguments).dump() + "\n";
        const char* at = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            ssize_t n = ::send(fd, at, left, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        if (left == 0) {
            // Wait for the running instance to read everything and close: the hand-over then counts.
            ::shutdown(fd, SHUT_WR);
            char byte;
            while (::recv(fd, &byte, 1, 0) > 0) {
            }
            sent = true;
        }
    }
    ::close(fd);
    return sent;
}

std::vector<std::string> parse_hand_over(const std::string& text) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> out;
    if (doc.is_discarded() || !doc.is_array()) return out;
    for (const auto& v : doc) {
        if (v.is_string()) out.push_back(v.get<std::string>());
    }
    return out;
}

}  // namespace tq::shell
