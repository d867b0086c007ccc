/*
 * Holds the process-wide codec lists and answers what callers ask of them: which reader takes a
 * stream, which writer takes an extension, what a file's headers say, and what the file dialogs
 * offer. The lists are built and sorted on first use, and lookups walk them in extension order, so
 * that order settles ties and numbers the dialog entries. To store an image, ColorResolutionOf
 * classes it, TargetColorResolution picks a class the writer holds, and ConvertToColorResolution
 * builds the copy in that form.
 */
#include "formats/format_registry.h"

#include <algorithm>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/text.h"
#include "formats/codecs.h"

namespace orv {

namespace {

template <typename List>
void SortByExtension(List& list) {
  auto byExtension = [](const auto& a, const auto& b) { return a->Extension() < b->Extension(); };
  // Stable, so codecs sharing an extension keep their registration order and the first registered
  // is found first.
  if (!std::is_sorted(list.begin(), list.end(), byExtension))
    std::stable_sort(list.begin(), list.end(), byExtension);
}

// Filter texts and the entry-number lookups both use this selection, which keeps their numbering
// in step. The pointers are borrowed from the list and last only while its codecs do.
template <typename List>
std::vector<const TFileFormatReaderWriter*> Shown(const List& list) {
  std::vector<const TFileFormatReaderWriter*> shown;
  for (const auto& f : list)
    if (f->Visible()) shown.push_back(f.get());
  return shown;
}

// The closing bar lets entries be joined directly: extension "gif" with description "GIF" gives
// "GIF - GIF|*.gif|".
std::string FilterEntry(const TFileFormatReaderWriter& f) {
  return UpperAscii(f.Extension()) + " - " + f.Description() + "|*." + f.Extension() + "|";
}

}  // namespace

TFormatLists& FormatLists() {
  static TFormatLists lists = [] {
    // Registration and sorting work on this local object; calling FormatLists() from either would
    // re-enter the initialisation of the static.
    TFormatLists l;
    RegisterBuiltInFormats(l);
    SortFileFormats(l);
    return l;
  }();
  return lists;
}

const std::vector<std::unique_ptr<TFileFormatReader>>& FileFormatReaders() {
  return FormatLists().readers;
}

const std::vector<std::unique_ptr<TFileFormatWriter>>& FileFormatWriters() {
  return FormatLists().writers;
}

void SortFileFormats(TFormatLists& lists) {
  SortByExtension(lists.readers);
  SortByExtension(lists.writers);
}

std::string FileExtension(std::string_view fileName) {
  // The folder part is cut off first, so a dot in a folder name does not count: "a.b/c" gives an
  // empty text, "x.tar.GZ" gives "gz".
  const size_t slash = fileName.find_last_of("/\\");
  const std::string_view name =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : LowerAscii(name.substr(dot + 1));
}

TFileFormatReader* FindReader(TStream& stream, std::string_view extension) {
  try {
    // Zeroed first, so bytes a short file does not fill compare as zero.
    TSignature header{};
    const int64_t start = stream.Position();
    stream.Read(header.data(), header.size());
    // The chosen reader starts at the stream position, so the header bytes must be given back
    // before it is used.
    stream.SetPosition(start);
    const auto& readers = FileFormatReaders();
    for (const auto& r : readers)
      if (r->CheckSignature() && r->IsSignature(header)) return r.get();
    // Only readers without a signature are chosen by the name: a file called .bmp that is not
    // a bitmap is not taken for one.
    const std::string ext = LowerAscii(extension);
    if (!ext.empty())
      for (const auto& r : readers)
        if (!r->CheckSignature() && r->Extension() == ext) return r.get();
  } catch (...) {
  }
  return nullptr;
}

TFileFormatWriter* FindWriter(std::string_view extension) {
  // Drops one dot only, so ".JPG" and "jpg" find the same writer.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  const std::string ext = LowerAscii(extension);
  for (const auto& w : FileFormatWriters())
    if (w->Extension() == ext) return w.get();
  return nullptr;
}

bool GetFileInfo(const std::string& fileName, int index, TFileInfo& info) {
  info = TFileInfo{};
  const size_t slash = fileName.find_last_of("/\\");
  // A name ending in a separator has no file part. Without a separator, slash is npos, which
  // equals size() - 1 only for an empty name, already ruled out.
  if (fileName.empty() || slash == fileName.size() - 1) return false;
  try {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    TFileFormatReader* reader = FindReader(stream, FileExtension(fileName));
    if (reader == nullptr) return false;
    TFileInfo result;
    result.Type = reader->Description();
    result.Info = reader->GetInfo(stream, index);
    info = std::move(result);
    return true;
  } catch (...) {
    info = TFileInfo{};
    return false;
  }
}

// --- Colour resolutions ---

TPGColorResolution ColorResolutionOf(const TPixelGraphic& g) {
  const TPaletteIdent kind = g.PaletteIdent();
  switch (g.BitCount()) {
    case TBitCount::bc1:
      return kind == TPaletteIdent::pBlackWhite ? TPGColorResolution::crBlackWhite
                                                : TPGColorResolution::cr2Colors;
    case TBitCount::bc4:
      if (kind == TPaletteIdent::pSys16) return TPGColorResolution::cr16SysColors;
      if (kind == TPaletteIdent::pGray16) return TPGColorResolution::cr16Grays;
      return TPGColorResolution::cr16Colors;
    case TBitCount::bc8:
      return kind == TPaletteIdent::pGray256 ? TPGColorResolution::cr256Grays
                                             : TPGColorResolution::cr256Colors;
    case TBitCount::bc24:
      return TPGColorResolution::crTrueColor;
  }
  // A bit count outside the cases above counts as true colour.
  return TPGColorResolution::crTrueColor;
}

std::string ColorResolutionText(TPGColorResolution r) {
  // Needs the eight messages to follow BlackAndWhite in enum order: cr16Grays is 2 and takes
  // BlackAndWhite + 2.
  return PGLangStr(msg::BlackAndWhite + static_cast<int>(r));
}

TPGColorResolution TargetColorResolution(const TFileFormatWriter& writer,
                                         TPGColorResolution current) {
  // Per class of the image, the classes to try in order: nearest in kind first.
  static constexpr uint8_t kFallback[8][8] = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {1, 4, 6, 7, 3, 0, 2, 5}, {2, 4, 5, 6, 7, 3, 0, 1},
      {3, 4, 6, 7, 2, 5, 0, 1}, {4, 6, 7, 3, 2, 5, 0, 1}, {5, 6, 7, 2, 4, 3, 0, 1},
      {6, 7, 4, 3, 5, 2, 0, 1}, {7, 6, 4, 3, 5, 2, 0, 1},
  };
  // Each row starts with its own class and lists all eight, so a class the writer holds comes back
  // unchanged. For cr16Grays and a writer with only cr256Colors and crTrueColor, 2, 4 and 5 fail
  // and 6 is returned.
  for (uint8_t candidate : kFallback[static_cast<int>(current)]) {
    const auto r = static_cast<TPGColorResolution>(candidate);
    if (writer.CanWriteResolutions().Contains(r)) return r;
  }
  // Reached only when the writer's set is empty, since each row covers every class.
  throw EPGCanWriteResolutionsEmpty(
      PGLangStrFmt(msg::IsEmpty, writer.ClassName() + ".CanWriteResolutions"));
}

