#pragma once
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

#include <string>
#include <string_view>

// The audio source on `owner`'s own object. Its absence is logged once (`warned` remembers), naming
// the component and the object, followed by `consequence`.
inline eng::AudioSource* ownAudioSource(eng::Component& owner, bool& warned,
                                        std::string_view consequence = {}) {
    auto* source = owner.object().getComponent<eng::AudioSource>();
    if (!source && !warned) {
        warned = true;
        owner.log().warn(owner.typeName() + ": no audio source on '" + owner.object().name + "'" +
                         std::string(consequence));
    }
    return source;
}
