#pragma once
#include <chrono>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>

namespace server {

// The HTTP server with two guards a slow or greedy client cannot get past: each request, from its
// first byte to the end of its answer, has a whole deadline (not one per read, which a byte every few
// seconds would renew for ever), and one address holds at most so many connections at once; past that
// a connection is answered 503 at once and closed, without waiting for its request.
//
// The time a handler itself takes (a replay being verified) is not counted against the deadline.
class GuardedServer : public httplib::Server {
  public:
    GuardedServer(int connectionsPerAddress, double requestSeconds, double keepAliveSeconds);
    // Connections open now from `address` (for tests and logs).
    int openFrom(const std::string& address);
    // Called by the handler when it starts and ends its work, on the connection's own thread.
    static void handlerStarted();
    static void handlerEnded();

  private:
    bool process_and_close_socket(socket_t sock) override;
    int perAddress_;
    std::chrono::milliseconds requestTime_, keepAlive_;
    std::mutex mutex_;
    std::map<std::string, int> open_;
};

} // namespace server
