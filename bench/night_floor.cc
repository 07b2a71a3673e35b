// The floor of the whole-run benchmark: the least a night has to do to leave
// the same files as talvorn, as a plain program of POSIX calls. It reads the
// same TALVORN.CFG, EXTRACT.LST, FAQHEAD.TXT and FAQTAIL.TXT from HOME and
//
//  - lists FAQPATH once and opens only the numbers the listing holds;
//  - reads each message's head with one read and looks for the two keys in
//    its first 30 lines;
//  - copies each wanted FAQ's body into TMPPATH/GROUP/NAME.FAQ with CR LF
//    line ends and the message's time stamp;
//  - keeps each group's DESCRIPT.ION, FILE_ID.DIZ and contents lines in
//    memory and writes each file once.
//
// With -NoClean it stops there (CONTENTS.$$$ unsorted, as the search leaves
// it). Otherwise, per group: CONTENTS.LST (head text, the lines sorted when
// fewer than the sort's 50 slots, tail text), the configured archiver run directly over the group's files as
// talvorn runs it, the archive read once for its CRC-32, the TIC file, the work files
// unlinked and the directory removed; then one DESCRIPT.ION per output
// directory. Last, one syncfs per file system written. A log line per FAQ
// goes to HOME/FLOOR.LOG in one write.
//
// What it leaves out is what the night needs only against failure: atomic
// replacement, fsyncs, old archives kept aside, a journal, looks at files
// that might be there. It knows the benchmark's names: an archive name's
// last part, upper-cased, its last eight characters, makes the file name.
//
//   night_floor [-NoClean] HOME
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "night_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool StartsCaseBlind(std::string_view line, std::string_view upper_key) {
  if (line.size() < upper_key.size()) return false;
  for (std::size_t i = 0; i < upper_key.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != upper_key[i]) return false;
  }
  return true;
}

std::string ReadWhole(const std::string& path, bool must) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (must) Fail("cannot open " + path);
    return text;
  }
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(fd);
  return text;
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create " + path);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    Fail("cannot write " + path);
  }
  close(fd);
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The archiver looked up along PATH once, as talvorn does, not at each run.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string candidate = WithSlash(std::string(dirs.substr(0, colon))) + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  errno = ENOENT;
  Fail("cannot find " + name);
}

struct Config {
  std::string faq_path, tmp_path, out_path, node, area;
  std::vector<std::string> compress;
};

// KEY = "value"; or KEY = value; one setting a line.
Config ReadConfig(const std::string& home) {
  std::map<std::string, std::string> values;
  std::string text = ReadWhole(home + "TALVORN.CFG", true);
  for (std::string_view line : Lines(text)) {
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = Upper(Trim(line.substr(0, equals)));
    std::string_view value = Trim(line.substr(equals + 1));
    if (!value.empty() && value.back() == ';') value = Trim(value.substr(0, value.size() - 1));
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[key] = std::string(value);
  }
  Config config;
  config.faq_path = WithSlash(values["FAQPATH"]);
  config.tmp_path = WithSlash(values["TMPPATH"]);
  config.out_path = WithSlash(values["OUTPATH"]);
  config.node = values["TICKNODE"];
  config.area = values["TICKAREA"];
  std::string_view compress = values["COMPRESS"];
  while (!(compress = Trim(compress)).empty()) {
    std::size_t blank = compress.find(' ');
    config.compress.emplace_back(compress.substr(0, blank));
    if (blank == std::string_view::npos) break;
    compress.remove_prefix(blank);
  }
  if (config.compress.empty()) {
    errno = EINVAL;
    Fail("no COMPRESS in " + home + "TALVORN.CFG");
  }
  config.compress[0] = FindProgram(config.compress[0]);
  return config;
}

struct ExtractLine {
  std::string prefix;  // upper case
  std::string group;   // empty: ignored
  std::string description;
  std::string output;  // the output directory, with its slash
};

