// A platform of its own for one test, built on the simulated machine it
// needs, and a reader of its block chain that the memory tests compare
// against.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_machine.h"
#include "platform/host.h"
#include "support/temp_dir.h"

/// One header of the chain as the test sees it.
struct Block {
  char type = 0;
  std::uint16_t owner = 0;
  std::uint16_t size = 0;
  bool operator==(const Block&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Block& b) {
  return out << b.type << "/" << std::hex << b.owner << "/" << std::dec << b.size;
}

class MachineTest : public PlatformTest {
 protected:
  /// A small machine: 64 KiB, a 1 KiB heap, an empty environment.
  static platform::MachineConfig SmallConfig() {
    platform::MachineConfig config;
    config.conventional_kb = 64;
    config.heap_bytes = 1024;
    config.environment = std::vector<std::string>{};
    return config;
  }

  /// A fresh Host on a machine built from `config`, in place of the one
  /// an earlier Install built; `program_path` is the program's own path,
  /// which names its block and ends its environment.
  platform::DosMachine& Install(const platform::MachineConfig& config,
                                const std::string& program_path = "") {
    host_.reset();
    host_.emplace(config);
    host_->process().program_path = program_path;
    return host_->machine();
  }

  std::optional<platform::Host> host_;

  /// The headers from the first one of the list of lists to the "Z" block.
  static std::vector<platform::Segment> Headers(platform::DosMachine& m) {
    std::vector<platform::Segment> headers;
    platform::Segment at = m.FirstBlockHeader();
    while (headers.size() < 1000) {
      headers.push_back(at);
      if (*m.Bytes(at) != 'M') break;
      at = static_cast<platform::Segment>(at + 1 + m.Word(at, 3));
    }
    return headers;
  }

  static Block At(platform::DosMachine& m, platform::Segment header) {
    return {static_cast<char>(*m.Bytes(header)), m.Word(header, 1), m.Word(header, 3)};
  }

  /// The blocks after the program block, in chain order.
  static std::vector<Block> AfterProgram(platform::DosMachine& m) {
    std::vector<Block> blocks;
    for (platform::Segment header : Headers(m)) {
      if (header >= m.PrefixSegment()) blocks.push_back(At(m, header));
    }
    return blocks;
  }

  /// The header of the first block after the program block.
  static platform::Segment FirstAfterProgram(platform::DosMachine& m) {
    platform::Segment prefix = m.PrefixSegment();
    return static_cast<platform::Segment>(prefix + m.Word(prefix - 1, 3));
  }
};
