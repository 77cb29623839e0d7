#include "server/ClientAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>

namespace server {

namespace {

std::string trimmed(const std::string& s, std::size_t from, std::size_t to) {
    while (from < to && (s[from] == ' ' || s[from] == '\t'))
        ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t'))
        --to;
    return s.substr(from, to - from);
}

// The comma-separated items of `list`, trimmed, in order.
std::vector<std::string> items(const std::string& list) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        std::size_t comma = list.find(',', from);
        out.push_back(trimmed(list, from, comma == std::string::npos ? list.size() : comma));
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

} // namespace

std::string canonicalAddress(const std::string& text) {
    char out[INET6_ADDRSTRLEN] = "";
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return {};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return inet_ntop(AF_INET, &v4, out, sizeof out);
    }
    return inet_ntop(AF_INET6, &v6, out, sizeof out);
}

TrustedProxies TrustedProxies::parse(const std::string& list) {
    TrustedProxies t;
    if (trimmed(list, 0, list.size()).empty()) return t;
    for (const std::string& item : items(list)) {
        std::string address = canonicalAddress(item);
        if (address.empty()) throw std::invalid_argument("not an address: \"" + item + "\"");
        t.addresses_.push_back(address);
    }
    return t;
}

bool TrustedProxies::trusts(const std::string& address) const {
    if (addresses_.empty()) return false;
    const std::string a = canonicalAddress(address);
    return std::find(addresses_.begin(), addresses_.end(), a) != addresses_.end();
}

std::string TrustedProxies::clientOf(const httplib::Request& in) const {
    if (!trusts(in.remote_addr)) return in.remote_addr;
    // A header sent more than once reads as one list, in the order the lines came.
    std::string forwarded;
    for (std::size_t i = 0, n = in.get_header_value_count("X-Forwarded-For"); i < n; ++i)
        forwarded += (i ? "," : "") + in.get_header_value("X-Forwarded-For", i);
    if (forwarded.empty()) return in.remote_addr;
    const std::vector<std::string> hops = items(forwarded);
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        std::string address = canonicalAddress(*hop);
        if (address.empty()) break; // what comes before it was not written by a balancer of ours
        if (!trusts(address)) return address;
    }
    return in.remote_addr;
}

} // namespace server
