#pragma once
#include <string>
#include <vector>

namespace eng {

enum class NetworkLink { None, Mobile, Local };

// What the game asks of the host: quitting, opening links, network reachability.
class Application {
  public:
    explicit Application(bool headless) : headless_(headless) {}

    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // Hands the link to the system's handler as one argument, never through a shell.
    // Headless, the link is only recorded.
    void openUrl(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return opened_; }

    NetworkLink networkLink() const { return networkLink_; }
    void setNetworkLink(NetworkLink r) { networkLink_ = r; }

  private:
    bool headless_;
    bool quitRequested_ = false;
    std::vector<std::string> opened_;
    NetworkLink networkLink_ = NetworkLink::None;
};

} // namespace eng
