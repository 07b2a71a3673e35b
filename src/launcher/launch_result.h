// The 16-bit result of a launch and every value the launcher gives it:
// the one place its encoding is written down.
#pragma once

#include <cstdint>

/// What became of one launch.
///
/// High byte 0 to 4: the child ran (or the system refused to start it), the
/// high byte is how it ended as the machine's get-return-code service tells
/// it, the low byte the code that came with that end:
///   0x00NN  it exited with code NN
///   0x01NN  it was ended by Ctrl-C (a host child: always 0x0100)
///   0x02NN  it was ended by signal NN
///   0x03NN  the system refused to start it, with DOS error NN (a simulated
///           child that stays resident gives 0x03NN too)
///   0x04NN  it was stopped with its process group after the time limit
///
/// Otherwise the launcher failed before the child could run:
///   0x0101  no swap target: no EMS, no XMS, no usable swap directory
///   0x0501  the memory block chain ended before every further block was found
///   0x0502  the swap image could not be written
///   0x0600  the redirections of the argument text are invalid
///   0x06NN  a redirection file could not be opened or created, DOS error NN
///   0x0701  no such program file
///   0x0707  a batch file, and no command interpreter to run it
///
/// Each value names one end: a missing program and a child ended by signal
/// 1 differ, as do a missing interpreter and signal 7. Every value but a
/// normal exit is 0x100 or more, so an expected exit code of 0 to 255 is
/// matched by that exit alone.
using LaunchResult = std::uint16_t;

namespace launch {

/// The high byte of a child's end.
enum EndType : std::uint8_t {
  kExited = 0,
  kCtrlC = 1,
  kSignal = 2,
  kRefused = 3,
  kTimeLimit = 4,
};

inline constexpr LaunchResult kNoSwapTarget = 0x0101;
inline constexpr LaunchResult kStartRefused = 0x0300;  // + the DOS error
inline constexpr LaunchResult kChainEnded = 0x0501;
inline constexpr LaunchResult kImageNotWritten = 0x0502;
inline constexpr LaunchResult kBadRedirections = 0x0600;
inline constexpr LaunchResult kRedirectionRefused = 0x0600;  // + the DOS error
inline constexpr LaunchResult kProgramMissing = 0x0701;
inline constexpr LaunchResult kNoInterpreter = 0x0707;

}  // namespace launch
