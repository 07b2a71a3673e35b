// The floor of the intake benchmark: the least a filing run has to do, as a
// plain C++ program. It finds the range of message numbers in the spool,
// opens every number of the range, reads its first 30 lines looking for the
// two header keys, and copies each FAQ body (after the first empty line)
// into a file of its own with CR LF line ends and the message's time stamp.
// The headers are read with 4 KiB reads; a body is copied through 64 KiB
// buffers on both sides (the source opened again for it, as the program
// opens it again). No extract list, no groups, no description files, no log.
//
//   floor_reader SPOOL OUT
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

bool StartsWithCaseBlind(const char* line, const char* key) {
  for (; *key != '\0'; ++line, ++key) {
    char c = *line;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != *key) return false;
  }
  return true;
}

// Cuts the line end off `line`; its length.
std::size_t Chomp(char* line) {
  std::size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  line[length] = '\0';
  return length;
}

bool IsFaq(std::FILE* in) {
  char line[512];
  bool subject = false;
  bool archive = false;
  for (int i = 0; i < 30 && !(subject && archive) && std::fgets(line, sizeof line, in); ++i) {
    subject = subject || StartsWithCaseBlind(line, "SUBJECT: ");
    archive = archive || StartsWithCaseBlind(line, "ARCHIVE-NAME: ");
  }
  return subject && archive;
}

constexpr std::size_t kHeaderBuffer = 4096;
constexpr std::size_t kCopyBuffer = 64 * 1024;

void CopyBody(const std::string& source, const std::string& target) {
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) return;
  std::setvbuf(in, nullptr, _IOFBF, kCopyBuffer);
  char line[512];
  while (std::fgets(line, sizeof line, in) && Chomp(line) > 0) {
  }
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return;
  }
  std::setvbuf(out, nullptr, _IOFBF, kCopyBuffer);
  while (std::fgets(line, sizeof line, in)) {
    Chomp(line);
    std::fputs(line, out);
    std::fputs("\r\n", out);
  }
  std::fclose(out);
  std::fclose(in);
  std::error_code ignored;
  fs::last_write_time(target, fs::last_write_time(source, ignored), ignored);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_reader SPOOL OUT\n");
    return 2;
  }
  std::string spool = argv[1];
  std::string out = argv[2];
  long first = 2147483647;
  long last = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(spool)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    long number = std::stol(name);
    if (number < first) first = number;
    if (number > last) last = number;
  }
  long faqs = 0;
  for (long n = first; n <= last; ++n) {
    std::string path = spool + "/" + std::to_string(n);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) continue;
    std::setvbuf(in, nullptr, _IOFBF, kHeaderBuffer);
    bool faq = IsFaq(in);
    std::fclose(in);
    if (faq) {
      CopyBody(path, out + "/" + std::to_string(n) + ".FAQ");
      ++faqs;
    }
  }
  std::printf("%ld FAQs in %ld..%ld\n", faqs, first, last);
  return 0;
}
