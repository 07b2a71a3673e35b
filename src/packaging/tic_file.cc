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

TicValues TicValuesFor(std::string_view output_directory, std::string_view group,
                       std::string_view description, std::string_view node,
                       std::string_view area, std::string_view password) {
  std::string directory(output_directory);
  std::string group_name(group);
  TicValues tic;
  tic.Archive = FileNamePart(FindPackedFile(ArchiveBase(directory, group_name)));
  tic.Description = description;
  tic.Node = node;
  tic.Area = area;
  tic.Password = password;
  return tic;
}

std::vector<std::string> TicLines(const TicValues& tic) {
  std::vector<std::string> lines;
  lines.push_back("Area " + tic.Area);
  lines.push_back("Origin " + tic.Node);
  lines.push_back("From " + tic.Node);
  lines.push_back("File " + tic.Archive);
  if (tic.Replaces) lines.push_back("Replaces " + tic.Archive);
  lines.push_back("Desc " + tic.Description);
  if (!tic.Crc.empty()) lines.push_back("CRC " + tic.Crc);
  lines.emplace_back(kTicCreatorLine);
  if (!tic.Password.empty()) lines.push_back("Pw " + tic.Password);
  return lines;
}

std::string TicTemporaryName(std::string_view output_directory, std::string_view group) {
  return std::string(output_directory) + "!" + std::string(group) + ".$$$";
}

void WriteTicFile(std::string_view output_directory, std::string_view group,
                  std::string_view description, std::string_view node,
                  std::string_view area, std::string_view password) {
  std::string directory(output_directory);
  std::string group_name(group);
  TicValues tic = TicValuesFor(directory, group_name, description, node, area, password);
  tic.Replaces = OldArchiveFound;
  tic.Crc = FileCrc32(directory + tic.Archive);

  std::string temporary = TicTemporaryName(directory, group_name);
  TextWriter out;
  if (out.Create(temporary) != platform::kNoError) {
    LogLine(1, "Couldn't create TIC file!");
    return;
  }
  for (const std::string& line : TicLines(tic)) out.WriteLine(line);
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
