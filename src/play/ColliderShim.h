#pragma once
// Interim until the physics core is merged: the collider a trigger callback names. Removed with it.
#if __has_include("platform/physics/Collider.h")
#include "platform/physics/Collider.h"
#else
#include "platform/core/Component.h"
namespace eng {
class Collider : public Component {};
} // namespace eng
#endif