void ConvertToColorResolution(TPixelGraphic& target, const TPixelGraphic& source,
                              TPGColorResolution r) {
  struct Form {
    TBitCount bits;
    TPaletteIdent kind;  // pOptimized252Sys16 or pUnknown: computed from the source
    int optimizedCount;
    bool systemColors;
  };
  // Indexed by the class value, so the rows must stay in enum order.
  static constexpr Form kForms[8] = {
      {TBitCount::bc1, TPaletteIdent::pBlackWhite, 0, false},
      {TBitCount::bc1, TPaletteIdent::pUnknown, 2, false},
      {TBitCount::bc4, TPaletteIdent::pGray16, 0, false},
      {TBitCount::bc4, TPaletteIdent::pSys16, 0, false},
      {TBitCount::bc4, TPaletteIdent::pUnknown, 16, false},
      {TBitCount::bc8, TPaletteIdent::pGray256, 0, false},
      {TBitCount::bc8, TPaletteIdent::pOptimized252Sys16, 252, true},
      {TBitCount::bc24, TPaletteIdent::pTrueColor, 0, false},
  };
  const Form& f = kForms[static_cast<int>(r)];
  // Handed over before the copy so that it can report progress; target keeps these handlers
  // afterwards.
  target.OnProgress = source.OnProgress;
  target.OnProgressStart = source.OnProgressStart;
  target.OnProgressEnd = source.OnProgressEnd;
  target.SetSize(source.Width(), source.Height(), f.bits);
  // The palette has to be in place before CopyFrom converts pixels to the target's form. True
  // colour skips this step.
  if (f.optimizedCount > 0)
    BuildOptimizedPalette(target, source, f.optimizedCount, f.systemColors);
  else if (f.bits != TBitCount::bc24)
    target.SetPaletteIdent(f.kind);
  target.CopyFrom(source);
  // Lets a later ColorResolutionOf judge the copy by its finished palette.
  target.IdentifyPalette();
}

// --- Dialog filters ---

std::string DefaultOpenFilter() {
  const auto shown = Shown(FileFormatReaders());
  std::string filter;
  // Without shown readers the filter is just the "All files" entry.
  if (!shown.empty()) {
    filter = PGLangStr(msg::ImageFiles) + "|";
    for (size_t i = 0; i < shown.size(); ++i)
      filter += (i ? "; *." : "*.") + shown[i]->Extension();
    filter += "|";
    for (const auto* f : shown)
      filter += FilterEntry(*f);
  }
  return filter + PGLangStr(msg::AllFiles) + "|*.*";
}

std::string DefaultSaveFilter() {
  std::string filter;
  for (const auto* f : Shown(FileFormatWriters()))
    filter += FilterEntry(*f);
  return filter;
}

// With three shown readers, entries 2 to 4 give their extensions; 1 and the closing "All files"
// entry, 5, give an empty text.
std::string OpenFilterExtension(int n) {
  const auto shown = Shown(FileFormatReaders());
  // Entry 1 is "Image files"; the shown readers follow.
  return n >= 2 && n - 2 < static_cast<int>(shown.size()) ? shown[n - 2]->Extension() : "";
}

// The save filter has no combined first entry, so entry 1 is already the first shown writer.
std::string SaveFilterExtension(int n) {
  const auto shown = Shown(FileFormatWriters());
  return n >= 1 && n - 1 < static_cast<int>(shown.size()) ? shown[n - 1]->Extension() : "";
}

}  // namespace orv
