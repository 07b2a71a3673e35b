// The packaging phase of a run: every work directory under TMPPATH is
// packed into its group's output directory, gets its entries in that
// directory's DESCRIPT.ION and its TIC file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "intake/extract_list.h"

/// The names of the subdirectories of TMPPATH without an extension and
/// not beginning with ".", in directory order, listed whole before any is
/// packed (packing removes them).
std::vector<std::string> WorkDirectoryNames();

/// The output directory, description and TIC values of `group`: OUTPATH,
/// TICKAREA, TICKPW and TICKNODE as EXTRACT.LST changes them for it.
ExtractEntry GroupEntry(std::string_view group);

/// For every work directory: the output directory, description and TIC
/// values from OUTPATH, TICKAREA, TICKPW and TICKNODE as EXTRACT.LST
/// changes them for the group; the output directory made when missing;
/// BuildGroupPackage; under MAKE4DOS the entries of the archive (its name,
/// or the base and ".???") and, under MAKETICK as well, of GROUP.TIC
/// ("TIC-file for " and the archive) in the output directory's
/// DESCRIPT.ION; under MAKETICK WriteTicFile. A group whose packing failed
/// gets its entries and its TIC file all the same.
void PackAllGroups();
