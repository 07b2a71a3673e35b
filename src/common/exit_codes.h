// Exit codes of the main program, the complete list. Every subsystem that
// ends the run names its code from here, so none depends on the driver.
#pragma once

inline constexpr int kExitOk = 0;
inline constexpr int kExitNoMemory = 1;
inline constexpr int kExitConfiguration = 2;
inline constexpr int kExitNoExtractList = 2;
inline constexpr int kExitOldFaqNotDeleted = 2;
inline constexpr int kExitCannotOpen = 4;
inline constexpr int kExitNoWorkDirectory = 6;
// The run ended, but some groups were not packed or some articles were held
// back; a later run takes them up again.
inline constexpr int kExitIncomplete = 3;
// Another run holds the home directory's lock; this one changed nothing.
inline constexpr int kExitLocked = 5;
// SIGTERM or SIGHUP ended the run while a child ran (the child's process
// group ended first): this base + the signal, as a shell reports a process
// that a signal ended (143 for SIGTERM, 129 for SIGHUP).
inline constexpr int kExitSignalBase = 128;
