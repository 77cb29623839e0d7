#pragma once
#include "service/Service.h"
#include "service/Verifier.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// How the game's calls reach the games service: over HTTP to a configured server, or to the same
// service running inside the game on a database in the data dir. Calls come from the online
// client's own thread only, never a frame.
namespace online {

// A status of 0 means the service could not be reached at all (no answer, or no valid one).
constexpr int kUnreachable = 0;

class Transport {
  public:
    virtual ~Transport() = default;
    virtual svc::Response send(const svc::Request& request) = 0;
    // False for the service inside the game.
    virtual bool remote() const = 0;
    // From another thread: gives up a call under way (the game is quitting).
    virtual void cancel() {}
};

// http:// or https:// URL of an offroad-server; a path after the host is a prefix for every call.
std::unique_ptr<Transport> httpTransport(const std::string& url);

// The service in-process, on SQLite in `databaseFile`, opened on first use, for levels by `rules`.
// Replays are checked by `makeVerifier` (also made on first use), since checking one plays the game.
std::unique_ptr<Transport> localTransport(std::filesystem::path databaseFile, svc::LevelRules rules,
                                          std::function<std::unique_ptr<svc::Verifier>()> makeVerifier);

// A URL the client can use: http or https, a host, no spaces. An empty URL means in-process.
bool validServerUrl(const std::string& url);

} // namespace online
