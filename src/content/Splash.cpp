#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/Scenes.h"
#include "content/UiBuild.h"
#include "menus/LoadAds.h"
#include "platform/render/Camera.h"

namespace content {

void buildSplash(eng::Scene& s) {
    auto& cam = s.createObject("Main Camera");
    cam.tag = "ViewCamera";
    auto& c = cam.addComponent<eng::Camera>();
    c.backdrop = eng::Backdrop::Colour;
    c.backgroundColor = {0.08f, 0.1f, 0.12f, 1};

    auto& canvas = panel(s, "SplashPanel", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), {0.1f, 0.13f, 0.16f, 1});
    image(s, "SplashLogo", &canvas, at(0.5f, 0.42f, 0, 0, 260, 260), "wheel", {0.95f, 0.6f, 0.1f, 1});
    text(s, "SplashTitle", &canvas, at(0.5f, 0.68f, 0, 0, 900, 80), "Off-Road Trails", 64);
    text(s, "SplashHint", &canvas, at(0.5f, 0.8f, 0, 0, 900, 40), "Loading...", 26, {0.8f, 0.8f, 0.8f, 1});

    // Both ad components live here so they exist before any later scene asks for an ad.
    s.createObject("AdsManager1").addComponent<AdsManager1>();
    s.createObject("AdManager").addComponent<AdManager>();
    s.createObject("LoadAds").addComponent<LoadAds>();
}

} // namespace content
