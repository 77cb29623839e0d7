#include "server/Connections.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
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

// One connection's reads and writes, plain or through TLS, each bounded by the time left to its
// request. A TLS connection's socket does not block: the TLS layer says what it waits for, and the
// wait is bounded the same way.
struct Connection;
thread_local Connection* current = nullptr;

struct Connection final : public httplib::Stream {
    int sock;
    SSL* tls = nullptr;
    Clock::time_point deadline;
    std::chrono::milliseconds answerTime{10000};
    bool inHandler = false;
    char buf[4096];
    std::size_t at = 0, size = 0;

    explicit Connection(int s) : sock(s) {}
    ~Connection() override {
        if (tls) SSL_free(tls);
    }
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
    // After a TLS call that did not finish: waits for what it needs; false when it failed outright.
    bool settle(int result, Clock::time_point until) const {
        switch (SSL_get_error(tls, result)) {
        case SSL_ERROR_WANT_READ:
            return wait(POLLIN, until);
        case SSL_ERROR_WANT_WRITE:
            return wait(POLLOUT, until);
        default:
            return false;
        }
    }
    bool handshake(Clock::time_point until) {
        for (;;) {
            ERR_clear_error(); // a TLS call's error is read from this thread's queue
            int r = SSL_accept(tls);
            if (r == 1) return true;
            if (!settle(r, until)) return false;
        }
    }
    // Bytes read or written by the TLS layer or the socket; 0 at the end, -1 on failure or deadline.
    ssize_t receive(char* out, std::size_t n) {
        if (!tls) {
            if (!wait(POLLIN, deadline)) return -1;
            ssize_t got;
            do
                got = ::recv(sock, out, n, 0);
            while (got < 0 && errno == EINTR);
            return got;
        }
        for (;;) {
            ERR_clear_error();
            int got = SSL_read(tls, out, int(std::min<std::size_t>(n, INT_MAX)));
            if (got > 0) return got;
            if (SSL_get_error(tls, got) == SSL_ERROR_ZERO_RETURN) return 0;
            if (!settle(got, deadline)) return -1;
        }
    }
    ssize_t send(const char* p, std::size_t n) {
        if (!tls) {
            if (!wait(POLLOUT, deadline)) return -1;
            ssize_t put;
            do
                put = ::send(sock, p, n, MSG_NOSIGNAL);
            while (put < 0 && errno == EINTR);
            return put;
        }
        for (;;) {
            ERR_clear_error();
            int put = SSL_write(tls, p, int(std::min<std::size_t>(n, INT_MAX)));
            if (put > 0) return put;
            if (!settle(put, deadline)) return -1;
        }
    }
    // Says goodbye to the TLS layer, if the connection got that far; never waits.
    void endTls() {
        if (!tls || !SSL_is_init_finished(tls)) return;
        ERR_clear_error();
        SSL_shutdown(tls);
    }
    bool buffered() const { return at < size || (tls && SSL_pending(tls) > 0); }

    bool is_readable() const override { return buffered() || wait(POLLIN, deadline); }
    bool is_writable() const override { return wait(POLLOUT, deadline); }
    ssize_t read(char* out, std::size_t n) override {
        if (at >= size) {
            ssize_t got = receive(buf, sizeof buf);
            if (got <= 0) return got;
            at = 0;
            size = std::size_t(got);
        }
        std::size_t take = std::min(n, size - at);
        std::memcpy(out, buf + at, take);
        at += take;
        return ssize_t(take);
    }
    ssize_t write(const char* p, std::size_t n) override { return send(p, n); }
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

void refuseBusy(Connection& c) {
    static const std::string body = R"({"error":"too many connections from one place"})";
    static const std::string answer = "HTTP/1.1 503 Service Unavailable\r\n"
                                      "Content-Type: application/json\r\n"
                                      "Retry-After: 5\r\n"
                                      "Connection: close\r\n"
                                      "Content-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
    // Over TLS the answer needs the handshake first; a client that dawdles over it gets none, so a
    // refused connection holds its thread only briefly.
    c.deadline = Clock::now() + std::chrono::seconds(1);
    if (c.tls && !c.handshake(c.deadline)) return;
    [[maybe_unused]] auto n = c.send(answer.data(), answer.size());
    c.endTls();
    // What the client sent meanwhile is read and dropped before the close, for a while: closed with
    // it unread, the connection would be reset and the answer lost on the way.
    ::shutdown(c.sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    char sink[1024];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{c.sock, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
        if (::recv(c.sock, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
    }
}

} // namespace

GuardedServer::GuardedServer(int connectionsPerAddress, double requestSeconds, double keepAliveSeconds)
    : perAddress_(connectionsPerAddress),
      requestTime_(std::chrono::milliseconds(long(requestSeconds * 1000))),
      keepAlive_(std::chrono::milliseconds(long(keepAliveSeconds * 1000))) {}

GuardedServer::~GuardedServer() {
    if (tls_) SSL_CTX_free(tls_);
}

bool GuardedServer::serveTls(const std::string& certFile, const std::string& keyFile, std::string& why) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    auto failed = [&](const char* what) {
        char detail[256] = "";
        ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
        why = std::string(what) + " (" + detail + ")";
        ERR_clear_error();
        SSL_CTX_free(ctx);
        return false;
    };
    if (!ctx) return failed("no TLS context");
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Renegotiation would let one client make the server redo handshakes at will.
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
        return failed("cannot read the certificate");
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return failed("cannot read the key");
    if (SSL_CTX_check_private_key(ctx) != 1) return failed("the key is not the certificate's");
    // The TLS layer writes to the socket itself, where a client gone away would raise SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls_) SSL_CTX_free(tls_);
    tls_ = ctx;
    return true;
}

int GuardedServer::bindDeep(const std::string& host, int port) {
    int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library listens with a queue of 5; listening again only makes the queue deeper.
    if (bound >= 0 && ::listen(svr_sock_.load(), SOMAXCONN) != 0) return -1;
    return bound;
}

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
    auto closeSocket = [&] {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    };
    if (tls_) {
        c.tls = SSL_new(tls_);
        const int flags = ::fcntl(sock, F_GETFL);
        if (!c.tls || SSL_set_fd(c.tls, sock) != 1 || flags < 0 ||
            ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) {
            closeSocket();
            return false;
        }
    }
    std::string address;
    int port = 0;
    c.get_remote_ip_and_port(address, port);
    bool admitted;
    {
        std::lock_guard lock(mutex_);
        int& n = open_[address];
        admitted = n < perAddress_ || proxies_.trusts(address);
        if (admitted)
            ++n;
        else if (n == 0)
            open_.erase(address);
    }
    bool ok = false;
    if (!admitted) {
        refuseBusy(c);
    } else {
        c.answerTime = requestTime_;
        current = &c;
        for (std::size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
            // Between requests a kept-alive connection waits this long for the next one to begin.
            if (!c.buffered() && !c.wait(POLLIN, Clock::now() + keepAlive_)) break;
            c.deadline = Clock::now() + requestTime_;
            // The handshake starts with the client's first byte and counts against the first request.
            if (c.tls && !SSL_is_init_finished(c.tls) && !c.handshake(c.deadline)) break;
            bool closed = false;
            ok = process_request(c, count == 1, closed, nullptr);
            if (!ok || closed) break;
        }
        current = nullptr;
        c.endTls();
        std::lock_guard lock(mutex_);
        if (--open_[address] <= 0) open_.erase(address);
    }
    closeSocket();
    return ok;
}

} // namespace server
