#include "app/file_ops.h"

#include "engine/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

namespace orv {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsReadOnly(const fs::path& p) {
  std::error_code ec;
  const fs::perms perms = fs::status(p, ec).permissions();
  return !ec && (perms & (fs::perms::owner_write | fs::perms::group_write |
                          fs::perms::others_write)) == fs::perms::none;
}

}  // namespace

namespace {

// Fills a temporary file beside the destination through `fill` and renames it over the
// destination when complete, so a failure leaves neither a partial file nor a damaged earlier one.
template <class Fill>
void WriteBeside(const std::string& destination, Fill fill) {
  const fs::path dest = fs::absolute(destination);
  const fs::path temporary = TemporaryNameBeside(dest);
  FilePtr out(std::fopen(temporary.c_str(), "wbx"));
  if (!out) throw EFCreateError("Cannot create file " + destination);
  bool ok = fill(out.get());
  ok = std::fclose(out.release()) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(temporary, dest, ec);
  if (!ok || ec) {
    fs::remove(temporary, ec);
    throw EFCreateError("Cannot create file " + destination);
  }
}

}  // namespace

void CopyOneFile(const std::string& source, const std::string& destination) {
  FilePtr in(std::fopen(source.c_str(), "rb"));
  if (!in) throw EFOpenError("Cannot open file " + source);
  WriteBeside(destination, [&](std::FILE* out) {
    char buffer[8192];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
      if (std::fwrite(buffer, 1, got, out) != got) return false;
    return !std::ferror(in.get());
  });
}

void WriteFileReplacing(const std::string& name, std::string_view bytes) {
  WriteBeside(name, [&](std::FILE* out) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  });
}

void MoveOneFile(const std::string& source, const std::string& destination) {
  const fs::path dest = fs::absolute(destination);
  std::error_code ec;
  fs::rename(source, dest, ec);
  if (!ec) return;
  if (IsReadOnly(source)) throw EFCantMove("Cannot move file " + source);
  CopyOneFile(source, dest.string());  // raises, keeping the source, when the copy fails
  fs::remove(source, ec);
}

int64_t FileSizeOf(const std::string& name) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(fs::absolute(name), ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

fs::file_time_type FileModified(const std::string& name) {
  std::error_code ec;
  return fs::last_write_time(name, ec);
}

bool HasAttribute(const std::string& name, int attributes) {
  int have = 0;
  if (IsReadOnly(name)) have |= faReadOnly;
  const std::string file = fs::path(name).filename().string();
  if (!file.empty() && file[0] == '.') have |= faHidden;
  return (have & attributes) == attributes;
}

int FileAttributes(const std::string& name) {
  std::error_code ec;
  if (!fs::exists(fs::status(name, ec)) || ec) return -1;
  int bits = IsReadOnly(name) ? faReadOnly : 0;
  const std::string file = fs::path(name).filename().string();
  if (!file.empty() && file[0] == '.') bits |= faHidden;
  return bits;
}

namespace {

// The process's umask without changing it (the kernel tells it since Linux 4.7); 022 when it
// cannot be read.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

}  // namespace

bool SetReadOnly(const std::string& name, bool readOnly) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (readOnly)
    mode &= ~mode_t{0222};
  else
    mode |= S_IWUSR | (mode_t{0022} & ~CurrentUmask());
  return ::chmod(name.c_str(), mode) == 0;
}

bool RenameNoReplace(const std::string& source, const std::string& destination) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // File systems without the flag say so; every other failure is final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A hard link fails when the name is taken; the source goes only once the link exists.
  if (::link(source.c_str(), destination.c_str()) == 0) {
    if (::unlink(source.c_str()) == 0) return true;
    ::unlink(destination.c_str());
    return false;
  }
  if (errno == EEXIST) return false;
  // File systems without hard links: check, then rename (a race only with another writer).
  std::error_code ec;
  if (fs::exists(fs::symlink_status(destination, ec))) return false;
  if (ec && ec != std::errc::no_such_file_or_directory) return false;
  return std::rename(source.c_str(), destination.c_str()) == 0;
}

}  // namespace orv
