#include "platform/core/NumberText.h"

#include <charconv>
#include <cmath>

namespace eng {

template <class F> static std::string shortest(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0"; // also folds -0
    char buf[64];
    // Past 1e15 the plain digits would spell out the binary value ("1e64" as 1000...0213...);
    // the shortest digits that read back, padded with zeros, are what was meant.
    if (std::fabs(value) >= F(1e15)) {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        if (ec != std::errc()) return "0";
        std::string s(buf, end);
        const std::size_t e = s.find('e');
        int exponent = std::stoi(s.substr(e + 1));
        std::string digits;
        for (char c : s.substr(0, e))
            if (c != '.' && c != '-') digits += c;
        // Scientific notation has one digit before the point; the exponent is at least 15 here.
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() <= whole)
            digits.append(whole - digits.size(), '0');
        else
            digits.insert(whole, ".");
        return (value < 0 ? "-" : "") + digits;
    }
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
