// The frame clock against an independent clock: frame numbers, reference and
// simulation times, and a query that must not disturb the running total.

#include <FrameClock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(FrameClock, StartsAtTheFrameStampDefaults)
{
    FrameClock clock;
    osg::ref_ptr<osg::FrameStamp> defaults = new osg::FrameStamp;
    ASSERT_NE(clock.getFrameStamp(), nullptr);
    EXPECT_EQ(clock.getFrameStamp()->getFrameNumber(), defaults->getFrameNumber());
    EXPECT_EQ(clock.getFrameStamp()->getReferenceTime(), defaults->getReferenceTime());
}

TEST(FrameClock, EachFrameAddsOneAndStampsSecondsSinceConstruction)
{
    const Clock::time_point before = Clock::now();
    FrameClock clock;
    const Clock::time_point after = Clock::now();
    const unsigned int firstNumber = clock.getFrameStamp()->getFrameNumber();

    double previousTime = 0.0;
    for (unsigned int frame = 1; frame <= 5; ++frame) {
        SCOPED_TRACE(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double lower = secondsSince(after);
        clock.nextFrame();
        const double upper = secondsSince(before);

        const osg::FrameStamp& stamp = *clock.getFrameStamp();
        EXPECT_EQ(stamp.getFrameNumber(), firstNumber + frame);
        EXPECT_GE(stamp.getReferenceTime(), lower);
        EXPECT_LE(stamp.getReferenceTime(), upper);
        EXPECT_GT(stamp.getReferenceTime(), previousTime + 0.015);
        // The rotation callback animates from the simulation time.
        EXPECT_EQ(stamp.getSimulationTime(), stamp.getReferenceTime());
        previousTime = stamp.getReferenceTime();
    }
}

TEST(FrameClock, ElapsedNowLeavesTheTotalUnchanged)
{
    FrameClock clock;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    clock.advance();
    const double atAdvance = clock.elapsedNow();

    // Queries in between must not fold time into the total: after them, a frame
    // still stamps the time since construction, not more and not less.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_GT(clock.elapsedNow(), atAdvance);
    }
    const Clock::time_point beforeFrame = Clock::now();
    const double queried = clock.elapsedNow();
    clock.nextFrame();
    const double stamped = clock.getFrameStamp()->getReferenceTime();
    EXPECT_GE(stamped, queried);
    EXPECT_LE(stamped, queried + secondsSince(beforeFrame) + 1e-6);
    EXPECT_GE(stamped, 0.120);
}

TEST(FrameClock, AdvanceAloneDoesNotStampAFrame)
{
    FrameClock clock;
    const unsigned int number = clock.getFrameStamp()->getFrameNumber();
    const double time = clock.getFrameStamp()->getReferenceTime();
    clock.advance();
    EXPECT_EQ(clock.getFrameStamp()->getFrameNumber(), number);
    EXPECT_EQ(clock.getFrameStamp()->getReferenceTime(), time);
}

} // namespace