std::vector<ExtractLine> ReadExtractList(const std::string& home, const Config& config) {
  std::vector<ExtractLine> list;
  std::string output = config.out_path;
  std::string text = ReadWhole(home + "EXTRACT.LST", true);
  for (std::string_view line : Lines(text)) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (StartsCaseBlind(line, "[PATH=")) {
      std::string_view path = line.substr(6, line.find(']') - 6);
      if (!path.empty() && path.front() == '%') {
        output = WithSlash(config.out_path + std::string(path.substr(1)));
      } else {
        output = WithSlash(std::string(path));
      }
      continue;
    }
    std::size_t blank = line.find(' ');
    std::string_view first = line.substr(0, blank);
    std::string_view rest = blank == std::string_view::npos ? "" : Trim(line.substr(blank));
    if (first == "!IGN") {
      list.push_back({Upper(rest), "", "", output});
      continue;
    }
    std::size_t blank2 = rest.find(' ');
    std::string_view prefix = rest.substr(0, blank2);
    std::string_view description = blank2 == std::string_view::npos ? "" : Trim(rest.substr(blank2));
    list.push_back({Upper(prefix), std::string(first), std::string(description), output});
  }
  return list;
}

const ExtractLine* FindLine(const std::vector<ExtractLine>& list, std::string_view archive_name) {
  for (const ExtractLine& line : list) {
    if (StartsCaseBlind(archive_name, line.prefix)) return &line;
  }
  return nullptr;
}

