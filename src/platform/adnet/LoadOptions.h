#pragma once

namespace eng::adnet {

// What a load asks of the network. The simulated networks take no targeting options, so it carries
// nothing.
struct LoadOptions {};

} // namespace eng::adnet
