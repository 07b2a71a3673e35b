// SetDescriptions: the description file rewritten in one piece.
#include "packaging/description_file.h"

#include "common/paths.h"
#include "common/text.h"
#include "platform/platform.h"

namespace {

constexpr char kCtrlZ = '\x1A';
// As the append of a text file cuts before a Ctrl-Z among its last bytes.
constexpr std::size_t kCtrlZWindow = 128;
constexpr std::size_t kReadBlock = 64 * 1024;

bool SameName(std::string_view a, std::string_view b) {
  return UpperText(a).view() == UpperText(b).view();
}

// The whole file; the failure when it exists and cannot be read (a
// missing file reads as empty).
platform::Failure ReadWhole(platform::Host& host, std::string_view path, std::string* bytes,
                            bool* exists) {
  bytes->clear();
  platform::FileHandle file;
  platform::Failure opened =
      platform::OpenFile(host, path, platform::Access::kRead, &file, platform::Sharing::kDenyNone);
  *exists = !opened.failed();
  if (opened.error == platform::kFileNotFound) return {};
  if (opened.failed()) return opened;
  std::string block(kReadBlock, '\0');
  for (;;) {
    std::size_t done = 0;
    if (platform::Failure failure =
            platform::ReadFile(host, file, block.data(), block.size(), &done);
        failure.failed()) {
      platform::CloseFile(host, &file);
      return failure;
    }
    if (done == 0) break;
    bytes->append(block.data(), done);
  }
  return platform::CloseFile(host, &file);
}

// The line end the file's lines already have: a sysop's file whose lines
// all end in LF alone stays so. Any other, a new one and one of mixed line
// ends included, gets the DOS CR LF.
std::string_view LineEndOf(std::string_view body) {
  bool lf_only = body.find('\n') != std::string_view::npos &&
                 body.find("\r\n") == std::string_view::npos;
  return lf_only ? "\n" : "\r\n";
}

std::string Rewritten(const std::string& old, const std::vector<DescriptionEntry>& entries) {
  std::size_t window = old.size() > kCtrlZWindow ? old.size() - kCtrlZWindow : 0;
  std::size_t body_end = old.find(kCtrlZ, window);
  if (body_end == std::string::npos) body_end = old.size();
  std::string_view line_end = LineEndOf(std::string_view(old).substr(0, body_end));

  std::vector<bool> placed(entries.size(), false);
  std::string text;
  for (std::size_t at = 0; at < body_end;) {
    std::size_t end = old.find('\n', at);
    end = end == std::string::npos || end >= body_end ? body_end : end + 1;
    std::string_view line(old.data() + at, end - at);
    at = end;
    std::string_view content = line;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
      content.remove_suffix(1);
    }
    std::string_view name = DescribedName(content);
    std::size_t match = entries.size();
    for (std::size_t i = 0; i < entries.size() && !name.empty(); ++i) {
      if (SameName(name, entries[i].Name)) {
        match = i;
        break;
      }
    }
    if (match == entries.size()) {
      text.append(line);
    } else if (!placed[match]) {
      placed[match] = true;
      std::string_view ending = line.substr(content.size());
      text += entries[match].Name + " " + entries[match].Description;
      text.append(ending.empty() ? line_end : ending);
    }
  }
  bool appended = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (placed[i]) continue;
    if (!text.empty() && text.back() != '\n') text += line_end;
    text += entries[i].Name + " " + entries[i].Description;
    text += line_end;
    appended = true;
  }
  if (!appended) text.append(old, body_end, std::string::npos);
  return text;
}

// The name the new file is written under before it is renamed over the
// old one: "!" never begins a group's name, so no archive search and no
// TIC processor takes it for one of theirs. What a crash left under it
// is the program's own, and is written over.
constexpr std::string_view kTemporaryName = "!DESCRIP.$$$";

std::string DirectoryOf(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace

std::string_view DescribedName(std::string_view line) {
  if (line.starts_with('"')) {
    std::size_t close = line.find('"', 1);
    if (close != std::string_view::npos) return line.substr(1, close - 1);
  }
  return line.substr(0, line.find_first_of(" \t"));
}

platform::Failure SetDescriptions(platform::Host& host, std::string_view list_file,
                                  const std::vector<DescriptionEntry>& entries) {
  std::string old;
  bool exists = false;
  if (platform::Failure failure = ReadWhole(host, list_file, &old, &exists); failure.failed()) {
    return failure;
  }
  std::string text = Rewritten(old, entries);

  std::string directory = DirectoryOf(list_file);
  std::string temporary = directory + std::string(kTemporaryName);
  platform::FileHandle file;
  if (platform::Failure failure = platform::CreateFile(host, temporary, &file);
      failure.failed()) {
    return failure;
  }
  platform::Failure failure;
  if (exists) failure = platform::CopyPermissions(host, list_file, temporary);
  if (!failure.failed()) failure = platform::WriteFile(host, file, text.data(), text.size());
  if (!failure.failed()) failure = platform::SyncFile(host, file);
  failure = platform::FirstFailure(std::move(failure), platform::CloseFile(host, &file));
  if (!failure.failed()) failure = platform::ReplaceFile(host, temporary, list_file);
  if (failure.failed()) {
    // Cleanup that fails in its turn leaves the first reason standing.
    platform::SetReadOnly(host, temporary, false);
    platform::DeleteFile(host, temporary);
    return failure;
  }
  // The rename outlives a crash only once the directory is on the disk.
  return platform::SyncDirectory(host, directory.empty() ? std::string(".") : directory);
}
