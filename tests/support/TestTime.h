// Deadlines for the tests' waits. A deadline is what a plain build on an idle
// machine needs many times over, stretched for builds that run slower
// (sanitizers, set by the build) and for a slow machine (SWAPMETER_TEST_TIME_SCALE
// in the environment, a factor). It only bounds a wait: every wait ends as soon
// as what it waits for has happened.
#pragma once

#include <chrono>

namespace testsupport {

// The build's factor times the environment's.
double timeScale();

// `plain` stretched by timeScale().
std::chrono::milliseconds deadline(std::chrono::milliseconds plain);

} // namespace testsupport
