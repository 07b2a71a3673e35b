// The TIC file writer.
#include "packaging/tic_file.h"

#include "common/files.h"
#include "common/paths.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "packaging/crc32/crc32.h"
#include "packaging/group_package.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

struct TicValues {
  ShortString<12> archive;
  ShortString<8> crc;
  Text description;
  ShortString<80> node, area, password;
};

void WriteTicLines(TextWriter* out, const TicValues& tic) {
  out->WriteLine("Area " + tic.area);
  out->WriteLine("Origin " + tic.node);
  out->WriteLine("From " + tic.node);
  out->WriteLine("File " + tic.archive);
  if (OldArchiveFound) out->WriteLine("Replaces " + tic.archive);
  out->WriteLine("Desc " + tic.description);
  if (!tic.crc.empty()) out->WriteLine("CRC " + tic.crc);
  out->WriteLine(kTicCreatorLine);
  if (!tic.password.empty()) out->WriteLine("Pw " + tic.password);
}

}  // namespace

std::string TicTemporaryName(std::string_view output_directory, std::string_view group) {
  return std::string(output_directory) + "!" + std::string(group) + ".$$$";
}

void WriteTicFile(std::string_view output_directory, std::string_view group,
                  std::string_view description, std::string_view node,
                  std::string_view area, std::string_view password) {
  ShortString<127> directory = output_directory;
  ShortString<127> group_name = group;
  TicValues tic;
  tic.archive = FileNamePart(FindPackedFile(ArchiveBase(directory, group_name)));
  tic.crc = FileCrc32(directory + tic.archive);
  tic.description = description;
  tic.node = node;
  tic.area = area;
  tic.password = password;

  std::string temporary = TicTemporaryName(directory, group_name);
  TextWriter out;
  if (out.Create(temporary) != platform::kNoError) {
    LogLine(1, "Couldn't create TIC file!");
    return;
  }
  WriteTicLines(&out, tic);
  if (out.Close() != platform::kNoError) {
    platform::DeleteFile(temporary);
    LogLine(1, "Error while creating TIC file!");
    return;
  }
  if (platform::ReplaceFile(temporary, ArchiveBase(directory, group_name) + ".TIC") !=
      platform::kNoError) {
    platform::DeleteFile(temporary);
    LogLine(1, "Couldn't create TIC file!");
  }
}
