#include "track/ScrollingMarker.h"
#include "platform/engine/Engine.h"

void ScrollingMarker::onStart() {
    rend = object().getComponent<eng::MeshRenderer>();
    if (!rend) log().warn(typeName() + " on '" + name() + "' has no renderer to scroll");
    // Where nothing is drawn nobody sees it flow: asked once here, as a level holds many markers.
    const eng::RenderSettings* drawn = services().find<eng::RenderSettings>();
    scrolls_ = rend && !(drawn && !drawn->seen);
    if (!scrolls_) leavePass(eng::Hook::Frame);
}

void ScrollingMarker::onFrame() {
    if (!scrolls_ || !rend) return;
    // The game clock, not a sum of frame times: the same offset at any frame rate, still at time scale 0.
    float offset = float(-(time().time * scrollSpeed));
    // Its own material copy, so markers sharing a material keep their own phase.
    if (eng::MaterialPtr m = rend->material()) m->baseTextureOffset = {offset, 0.0f};
}
