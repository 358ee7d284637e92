#include "FrameClock.h"

#include <cstdint>

namespace {
// Tick differences are signed 64-bit before they become seconds.
double secondsBetween(const osg::Timer& timer, osg::Timer_t from, osg::Timer_t to)
{
    return static_cast<double>(static_cast<std::int64_t>(to - from)) * timer.getSecondsPerTick();
}
} // namespace

FrameClock::FrameClock() : _currentTick(_timer.tick()), _frameStamp(new osg::FrameStamp) {}

void FrameClock::advance()
{
    _previousTick = _currentTick;
    _currentTick = _timer.tick();
    _elapsedSeconds += secondsBetween(_timer, _previousTick, _currentTick);
}

double FrameClock::elapsedNow() const
{
    return _elapsedSeconds + secondsBetween(_timer, _currentTick, _timer.tick());
}

void FrameClock::nextFrame()
{
    advance();
    _frameStamp->setFrameNumber(_frameStamp->getFrameNumber() + 1);
    const double now = elapsedNow();
    _frameStamp->setReferenceTime(now);
    // The library's rotation callback reads the simulation time, not the reference time.
    _frameStamp->setSimulationTime(now);
}
