/*
 * Builds a TrailerPlayerPageState whose engine is a shared FakeEngine that the test drives by
 * hand, with timers short enough for a test. Construction installs the engine factory before
 * initialise, and the destructor clears the factory again.
 */
#pragma once

// A trailer page state on a scripted engine, with short timers.

#include "fakeengine.h"
#include "trailerplayerpagestate.h"
#include "trailerresolver.h"

#include <memory>

namespace zelvani {

// Every delay is 150 ms, except a 400 ms watchdog and no audio grace.
inline TrailerPlayerPageState::Timings shortTrailerTimings()
{
    TrailerPlayerPageState::Timings t;
    t.hideMs = 150;
    t.osdMs = 150;
    t.errorGraceMs = 150;
    t.watchdogMs = 400;
    t.audioGraceMs = 0;
    return t;
}

inline TrailerStreamCandidate trailerCandidate(const QString &video, const QString &audio = {}, const QString &label = QStringLiteral("720p"))
{
    return {video, audio, label, {}};
}

struct TrailerPage {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::unique_ptr<TrailerPlayerPageState> state = std::make_unique<TrailerPlayerPageState>();

    explicit TrailerPage(const QString &key, TrailerPlayerPageState::Timings timings = shortTrailerTimings(), bool native = true)
    {
        engine->native = native;
        // The factory hands out the same shared engine each time, so the test reports through
        // engine whatever the state sees.
        TrailerPlayerPageState::setEngineFactory([e = engine] { return std::shared_ptr<MediaEngine>(e); });
        state->setTrailerKey(key);
        state->setTimings(std::move(timings));
        state->initialise();
    }
    ~TrailerPage() { TrailerPlayerPageState::setEngineFactory({}); }

    // The trailer has started and plays.
    void play(double position = 50, double duration = 100)
    {
        engine->reportDuration(duration);
        engine->reportPosition(position);
        engine->reportPlaying(true);
    }
};

} // namespace zelvani
