#pragma once

namespace vx {

// The program's version: the main window's caption shows the major number, the splash window and the About
// box all three.
inline constexpr int VersionMajor = 2;
inline constexpr int VersionMinor = 0;
inline constexpr int VersionRevision = 12;

} // namespace vx
