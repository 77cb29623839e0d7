#pragma once
#include "platform/core/Component.h"

// Marks the showroom's car selection; it has no behaviour of its own.
class SelectCar : public eng::Component {};
