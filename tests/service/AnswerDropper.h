#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace svctest {

// A proxy in front of a server on the loopback that passes requests on and can lose answers: a
// request that `drop` picks (by its first line) reaches the server and is answered there in full,
// and then the connection to the client is closed without that answer, as a dropped connection
// after the server's commit would.
class AnswerDropper {
  public:
    AnswerDropper(int serverPort, std::function<bool(const std::string& firstLine)> drop)
        : serverPort_(serverPort), drop_(std::move(drop)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] { accept(); });
    }
    ~AnswerDropper() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (accepter_.joinable()) accepter_.join();
        std::vector<std::thread> pipes;
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
            pipes.swap(pipes_);
        }
        // Joined without the lock: a pipe takes it on its way out.
        for (auto& t : pipes)
            t.join();
    }
    int port() const { return port_; }
    int dropped() const { return dropped_; }
    // The first line of every request passed on, in order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void accept() {
        for (;;) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(client);
                return;
            }
            open_.push_back(client);
            pipes_.emplace_back([this, client] { serve(client); });
        }
    }

    // One HTTP message with a Content-Length body (or none), read whole.
    static std::optional<std::string> readMessage(int fd) {
        std::string m;
        char buf[4096];
        std::size_t end;
        while ((end = m.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            m.append(buf, std::size_t(n));
        }
        std::size_t length = 0;
        std::string head = m.substr(0, end);
        for (auto& c : head)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::stoul(head.substr(at + 17));
        while (m.size() < end + 4 + length) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            m.append(buf, std::size_t(n));
        }
        return m;
    }
    static bool sendAll(int fd, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += std::size_t(n);
        }
        return true;
    }

    void serve(int client) {
        int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(serverPort_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            while (auto request = readMessage(client)) {
                std::string first = request->substr(0, request->find("\r\n"));
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(first);
                }
                auto answer = sendAll(server, *request) ? readMessage(server) : std::nullopt;
                if (!answer) break;
                if (drop_ && drop_(first)) {
                    ++dropped_;
                    break;
                }
                if (!sendAll(client, *answer)) break;
            }
        }
        ::close(server);
        ::shutdown(client, SHUT_RDWR);
        std::lock_guard lock(mutex_);
        std::erase(open_, client);
        ::close(client);
    }

    int serverPort_;
    std::function<bool(const std::string&)> drop_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> dropped_{0};
    mutable std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::string> requests_;
    std::vector<std::thread> pipes_;
    std::thread accepter_;
};

} // namespace svctest
