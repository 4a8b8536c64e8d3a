#pragma once

#include <cmath>
#include <cstdint>

// Which frame cine playback shows: the frame it started on, advanced at the file's rate
// by the time passed since, looping. Time is in seconds from any fixed point, so that a
// test can drive it with a clock of its own.
class CinePlayer {
public:
    void Start(int32_t frame, int32_t frames, double framesPerSecond, double now)
    {
        playing_ = frames > 1 && framesPerSecond > 0;
        first_ = frame;
        frames_ = frames;
        rate_ = framesPerSecond;
        start_ = now;
    }
    void Stop() { playing_ = false; }
    bool Playing() const { return playing_; }
    double FramesPerSecond() const { return rate_; }

    int32_t FrameAt(double now) const
    {
        if (!playing_)
            return first_;
        const double passed = std::floor(std::fmax(now - start_, 0.0) * rate_);
        return int32_t(std::fmod(double(first_) + passed, double(frames_)));
    }

private:
    bool playing_ = false;
    int32_t first_ = 0;
    int32_t frames_ = 1;
    double rate_ = 0;
    double start_ = 0;
};
