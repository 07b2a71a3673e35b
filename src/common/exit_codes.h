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
