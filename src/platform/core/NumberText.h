#pragma once
#include <string>

namespace eng {

// The engine's default number text: whole values without decimals ("100", "-1"), others with the
// shortest decimals that read back to the same value ("9.5").
std::string numberText(float value);
std::string numberText(double value);

} // namespace eng
