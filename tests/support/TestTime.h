// Deadlines for the tests' waits. A deadline is what a plain build on an idle
// machine needs many times over, stretched for builds that run slower
// (sanitizers, set by the build), for a slow machine (SWAPMETER_TEST_TIME_SCALE
// in the environment, a factor) and for one with few cores. It only bounds a
// wait: every wait ends as soon as what it waits for has happened.
#pragma once

#include <chrono>

namespace testsupport {

// How much slower than a plain build's this one's frames are: the build's factor
// times the environment's. Simulated displays slow their retraces by it.
double timeScale();

// `plain` stretched by timeScale(), and by 8 / cores on fewer than 8 cores.
std::chrono::milliseconds deadline(std::chrono::milliseconds plain);

} // namespace testsupport
