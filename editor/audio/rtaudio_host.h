// The engine's output interface over RtAudio (version 5). RtAudio reports errors as exceptions,
// gives its error callback no user pointer, may change the buffer size it is asked for and
// converts sample formats itself: every device is offered in 32-bit float, and a stream's real
// buffer size is what buffer_frames() says.
// Thread contract: a host and its streams are used by one thread (the audio supervisor); the
// data callback runs on RtAudio's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sidcore/engine/device.h"

namespace audio {

// A host over one RtAudio interface: "jack", "alsa", "pulse", or empty for RtAudio's own
// choice (the first compiled interface that has devices).
std::unique_ptr<engine::OutputHost> rtaudio_host(std::string_view api = {});

// How many times, in this process, a host has asked its interface for the device list (the
// tests' window on how often the supervisor's questions reach the server).
uint64_t device_queries();

// How many RtAudio objects this process has made: one per interface a host asks, and one per
// stream opened (the tests' window on what the supervisor's polls build).
uint64_t rtaudio_made();

// The program's hosts: the system host is RtAudio's own choice, the interface-driver host JACK.
engine::AudioHosts rtaudio_hosts();

}  // namespace audio
