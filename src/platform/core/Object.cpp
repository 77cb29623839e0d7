/*
 * Gives each object a shared life flag and a process-wide id counted from 1.
 */
#include "platform/core/Ref.h"

#include <atomic>

namespace eng {

namespace {
std::atomic<int> nextInstanceId{1};
}

Object::Object() : life_(std::make_shared<LifeToken>()), instanceId_(nextInstanceId++) {}

Object::~Object() {
    life_->alive = false;
}

} // namespace eng
