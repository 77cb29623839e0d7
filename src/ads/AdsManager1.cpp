// Interim: the manager's network calls land with the simulated networks.
#include "ads/AdsManager1.h"
#include "platform/core/Engine.h"

AdsManager1* AdsManager1::Instance(eng::Engine& engine) {
    if (!_instance) {
        _instance = engine.findObjectOfType<AdsManager1>();
        if (_instance) _instance->object().dontDestroyOnLoad();
    }
    return _instance.get();
}
void AdsManager1::onCreate() {
    if (!_instance) {
        _instance = this;
        object().dontDestroyOnLoad();
    } else if (_instance.get() != this) {
        object().destroyImmediate();
    }
}
void AdsManager1::ShowNetworkBADS() {}
void AdsManager1::InitNetworkB(const std::string&) {}
