// A fixture for tests that set seams: they are restored after the test body,
// before the next test of the same program starts. (The main's listener also
// restores them after every test, so plain TEST()s are safe too.)
#pragma once

#include <gtest/gtest.h>

#include <ctime>

#include "platform/win/base/win_seams.h"

namespace pk::test {

class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override { pk::seams::ResetAll(); }
  void TearDown() override { pk::seams::ResetAll(); }
};

// Freezes the clock `seconds` after the real time now, in UTC. A minute ahead
// makes files written by the test count as settled from the first call on.
inline void SetClockAhead(std::time_t seconds) {
  const std::time_t ahead = std::time(nullptr) + seconds;
  std::tm utc{};
  gmtime_r(&ahead, &utc);
  pk::seams::SetClock(
      SYSTEMTIME{static_cast<WORD>(utc.tm_year + 1900), static_cast<WORD>(utc.tm_mon + 1),
                 static_cast<WORD>(utc.tm_wday), static_cast<WORD>(utc.tm_mday), static_cast<WORD>(utc.tm_hour),
                 static_cast<WORD>(utc.tm_min), static_cast<WORD>(utc.tm_sec), 0},
      0, 0);
}

}  // namespace pk::test
