// Zip archives in-process: the local headers, the central directory and its
// end record, with raw deflate from zlib.
#include "support/zip_archive.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/host_child.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;

std::uint32_t Get(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

void Put(std::string* bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool Inflate(const std::string& packed, std::size_t size, std::string* out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  out->assign(size, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out->data());
  stream.avail_out = static_cast<uInt>(size);
  int result = inflate(&stream, Z_FINISH);
  bool whole = result == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  return whole;
}

std::string Deflate(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The members, or false when `bytes` hold no zip archive.
bool ParseZip(const std::string& bytes, std::vector<std::pair<std::string, std::string>>* members) {
  if (bytes.size() < 22) return false;
  std::size_t end = bytes.size() - 22;
  while (Get(bytes, end, 4) != kEndOfCentral) {
    if (end == 0 || bytes.size() - end > 22 + 0xFFFF) return false;
    --end;
  }
  std::size_t entries = Get(bytes, end + 10, 2);
  std::size_t at = Get(bytes, end + 16, 4);
  for (std::size_t i = 0; i < entries; ++i) {
    if (at + 46 > bytes.size() || Get(bytes, at, 4) != kCentralHeader) return false;
    std::uint32_t method = Get(bytes, at + 10, 2);
    std::uint32_t crc = Get(bytes, at + 16, 4);
    std::size_t packed_size = Get(bytes, at + 20, 4);
    std::size_t size = Get(bytes, at + 24, 4);
    std::size_t name_size = Get(bytes, at + 28, 2);
    std::size_t extra_size = Get(bytes, at + 30, 2);
    std::size_t comment_size = Get(bytes, at + 32, 2);
    std::size_t local = Get(bytes, at + 42, 4);
    if (at + 46 + name_size > bytes.size()) return false;
    std::string name = bytes.substr(at + 46, name_size);
    at += 46 + name_size + extra_size + comment_size;
    if (local + 30 > bytes.size() || Get(bytes, local, 4) != kLocalHeader) return false;
    std::size_t data = local + 30 + Get(bytes, local + 26, 2) + Get(bytes, local + 28, 2);
    if (data + packed_size > bytes.size()) return false;
    std::string packed = bytes.substr(data, packed_size);
    std::string content;
    bool whole = method == 0 ? (content = packed, true)
                 : method == 8 ? Inflate(packed, size, &content)
                               : false;
    if (!whole || Crc(content) != crc) content = kUnreadableMember;
    members->emplace_back(name, content);
  }
  return true;
}

std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out, central;
  for (const auto& [name, content] : members) {
    std::string packed = Deflate(content);
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    std::string common;
    Put(&common, 20, 2);       // version needed
    Put(&common, 0, 2);        // flags
    Put(&common, 8, 2);        // deflated
    Put(&common, 0, 2);        // time
    Put(&common, 0x21, 2);     // date: 1980-01-01
    Put(&common, Crc(content), 4);
    Put(&common, static_cast<std::uint32_t>(packed.size()), 4);
    Put(&common, static_cast<std::uint32_t>(content.size()), 4);
    Put(&common, static_cast<std::uint32_t>(name.size()), 2);
    Put(&common, 0, 2);        // extra
    Put(&out, kLocalHeader, 4);
    out += common + name + packed;
    Put(&central, kCentralHeader, 4);
    Put(&central, 20, 2);      // made by
    central += common;
    Put(&central, 0, 2);       // comment
    Put(&central, 0, 2);       // disk
    Put(&central, 0, 2);       // internal attributes
    Put(&central, 0, 4);       // external attributes
    Put(&central, offset, 4);
    central += name;
  }
  std::uint32_t central_at = static_cast<std::uint32_t>(out.size());
  out += central;
  Put(&out, kEndOfCentral, 4);
  Put(&out, 0, 2);
  Put(&out, 0, 2);
  Put(&out, static_cast<std::uint32_t>(members.size()), 2);
  Put(&out, static_cast<std::uint32_t>(members.size()), 2);
  Put(&out, static_cast<std::uint32_t>(central.size()), 4);
  Put(&out, central_at, 4);
  Put(&out, 0, 2);
  return out;
}

}  // namespace

std::map<std::string, std::string> ReadZip(const std::string& path) {
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> members;
  if (!ReadWhole(path, &bytes) || !ParseZip(bytes, &members)) return {};
  return {members.begin(), members.end()};
}

bool WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string bytes = ZipBytes(members);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

LaunchResult ZipStandIn(platform::Host& host, const std::string& arguments) {
  std::vector<std::string> words;
  if (platform::DosError error = platform::CommandTailArguments(host, arguments, &words)) {
    return static_cast<LaunchResult>(launch::kStartRefused + error);
  }
  return static_cast<LaunchResult>(ZipStandInExitCode(words));
}

int ZipStandInExitCode(const std::vector<std::string>& words) {
  std::string archive;
  std::vector<std::string> files;
  for (const std::string& word : words) {
    if (word.starts_with("-")) continue;
    if (archive.empty()) {
      archive = word;
    } else {
      files.push_back(word);
    }
  }
  if (fs::path(archive).extension().empty()) archive += ".zip";
  std::vector<std::pair<std::string, std::string>> members;
  std::string old;
  bool there = ReadWhole(archive, &old);
  if (there && !ParseZip(old, &members)) return 3;
  bool added = false;
  for (const std::string& file : files) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;  // "name not matched"
    std::string content;
    if (!ReadWhole(file, &content)) return 18;
    std::string name = fs::path(file).filename().string();
    added = true;
    bool replaced = false;
    for (auto& member : members) {
      if (member.first != name) continue;
      member.second = content;
      replaced = true;
    }
    if (!replaced) members.emplace_back(name, content);
  }
  if (!added) return 12;
  std::string directory = fs::path(archive).parent_path().string();
  std::string temporary = (directory.empty() ? "." : directory) + "/ziXXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return 15;
  ::close(fd);
  if (!WriteZip(temporary, members) || std::rename(temporary.c_str(), archive.c_str()) != 0) {
    std::remove(temporary.c_str());
    return 15;
  }
  return 0;
}
