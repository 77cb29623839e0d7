#include "server/Connections.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

std::string addressOf(const sockaddr_storage& a, int* port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        if (port) *port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        if (port) *port = ntohs(in->sin6_port);
    }
    return text;
}

// One connection's reads and writes, each bounded by the time left to its request.
struct Connection;
thread_local Connection* current = nullptr;

struct Connection final : public httplib::Stream {
    int sock;
    Clock::time_point deadline;
    std::chrono::milliseconds answerTime{10000};
    bool inHandler = false;
    char buf[4096];
    std::size_t at = 0, size = 0;

    explicit Connection(int s) : sock(s) {}
    bool wait(short events, Clock::time_point until) const {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{sock, events, 0};
            int n = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
            if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
            if (n < 0 && errno != EINTR) return false;
        }
    }
    bool is_readable() const override { return at < size || wait(POLLIN, deadline); }
    bool is_writable() const override { return wait(POLLOUT, deadline); }
    ssize_t read(char* out, std::size_t n) override {
        if (at >= size) {
            if (!wait(POLLIN, deadline)) return -1;
            ssize_t got;
            do
                got = ::recv(sock, buf, sizeof buf, 0);
            while (got < 0 && errno == EINTR);
            if (got <= 0) return got;
            at = 0;
            size = std::size_t(got);
        }
        std::size_t take = std::min(n, size - at);
        std::memcpy(out, buf + at, take);
        at += take;
        return ssize_t(take);
    }
    ssize_t write(const char* p, std::size_t n) override {
        if (!wait(POLLOUT, deadline)) return -1;
        ssize_t put;
        do
            put = ::send(sock, p, n, MSG_NOSIGNAL);
        while (put < 0 && errno == EINTR);
        return put;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = addressOf(a, &port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = addressOf(a, &port);
    }
    socket_t socket() const override { return sock; }
};

void refuseBusy(int sock) {
    static const std::string body = R"({"error":"too many connections from one place"})";
    static const std::string answer = "HTTP/1.1 503 Service Unavailable\r\n"
                                      "Content-Type: application/json\r\n"
                                      "Retry-After: 5\r\n"
                                      "Connection: close\r\n"
                                      "Content-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
    [[maybe_unused]] auto n = ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // What the client sent meanwhile is read and dropped before the close, for a while: closed with
    // it unread, the connection would be reset and the answer lost on the way.
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    char sink[1024];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{sock, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
        if (::recv(sock, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
    }
}

} // namespace

GuardedServer::GuardedServer(int connectionsPerAddress, double requestSeconds, double keepAliveSeconds)
    : perAddress_(connectionsPerAddress),
      requestTime_(std::chrono::milliseconds(long(requestSeconds * 1000))),
      keepAlive_(std::chrono::milliseconds(long(keepAliveSeconds * 1000))) {}

int GuardedServer::openFrom(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(address);
    return it == open_.end() ? 0 : it->second;
}

void GuardedServer::handlerStarted() {
    if (current) current->inHandler = true;
}

void GuardedServer::handlerEnded() {
    // The answer gets a whole deadline of its own to be written.
    if (current) {
        current->inHandler = false;
        current->deadline = Clock::now() + current->answerTime;
    }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    Connection c(sock);
    std::string address;
    int port = 0;
    c.get_remote_ip_and_port(address, port);
    bool admitted;
    {
        std::lock_guard lock(mutex_);
        int& n = open_[address];
        admitted = n < perAddress_;
        if (admitted)
            ++n;
        else if (n == 0)
            open_.erase(address);
    }
    bool ok = false;
    if (!admitted) {
        refuseBusy(sock);
    } else {
        c.answerTime = requestTime_;
        current = &c;
        for (std::size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
            // Between requests a kept-alive connection waits this long for the next one to begin.
            if (c.at >= c.size && !c.wait(POLLIN, Clock::now() + keepAlive_)) break;
            c.deadline = Clock::now() + requestTime_;
            bool closed = false;
            ok = process_request(c, count == 1, closed, nullptr);
            if (!ok || closed) break;
        }
        current = nullptr;
        std::lock_guard lock(mutex_);
        if (--open_[address] <= 0) open_.erase(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace server
