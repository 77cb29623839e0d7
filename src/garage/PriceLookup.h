#pragma once
#include "platform/core/Log.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A price from a list that may be shorter than the vehicles on show: that vehicle is not for sale,
// and its missing price is logged (`missing` followed by the index) once while it stays in view;
// `warnedIndex` remembers which one was logged last.
inline std::optional<int> lookUpPrice(const std::vector<int>& prices, int index, int& warnedIndex,
                                      eng::Log& log, std::string_view missing) {
    if (index >= 0 && index < int(prices.size())) return prices[std::size_t(index)];
    if (warnedIndex != index) {
        warnedIndex = index;
        log.warn(std::string(missing) + std::to_string(index));
    }
    return std::nullopt;
}
