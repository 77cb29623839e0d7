#include "platform/core/Component.h"
#include "platform/core/Runtime.h"

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace eng {

Component::~Component() = default;

void Component::leavePass(Hook h) {
    if (!hasPassHook(h)) return;
    passHooks_ &= std::uint8_t(~(1u << unsigned(h)));
    if (object_) object_->scene().leavePass(this, h);
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (object_) ++object_->scene().liveChanges_;
    if (!object_ || !alive() || object_->scene().deferWake() || !object_->live()) return;
    Runtime& e = runtime();
    if (enabled && created_ && !enabledCalled_) {
        enabledCalled_ = true;
        e.guarded(this, "onEnable", [&] { onEnable(); });
        if (!started_) object_->scene().pendingStart_.push_back(this);
    } else if (!enabled && enabledCalled_) {
        enabledCalled_ = false;
        e.guarded(this, "onDisable", [&] { onDisable(); });
    }
}

std::string Component::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates with malloc, so the result must go to `free`.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                             std::free);
    std::string n = (status == 0 && d) ? d.get() : mangled;
    // Only the last part stays: `eng::Camera` becomes `Camera`.
    if (auto p = n.rfind("::"); p != std::string::npos) n = n.substr(p + 2);
    return n;
}

void Component::startSequence(TimedSequence sequence) {
    runtime().startSequence(*this, std::move(sequence));
}
int Component::runningSequences() const {
    return runtime().runningSequences(*this);
}

void Component::callAfter(std::string operation, float delay, std::function<void()> fn) {
    runtime().callAfter(*this, std::move(operation), delay, std::move(fn));
}
void Component::cancelCall(std::string_view operation) {
    runtime().cancelCall(*this, operation);
}
bool Component::callPending(std::string_view operation) const {
    return runtime().callPending(*this, operation);
}

Services& Component::services() const {
    return runtime().services();
}

Log& Component::log() const {
    return runtime().log();
}
Time& Component::time() const {
    return runtime().time();
}
PrefsStore& Component::prefs() const {
    return service<PrefsStore>();
}

} // namespace eng
