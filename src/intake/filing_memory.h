// What filing remembers from one message to the next in a run: the names it
// gave, the work directories it made ready, the lists it keeps open, the
// archive-name records it read, and whether LOWSPACE may still delete
// filed messages. The run owns one and hands it to every filing; a
// fresh one is a fresh run's, as a second run in one process must start.
#pragma once

#include <set>
#include <string>

#include "intake/faq_names.h"
#include "intake/kept_lists.h"

struct FilingMemory {
  // The FAQ file names given out in this run, in every directory: a FAQ
  // with an empty body leaves no file that would show its name as taken.
  std::set<std::string> NamesGiven;

  // The FAQ files made in this run, as paths: one with an empty body
  // leaves no file, and still holds its name.
  std::set<std::string> PathsGiven;

  // The work directories found or made with their first files whole in
  // this run: a later FAQ of the group looks no more at them.
  std::set<std::string> ReadyDirectories;

  // The work directories' DESCRIPT.ION and CONTENTS.$$$, kept open.
  KeptLists Lists;

  // Set once a message stayed unfiled (KeepLaterMessages).
  bool KeepLaterMessages = false;

  FaqNameRecords Records;
};
