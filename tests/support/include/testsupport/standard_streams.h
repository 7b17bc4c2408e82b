#pragma once

namespace testsupport {

// Sends standard output, unbuffered, to where standard error goes: a death test reads standard error
// only, and sees both in the order they were written.
void join_standard_output_to_error();

}  // namespace testsupport
