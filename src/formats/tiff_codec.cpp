// Tagged Image File Format: the registration of the reader (tiff_reader.cpp) and the writer
// (tiff_writer.cpp), and the PackBits coder the writer uses.
#include "formats/tiff_codec.h"

#include "formats/codecs.h"

namespace orv {

namespace tiff {

void PackBitsEncodeRow(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
  const size_t n = row.size();
  // The length of the run of equal bytes each position belongs to.
  std::vector<uint32_t> run(n);
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && row[j] == row[i])
      ++j;
    for (size_t k = i; k < j; ++k)
      run[k] = static_cast<uint32_t>(j - i);
    i = j;
  }
  // A two-byte run costs as much as a run packet as inside a neighbouring literal packet, and a
  // literal packet split by it would cost one byte more, so such runs (and chains of them) join
  // the literal bytes.
  for (size_t i = 1; i < n; ++i)
    if (run[i] == 2 && run[i - 1] == 1) run[i] = 1;
  for (size_t i = n; i-- > 1;)
    if (run[i - 1] == 2 && run[i] == 1) run[i - 1] = 1;

  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    if (run[i] == 1) {
      while (j < n && run[j] == 1 && j - i < 128)
        ++j;
      out.push_back(static_cast<uint8_t>(j - i - 1));
      out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
                 row.begin() + static_cast<std::ptrdiff_t>(j));
    } else {
      while (j < n && row[j] == row[i] && j - i < 128)
        ++j;
      out.push_back(static_cast<uint8_t>(256 - (j - i - 1)));
      out.push_back(row[i]);
    }
    i = j;
  }
}

}  // namespace tiff

void RegisterTIFFFormats(TFormatLists& lists) {
  tiff::AddTIFFReaders(lists);
  tiff::AddTIFFWriters(lists);
}

}  // namespace orv
