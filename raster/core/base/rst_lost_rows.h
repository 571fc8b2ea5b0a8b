// The warnings that rows of a page are missing or were not decoded, as a
// reader that goes on past a damaged part of a page counts and tells them.
#pragma once

#include <cstdint>

namespace RstCode {
// Warning: the rows after a damaged part are read as written again.
inline constexpr int32_t rows_read_again = 5;
}  // namespace RstCode

// The warnings this thread has reported that rows are missing or were not
// decoded (end_of_input, recoverable_decode), since it started.
uint64_t rst_lost_row_reports();
