#pragma once
#include "server/ClientAddress.h"
#include "service/Service.h"

#include <cstdint>
#include <functional>
#include <httplib.h>
#include <string>

// The public site beside the API, from the same process: a page for every board and period, a page
// for every player, a search by name, and the replay file behind every row.
namespace server {

struct WebSiteConfig {
    svc::Service::DbFactory openDb;
    svc::LevelRules rules;                       // what the achievements count up to
    std::function<void(const std::string&)> log; // one line per request
    double addressRate = 50,
           addressBurst = 200;         // page requests a second per address (its own files are free)
    int refreshSeconds = 5;            // how often an open board asks again
    int cacheSeconds = 5;              // how long a browser or a proxy may keep a page
    std::function<std::int64_t()> now; // seconds since the epoch; the clock when empty
    TrustedProxies proxies;            // whose X-Forwarded-For names the client
};

// Adds the site's routes to `http`; routes added after it still get every other path.
void addWebSite(httplib::Server& http, WebSiteConfig config);

} // namespace server
