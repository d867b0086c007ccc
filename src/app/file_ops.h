#pragma once
// File routines of the browser: moving and copying single files, their size, time and
// attributes. A failed copy never leaves a partial file and never costs the source.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv {

// "Cannot move file %s", "Cannot open file %s", "Cannot create file %s".
class EFCantMove : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Renames, or where a rename cannot (another file system) copies and then deletes the source.
// A read-only source that a rename did not move raises EFCantMove; a failed copy keeps it.
void MoveOneFile(const std::string& source, const std::string& destination);

// Copies one file's bytes, replacing the destination only once the copy is complete.
void CopyOneFile(const std::string& source, const std::string& destination);

// Writes `bytes` as the whole file, replacing it only once everything is written; raises
// EFCreateError and leaves any earlier file as it was when that fails.
void WriteFileReplacing(const std::string& name, std::string_view bytes);

// Size in bytes, or -1 when there is no such file.
int64_t FileSizeOf(const std::string& name);

std::filesystem::file_time_type FileModified(const std::string& name);

// Attribute bits as the file dialogs know them.
enum TFileAttribute : int {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faArchive = 0x20
};

// True when every bit of `attributes` is set on the file: read-only when nobody may write it,
// hidden when its name starts with a dot; system and archive bits do not exist here.
bool HasAttribute(const std::string& name, int attributes);

// The file's attribute bits (faReadOnly, faHidden), or -1 when it cannot be examined.
int FileAttributes(const std::string& name);

// Writes the bits that can be written here: read-only clears every write permission; clearing
// it gives the owner write permission back, and group and others theirs as far as the umask
// allows. Hidden follows from the name, so it is not changed; system and archive do not exist.
// False when the permissions cannot be changed.
bool SetReadOnly(const std::string& name, bool readOnly);

// Renames `source` to `destination` but never replaces an existing file. False when the
// destination exists or the rename fails; the source is then untouched.
bool RenameNoReplace(const std::string& source, const std::string& destination);

}  // namespace orv
