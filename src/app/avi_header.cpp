#include "app/avi_header.h"

#include <fstream>
#include <vector>

namespace orv {

namespace {

uint32_t U32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The data of the first chunk named `id` among the chunks in b[from, to); a LIST matches by its
// list type and yields its contents after the type.
std::optional<std::string_view> FindChunk(std::string_view b, size_t from, size_t to,
                                          std::string_view id, bool list) {
  size_t at = from;
  while (at + 8 <= to) {
    const std::string_view name = b.substr(at, 4);
    const uint64_t size = U32(b, at + 4);
    const size_t data = at + 8;
    const size_t end = static_cast<size_t>(std::min<uint64_t>(data + size, to));
    if (list && name == "LIST" && data + 4 <= end && b.substr(data, 4) == id)
      return b.substr(data + 4, end - data - 4);
    if (!list && name == id) return b.substr(data, end - data);
    at = data + static_cast<size_t>(size) + (size & 1);  // chunks are word-aligned
    if (data + size > to) break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TViewerSize> ParseAviFrameSize(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "AVI ")
    return std::nullopt;
  const auto hdrl = FindChunk(bytes, 12, bytes.size(), "hdrl", true);
  if (!hdrl) return std::nullopt;
  const auto avih = FindChunk(*hdrl, 0, hdrl->size(), "avih", false);
  // Width and height are the ninth and tenth 32-bit fields of the main header.
  if (!avih || avih->size() < 40) return std::nullopt;
  const uint32_t width = U32(*avih, 32);
  const uint32_t height = U32(*avih, 36);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) return std::nullopt;
  return TViewerSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<TViewerSize> ReadAviFrameSize(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> head(64 * 1024);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  return ParseAviFrameSize(std::string_view(head.data(), static_cast<size_t>(in.gcount())));
}

}  // namespace orv
