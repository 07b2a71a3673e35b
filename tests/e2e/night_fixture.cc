/*
 * Lays out a run's directories, starts programs in them and reads results back. LayOut sets the
 * paths that Talvorn and Message use, so it must run first. Talvorn merges Environment() with the
 * call's own entries, then calls BeforeRun and RunBuiltProgram. The free functions use no fixture
 * state.
 */
#include "e2e/night_fixture.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

// The name of an environment entry: "NAME=value" and "-NAME" give NAME.
std::string EntryName(const std::string& entry) {
  if (entry.starts_with('-')) return entry.substr(1);
  // Without a "=", find gives npos and the whole entry is the name.
  return entry.substr(0, entry.find('='));
}

}  // namespace

std::string FaqPosting(const std::string& archive_name, const std::string& subject,
                       const std::string& body, const std::string& headers) {
  return headers + "Subject: " + subject + "\nArchive-name: " + archive_name + "\n\n" + body;
}

std::set<std::string> ZipMembers(const std::string& archive) {
  ProgramRun listing = RunBuiltProgram("unzip", {"-Z1", archive});
  // ASSERT_EQ would need a void function, so a failed listing is recorded and the names still come
  // back.
  EXPECT_EQ(listing.exit_code, 0) << archive << ": " << listing.output << listing.errors;
  std::set<std::string> names;
  // Text after the last "\n" is dropped.
  for (std::size_t at = 0, end; (end = listing.output.find('\n', at)) != std::string::npos;
       at = end + 1) {
    if (end > at) names.insert(listing.output.substr(at, end - at));
  }
  return names;
}

std::string Unwrapped(const std::string& log) {
  std::string joined = log;
  const std::string wrap = "\r\n" + std::string(11, ' ');
  // Each pass erases 13 characters, so the loop ends; "ab", the wrap and "cd" become "abcd".
  for (std::size_t at; (at = joined.find(wrap)) != std::string::npos;) {
    joined.erase(at, wrap.size());
  }
  return joined;
}

void NightTest::LayOut(const std::string& root) {
  base = root;
  home = base + "home/";
  spool = base + "spool/";
  // Laying out again resets cwd, so a test wanting another one sets it afterwards.
  cwd = base;
  MakeDir(home);
  MakeDir(spool);
}

std::vector<std::string> NightTest::Environment() const { return {"TALVORN=" + home}; }

ProgramRun NightTest::Talvorn(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const std::string& program) {
  // env takes its -u options before any assignment, so removals go first.
  std::vector<std::string> all;
  for (const std::string& entry : Environment()) {
    bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& own) {
      return EntryName(own) == EntryName(entry);
    });
    if (!replaced) all.push_back(entry);
  }
  for (const std::string& entry : environment) {
    if (entry.starts_with('-')) {
      // {"A=1", "-B", "-C"} after a kept "T=h" gives -C, -B, T=h, A=1.
      all.insert(all.begin(), entry);
    } else {
      all.push_back(entry);
    }
  }
  BeforeRun();
  return RunBuiltProgram(program, arguments, cwd, all);
}

std::string NightTest::Script(const std::string& name, const std::string& body) {
  std::string path = dir / name;
  WriteBytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

void NightTest::Message(long number, const std::string& archive_name, const std::string& subject,
                        const std::string& body, const std::string& headers) {
  WriteArticle(SpoolFile(number), FaqPosting(archive_name, subject, body, headers));
}