std::string FileName(std::string_view archive_name) {
  std::size_t slash = archive_name.find_last_of('/');
  std::string name = Upper(slash == std::string_view::npos ? archive_name
                                                           : archive_name.substr(slash + 1));
  name.erase(std::remove_if(name.begin(), name.end(),
                            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
             name.end());
  if (name.size() > 8) name = name.substr(name.size() - 8);
  return name + ".FAQ";
}

struct Group {
  const ExtractLine* line = nullptr;
  std::string directory;  // with its slash
  std::string descript;
  std::string names;  // TMPPATH/GROUP.NAM: each file name and its archive name
  std::vector<std::string> contents;
  std::vector<std::string> files;
};

// One message: one open, one read of its head (more only for a FAQ longer
// than the buffer), one fstat when it is filed.
constexpr std::size_t kReadBuffer = 65536;

struct Headers {
  std::string subject, archive_name;
  std::size_t body = std::string::npos;  // offset of the body, when in the buffer
};

Headers ReadHeaders(std::string_view head) {
  Headers headers;
  bool subject = false, archive = false;
  std::size_t at = 0;
  for (int i = 0; i < 30 && at < head.size() && !(subject && archive); ++i) {
    std::size_t end = head.find('\n', at);
    std::string_view line = head.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!subject && StartsCaseBlind(line, "SUBJECT: ")) {
      headers.subject = Trim(line.substr(9));
      subject = true;
    } else if (!archive && StartsCaseBlind(line, "ARCHIVE-NAME: ")) {
      headers.archive_name = Trim(line.substr(14));
      archive = true;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (!(subject && archive)) headers.archive_name.clear();
  return headers;
}

// The body after the first empty line, with CR LF line ends.
std::string BodyWithCrLf(std::string_view message) {
  std::string body;
  body.reserve(message.size() + message.size() / 32);
  std::size_t at = 0;
  for (;;) {  // the header block, up to and including its empty line
    std::size_t end = message.find('\n', at);
    std::string_view line = message.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (end == std::string_view::npos) return body;
    at = end + 1;
    if (line.empty()) break;
  }
  while (at < message.size()) {
    std::size_t end = message.find('\n', at);
    std::string_view line = message.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    body.append(line);
    body.append("\r\n");
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return body;
}

std::vector<long> ListNumbers(const std::string& spool) {
  std::vector<long> numbers;
  DIR* dir = opendir(spool.c_str());
  if (dir == nullptr) Fail("cannot list " + spool);
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (*name == '\0' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    numbers.push_back(std::atol(name));
  }
  closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::string Clock() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// The archiver gets GROUP/*.* as talvorn hands it over, expanded into the
// work files' names; the floor knows them without listing the directory.
int RunArchiver(const Config& config, const std::string& base, const Group& group) {
  std::vector<std::string> words = config.compress;
  words.push_back(base);
  for (const std::string& file : group.files) words.push_back(group.directory + file);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    Fail("cannot run " + words[0]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The archive read once: its CRC-32 and its size.
void ArchiveCrc(const std::string& path, unsigned long* crc, long* size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("the archiver made no " + path);
  static char buffer[1 << 20];
  *crc = crc32(0L, Z_NULL, 0);
  *size = 0;
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0; *size += got) {
    *crc = crc32(*crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
  }
  close(fd);
}

std::string CutAtWord(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  std::size_t cut = width;
  if (text[width] != ' ') {
    std::size_t blank = text.substr(0, width).find_last_of(' ');
    if (blank != std::string_view::npos) cut = blank;
  }
  while (cut > 0 && text[cut - 1] == ' ') --cut;
  if (cut == 0) cut = width;
  return std::string(text.substr(0, cut));
}

std::string TicText(const Config& config, const std::string& archive, const std::string& desc,
                    unsigned long crc, long size) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char when[64];
  std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y UTC", &utc);
  char crc_text[16];
  std::snprintf(crc_text, sizeof crc_text, "%08lX", crc);
  std::string text;
  auto line = [&text](const std::string& value) { text += value + "\r\n"; };
  line("Area " + config.area);
  line("Origin " + config.node);
  line("From " + config.node);
  line("File " + archive);
  line("Replaces " + archive);
  line("Desc " + CutAtWord(desc, 255 - 2 - 5));
  line(std::string("CRC ") + crc_text);
  line("Size " + std::to_string(size));
  line("Created By Corvanetics Talvorn 1.0");
  line("Path " + config.node + " " + std::to_string(static_cast<long long>(now)) + " " + when);
  line("Seenby " + config.node);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  bool no_clean = argc == 3 && std::strcmp(argv[1], "-NoClean") == 0;
  if (argc != (no_clean ? 3 : 2)) {
    std::fprintf(stderr, "usage: night_floor [-NoClean] HOME\n");
    return 2;
  }
  std::string home = WithSlash(argv[argc - 1]);
  Config config = ReadConfig(home);
  std::vector<ExtractLine> extract = ReadExtractList(home, config);
  std::string log;

  std::map<std::string, Group> groups;
  std::string buffer(kReadBuffer, '\0');
  for (long number : ListNumbers(config.faq_path)) {
    std::string path = config.faq_path + std::to_string(number);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got <= 0) {
      close(fd);
      continue;
    }
    std::string_view head(buffer.data(), got);
    Headers headers = ReadHeaders(head);
    const ExtractLine* line =
        headers.archive_name.empty() ? nullptr : FindLine(extract, headers.archive_name);
    if (line == nullptr || line->group.empty()) {
      close(fd);
      continue;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) Fail("cannot look at " + path);
    std::string whole;
    if (static_cast<std::size_t>(got) == buffer.size()) {  // longer than the buffer
      whole.assign(head);
      for (ssize_t more; (more = read(fd, buffer.data(), buffer.size())) > 0;) {
        whole.append(buffer.data(), more);
      }
      head = whole;
    }
    close(fd);

    Group& group = groups[line->group];
    if (group.line == nullptr) {
      group.line = line;
      group.directory = config.tmp_path + line->group + "/";
      if (mkdir(group.directory.c_str(), 0755) != 0 && errno != EEXIST) {
        Fail("cannot make " + group.directory);
      }
      group.descript =
          "CONTENTS.LST FAQ file descriptions\r\n"
          "DESCRIPT.ION 4DOS description file\r\n"
          "FILE_ID.DIZ Archive description file\r\n";
    }
    std::string name = FileName(headers.archive_name);
    std::string target = group.directory + name;
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) Fail("cannot create " + target);
    std::string body = BodyWithCrLf(head);
    if (write(out, body.data(), body.size()) != static_cast<ssize_t>(body.size())) {
      Fail("cannot write " + target);
    }
    timespec times[2] = {status.st_mtim, status.st_mtim};
    futimens(out, times);
    close(out);
    group.files.push_back(name);
    group.descript += name + " " + headers.subject + "\r\n";
    group.names += name + " " + Upper(headers.archive_name) + "\r\n";
    std::string padded = name;
    padded.resize(std::max<std::size_t>(12, padded.size()), ' ');
    group.contents.push_back(padded + " " + headers.subject + "\r\n");
    std::string entry = "| " + Clock() + " " + headers.archive_name;
    entry.resize(std::max<std::size_t>(59, entry.size() + 1), '.');
    log += entry + line->group + "\n";
  }

  std::set<dev_t> written;
  auto note_device = [&written](const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0) written.insert(status.st_dev);
  };
  if (!groups.empty()) note_device(config.tmp_path);

  std::map<std::string, std::string> output_descript;  // output directory: its lines
  std::string head_text = ReadWhole(home + "FAQHEAD.TXT", false);
  std::string tail_text = ReadWhole(home + "FAQTAIL.TXT", false);
  for (auto& [name, group] : groups) {
    WriteWhole(group.directory + "DESCRIPT.ION", group.descript);
    WriteWhole(group.directory + "FILE_ID.DIZ", group.line->description + "\r\n");
    std::string names_path = config.tmp_path + name + ".NAM";
    if (no_clean) {
      WriteWhole(names_path, group.names);
      std::string contents;
      for (const std::string& line : group.contents) contents += line;
      WriteWhole(group.directory + "CONTENTS.$$$", contents);
      continue;
    }
    // The sort's area has 50 slots: a list that fills them stays unsorted.
    constexpr std::size_t kSortSlots = 50;
    if (group.contents.size() < kSortSlots) std::sort(group.contents.begin(), group.contents.end());
    std::string contents = head_text;
    for (const std::string& line : group.contents) contents += line;
    contents += tail_text;
    WriteWhole(group.directory + "CONTENTS.LST", contents);

    const std::string& output = group.line->output;
    if (output_descript.find(output) == output_descript.end()) {
      if (mkdir(output.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make " + output);
      output_descript[output];
      note_device(output);
    }
    group.files.insert(group.files.end(), {"DESCRIPT.ION", "FILE_ID.DIZ", "CONTENTS.LST"});
    if (RunArchiver(config, output + name, group) != 0) {
      std::fprintf(stderr, "night_floor: %s failed for %s\n", config.compress[0].c_str(),
                   name.c_str());
      return 1;
    }
    std::string archive = name + ".zip";
    unsigned long crc;
    long size;
    ArchiveCrc(output + archive, &crc, &size);
    WriteWhole(output + name + ".TIC", TicText(config, archive, group.line->description, crc, size));
    output_descript[output] += archive + " " + group.line->description + "\r\n" + name +
                               ".TIC TIC-file for " + archive + "\r\n";

    for (const std::string& file : group.files) unlink((group.directory + file).c_str());
    if (rmdir(group.directory.c_str()) != 0) Fail("cannot remove " + group.directory);
  }
  for (const auto& [output, lines] : output_descript) WriteWhole(output + "DESCRIPT.ION", lines);

  int log_fd = open((home + "FLOOR.LOG").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log_fd >= 0) {
    if (write(log_fd, log.data(), log.size()) < 0) Fail("cannot write FLOOR.LOG");
    close(log_fd);
    note_device(home);
  }

  // One sync for each file system written.
  for (const std::string& path : {config.tmp_path, home}) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || written.count(status.st_dev) == 0) continue;
    written.erase(status.st_dev);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || syncfs(fd) != 0) Fail("cannot sync " + path);
    close(fd);
  }
  for (const auto& [output, lines] : output_descript) {
    struct stat status;
    if (stat(output.c_str(), &status) != 0 || written.count(status.st_dev) == 0) continue;
    written.erase(status.st_dev);
    int fd = open(output.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || syncfs(fd) != 0) Fail("cannot sync " + output);
    close(fd);
  }
  return 0;
}
