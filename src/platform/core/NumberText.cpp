#include "platform/core/NumberText.h"

#include <charconv>
#include <cmath>

namespace eng {

template <class F> static std::string shortest(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0"; // also folds -0
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string numberText(float value) {
    return shortest(value);
}
std::string numberText(double value) {
    return shortest(value);
}

} // namespace eng
