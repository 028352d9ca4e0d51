#pragma once
// The native plug-ins the runner registers with the engine, in registration order. Each plug-in
// library defines its registration name and function (stubbed here with the engine).

#include "embedding.h"

namespace zelvani::plugins {

using RegisterFunction = void (*)(embedding::PluginRegistrar *registrar);

struct NativePlugin {
    const char *registrationName;
    RegisterFunction registerWithRegistrar;
};

// The media engine's native libraries (the libmpv build the media player loads).
void registerMediaEngineLibraries(embedding::PluginRegistrar *registrar);
// The media player's video output (the surface that shows decoded frames).
void registerVideoOutput(embedding::PluginRegistrar *registrar);
// Opens web addresses in the system browser.
void registerUrlLauncher(embedding::PluginRegistrar *registrar);

inline constexpr NativePlugin nativePlugins[] = {
    {"ZelvaniMediaEngineLibraries", registerMediaEngineLibraries},
    {"ZelvaniVideoOutput", registerVideoOutput},
    {"ZelvaniUrlLauncher", registerUrlLauncher},
};

} // namespace zelvani::plugins
