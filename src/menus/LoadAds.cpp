#include "menus/LoadAds.h"
#include "ads/AdsManager1.h"
#include "platform/engine/Engine.h"

void LoadAds::onCreate() {
    time().timeScale = 1.0f;
    if (AdsManager1* ads = AdsManager1::Instance(engine()))
        ads->InitNetworkB(networkBid);
    else
        log().warn("LoadAds: no AdsManager1 in the splash scene; the video network stays uninitialised");
    callAfter("ShowNextLevel", loadingtime, [this] { ShowNextLevel(); });
}

void LoadAds::ShowNextLevel() {
    // From build index 0 this loads index 1, so a scene has to follow the splash in the build
    // order.
    engine().loadScene(scene().buildIndex() + 1);
}
