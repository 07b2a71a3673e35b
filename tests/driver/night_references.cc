// The night fault loops' clean nights as a file: every field a length, a
// colon and its bytes, after the identity of the test program that made
// them and the BBS they were made under.
#include "night_references.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// This build of the test program: references made by another may be of
// another night.
std::string ProgramIdentity() {
  struct stat status {};
  if (::stat("/proc/self/exe", &status) != 0) return "";
  return std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
         std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec);
}

class FieldWriter {
 public:
  void Put(std::string_view bytes) {
    text_ += std::to_string(bytes.size());
    text_ += ':';
    text_ += bytes;
  }
  void Put(long number) { Put(std::to_string(number)); }
  void Put(const std::map<std::string, std::string>& map) {
    Put(static_cast<long>(map.size()));
    for (const auto& [name, bytes] : map) {
      Put(name);
      Put(bytes);
    }
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Reads what FieldWriter wrote, with `from` put as `to` in every field.
class FieldReader {
 public:
  FieldReader(std::string text, std::string from, std::string to)
      : text_(std::move(text)), from_(std::move(from)), to_(std::move(to)) {}

  bool ok() const { return ok_; }

  std::string Get() {
    std::size_t colon = text_.find(':', at_);
    if (!ok_ || colon == std::string::npos) return Fail();
    std::size_t size = 0;
    try {
      size = std::stoul(text_.substr(at_, colon - at_));
    } catch (...) {
      return Fail();
    }
    if (size > text_.size() - colon - 1) return Fail();
    std::string field = text_.substr(colon + 1, size);
    at_ = colon + 1 + size;
    return Moved(field);
  }
  long GetNumber() {
    std::string field = Get();
    try {
      return ok_ ? std::stol(field) : 0;
    } catch (...) {
      Fail();
      return 0;
    }
  }
  std::map<std::string, std::string> GetMap() {
    std::map<std::string, std::string> map;
    for (long n = GetNumber(); ok_ && n > 0; --n) {
      std::string name = Get();
      map[name] = Get();
    }
    return map;
  }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  std::string Fail() {
    ok_ = false;
    return "";
  }
  std::string Moved(std::string field) const {
    if (from_.empty() || from_ == to_) return field;
    for (std::size_t at = field.find(from_); at != std::string::npos;
         at = field.find(from_, at + to_.size())) {
      field.replace(at, from_.size(), to_);
    }
    return field;
  }

  std::string text_, from_, to_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::vector<TreeEntry> ReadTree(const std::string& root, const std::string& leave_out) {
  std::vector<TreeEntry> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    TreeEntry entry;
    entry.name = fs::relative(it->path(), root).string();
    if (entry.name == leave_out) {
      it.disable_recursion_pending();
      continue;
    }
    entry.directory = it->is_directory();
    entry.mode = static_cast<unsigned>(it->status().permissions() & fs::perms::mask);
    if (!entry.directory) entry.bytes = ReadBytes(it->path());
    entries.push_back(std::move(entry));
  }
  // Each directory before what it holds.
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
  return entries;
}

void WriteTree(const std::string& root, const std::vector<TreeEntry>& entries) {
  MakeDir(root);
  for (const TreeEntry& entry : entries) {
    std::string path = root + entry.name;
    if (entry.directory) {
      MakeDir(path);
    } else {
      WriteBytes(path, entry.bytes);
    }
    ::chmod(path.c_str(), entry.mode);
  }
}

bool SaveNightReferences(const std::string& file, const std::string& bbs,
                         const NightReferences& references) {
  FieldWriter out;
  out.Put(ProgramIdentity());
  out.Put(bbs);
  out.Put(static_cast<long>(references.night0.size()));
  for (const TreeEntry& entry : references.night0) {
    out.Put(entry.name);
    out.Put(static_cast<long>(entry.directory));
    out.Put(static_cast<long>(entry.mode));
    out.Put(entry.bytes);
  }
  out.Put(references.night0_tics);
  out.Put(references.night1);
  out.Put(references.two_nights);
  out.Put(static_cast<long>(references.night2_packed.size()));
  for (const auto& [group, times] : references.night2_packed) {
    out.Put(group);
    out.Put(static_cast<long>(times));
  }
  out.Put(references.one_night);
  out.Put(references.two_nights_record);
  out.Put(static_cast<long>(references.calls.size()));
  for (const platform::testing::CallSeen& call : references.calls) {
    out.Put(static_cast<long>(call.operation));
    out.Put(call.path);
  }
  out.Put(references.counts.Text());
  out.Put(static_cast<long>(references.launch_listing_steps.size()));
  for (int step : references.launch_listing_steps) out.Put(static_cast<long>(step));

  std::error_code error;
  fs::create_directories(fs::path(file).parent_path(), error);
  std::string temporary = file + "." + std::to_string(::getpid());
  {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    stream << out.text();
    if (!stream.flush()) return false;
  }
  return std::rename(temporary.c_str(), file.c_str()) == 0;
}

std::optional<NightReferences> LoadNightReferences(const std::string& file,
                                                   const std::string& bbs) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream whole;
  whole << stream.rdbuf();
  std::string text = whole.str();
  // The identity and the BBS come first, read as they are.
  FieldReader head(text, "", "");
  if (head.Get() != ProgramIdentity() || !head.ok()) return std::nullopt;
  std::string made_under = head.Get();
  if (!head.ok() || made_under.empty()) return std::nullopt;

  FieldReader in(text, made_under, bbs);
  in.Get();
  in.Get();
  NightReferences references;
  for (long n = in.GetNumber(); in.ok() && n > 0; --n) {
    TreeEntry entry;
    entry.name = in.Get();
    entry.directory = in.GetNumber() != 0;
    entry.mode = static_cast<unsigned>(in.GetNumber());
    entry.bytes = in.Get();
    references.night0.push_back(std::move(entry));
  }
  references.night0_tics = in.GetMap();
  references.night1 = in.GetMap();
  references.two_nights = in.GetMap();
  for (long n = in.GetNumber(); in.ok() && n > 0; --n) {
    std::string group = in.Get();
    references.night2_packed[group] = static_cast<int>(in.GetNumber());
  }
  references.one_night = in.GetMap();
  references.two_nights_record = in.Get();
  for (long n = in.GetNumber(); in.ok() && n > 0; --n) {
    auto operation = static_cast<platform::testing::Operation>(in.GetNumber());
    references.calls.push_back({operation, in.Get()});
  }
  references.counts = fault_loop::Counts::Parse(in.Get());
  for (long n = in.GetNumber(); in.ok() && n > 0; --n) {
    references.launch_listing_steps.insert(static_cast<int>(in.GetNumber()));
  }
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return references;
}
