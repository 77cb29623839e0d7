#pragma once
#include "server/ClientAddress.h"

#include <chrono>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>

namespace server {

// The HTTP or HTTPS server with two guards a slow or greedy client cannot get past: each request, from
// its first byte to the end of its answer, has a whole deadline (not one per read, which a byte every
// few seconds would renew for ever), and one address holds at most so many connections at once; past
// that a connection is answered 503 at once and closed, without waiting for its request. Over TLS the
// handshake is part of the first request's time.
//
// The time a handler itself takes (a replay being verified) is not counted against the deadline.
class GuardedServer : public httplib::Server {
  public:
    GuardedServer(int connectionsPerAddress, double requestSeconds, double keepAliveSeconds);
    ~GuardedServer() override;
    // From now on connections speak TLS with this certificate chain and key (PEM files); false, with
    // the reason in `why`, when they cannot be used.
    bool serveTls(const std::string& certFile, const std::string& keyFile, std::string& why);
    // Binds `host`:`port` (0: a free port) with a deep queue of connections not yet taken, so that a
    // burst of clients waits there while the server is slow to take them, instead of being dropped
    // or reset by the system unanswered. The port bound, or -1.
    int bindDeep(const std::string& host, int port);
    // The balancers in front: each connection of theirs carries many players', so none is refused.
    void trustProxies(TrustedProxies proxies) { proxies_ = std::move(proxies); }
    // Connections open now from `address` (for tests and logs).
    int openFrom(const std::string& address);
    // Called by the handler when it starts and ends its work, on the connection's own thread.
    static void handlerStarted();
    static void handlerEnded();

  private:
    bool process_and_close_socket(socket_t sock) override;
    int perAddress_;
    std::chrono::milliseconds requestTime_, keepAlive_;
    SSL_CTX* tls_ = nullptr;
    TrustedProxies proxies_;
    std::mutex mutex_;
    std::map<std::string, int> open_;
};

} // namespace server
