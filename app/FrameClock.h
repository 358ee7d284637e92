// Keeps the scene graph's frame stamp in step with real time: one frame number
// and one reference time per rendered frame, counted from the clock's construction.
#pragma once

#include <osg/FrameStamp>
#include <osg/Timer>
#include <osg/ref_ptr>

class FrameClock {
public:
    FrameClock();

    // Moves the current tick to now and adds the frame's duration to the total.
    void advance();
    // Seconds from construction to this call; the accumulated total is unchanged.
    double elapsedNow() const;
    // advance(), then frame number + 1 and reference and simulation time = elapsedNow().
    void nextFrame();

    osg::FrameStamp* getFrameStamp() const { return _frameStamp.get(); }

private:
    osg::Timer _timer;
    osg::Timer_t _previousTick = 0;
    osg::Timer_t _currentTick = 0;
    double _elapsedSeconds = 0.0;
    osg::ref_ptr<osg::FrameStamp> _frameStamp;
};
