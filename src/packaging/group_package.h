// Packing one group: its work directory (TMPPATH + group name) becomes an
// archive in the group's output directory. The contents list CONTENTS.LST
// is assembled, an older archive is noted (and deleted under DELFIRST), the
// hook DOFAQS.BAT runs through the command interpreter, the archiver runs,
// and the work directory goes once the archiver has succeeded.
#pragma once

#include <string>
#include <string_view>

/// Whether the last BuildGroupPackage found, before it deleted anything,
/// a file of the group's base name (any extension, its TIC file included)
/// in the output directory. WriteTicFile reads it for the "Replaces" line.
extern bool OldArchiveFound;

/// The archive base: `output_directory` (ending in the separator) and the
/// group name; the archiver adds its own extension.
std::string ArchiveBase(std::string_view output_directory, std::string_view group);

/// Whether anything of the archive base's name, any extension, is in
/// `output_directory` now: what BuildGroupPackage sets OldArchiveFound to.
bool OldArchiveExists(std::string_view output_directory, std::string_view group);

/// The path of the hook, DOFAQS.BAT in the home directory.
std::string HookPath();

/// The argument text the command interpreter gets for the hook:
/// "/C <hook> <TMPPATH> <group> <output directory> <home>".
std::string HookArguments(std::string_view group, std::string_view output_directory);

/// The argument text the archiver gets: the arguments of COMPRESS, the
/// archive base and the work directory's "*.*".
std::string ArchiverArguments(std::string_view group, std::string_view output_directory);

/// Packs work directory `group` into `output_directory`, which ends in the
/// separator. Appends FAQHEAD.TXT of the home directory, the sorted
/// CONTENTS.$$$ (then deleted; "Couldn't delete CONTENTS.$$$ in <group>"
/// at level 1 when it stays) and FAQTAIL.TXT to CONTENTS.LST; sets
/// OldArchiveFound; under DELFIRST deletes the older files of the base
/// name, returning silently when one stays; runs DOFAQS.BAT when the home
/// directory has one, as COMSPEC "/C <home>DOFAQS.BAT <TMPPATH> <group>
/// <output directory> <home>" ("Cannot run DOFAQS.BAT file. (<COMSPEC>)"
/// at level 1 when it does not end with 0, and packing goes on); runs the
/// archiver as COMPRESS "<base> <work directory>/*.*" and, when it ends
/// with OKVALUE, deletes the work files and the work directory. A failed
/// archiver leaves the work directory as it is for a later run.
void BuildGroupPackage(std::string_view group, std::string_view output_directory);
