#pragma once

#include <optional>

namespace vx {

// Answers what the program was started with: --help, and --report [--folder DIR] [FROM [TO]], which prints
// a summary of the as-run log (the program's own, or the day files of DIR) without a display, the sound server or the
// single-instance lock, so it works while the program runs. Any other word is refused on standard error with status 2.
// Returns the exit status, or nullopt when there were no words and the program starts as usual.
std::optional<int> answerCommandLine(int &argc, char **argv);

} // namespace vx
