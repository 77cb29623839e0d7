#include "platform/audio/AudioSource.h"

namespace eng {

void AudioSource::play() {
    playing_ = true;
    paused_ = false;
    ++playCount_;
}
void AudioSource::pause() {
    if (playing_) paused_ = true;
}
void AudioSource::resume() {
    paused_ = false;
}
void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
}

void AudioSource::onEnable() {
    if (playOnAwake && !playing_) play();
}

// Disabling a source stops it, as a player would expect from a switched-off sound.
void AudioSource::onDisable() {
    stop();
}

} // namespace eng
