#pragma once
#include <httplib.h>
#include <string>
#include <vector>

namespace server {

// The balancers in front of the service. Behind one, every connection comes from the balancer, so
// the limits kept per address would be shared by all players; a balancer named here says who its
// client is in X-Forwarded-For, appending the address it took the connection from. Nobody else's
// X-Forwarded-For is believed, since any client can send one.
class TrustedProxies {
  public:
    TrustedProxies() = default;
    // Addresses (IPv4 or IPv6) separated by commas; std::invalid_argument names one that is not.
    static TrustedProxies parse(const std::string& list);
    bool trusts(const std::string& address) const;
    bool empty() const { return addresses_.empty(); }
    // Who sent `in`: the connection's address, or, when that is a trusted balancer, the last address
    // in X-Forwarded-For that is not one itself (the one a balancer of ours saw). A header that is
    // missing or names no address leaves the connection's.
    std::string clientOf(const httplib::Request& in) const;

  private:
    std::vector<std::string> addresses_; // in the form `canonical` gives
};

// `text` as an address in one spelling ("::ffff:10.0.0.1" as "10.0.0.1"); empty if it is none.
std::string canonicalAddress(const std::string& text);

} // namespace server
