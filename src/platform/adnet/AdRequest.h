#pragma once

namespace eng::adnet {

// A load request. The simulated networks take no targeting options, so it carries nothing.
struct AdRequest {
    class Builder;
};

class AdRequest::Builder {
  public:
    AdRequest build() const { return AdRequest{}; }
};

} // namespace eng::adnet
