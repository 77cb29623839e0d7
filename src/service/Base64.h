#pragma once
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace svc {

// Replays travel and are kept as standard base64 text (with padding).
std::string toBase64(std::string_view bytes);
// Nothing for text that is not base64, or that decodes to more than `max` bytes.
std::optional<std::string> fromBase64(std::string_view text,
                                      std::size_t max = std::numeric_limits<std::size_t>::max());

} // namespace svc
