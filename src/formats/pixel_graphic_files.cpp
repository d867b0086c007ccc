// Loading and saving TPixelGraphic through the format lists.
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/numeric.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "engine/temp_file.h"
#include "engine/text.h"
#include "formats/bmp_codec.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/warnings.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// Brings an image loaded at `ImageGamma` to the screen gamma: palette entries for palette
// images, every byte for true colour.
void CorrectGamma(TPixelGraphic& g) {
  // An exponent below 1 brightens. With image gamma 1.0 and screen gamma 2.2 it is about 0.4545,
  // and the table below takes 128 to 186.
  const long double exponent = g.ImageGamma() / FileOptions.ScreenGamma;
  // Near matches stay untouched and keep their own gamma value: 2.2 against 2.3 gives 0.957, which
  // is within the limit.
  if (!FileOptions.GammaCorrectionOnRead || std::fabs(exponent - 1) <= 0.05L) return;
  std::array<uint8_t, 256> t;
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<uint8_t>(Round(255 * std::pow(static_cast<long double>(i) / 255, exponent)));
  if (g.BitCount() == TBitCount::bc24) {
    for (int y = 0; y < g.Height(); ++y) {
      uint8_t* row = g.ScanLine(y);
      // One table serves all three channels, so their order does not matter; the count stops
      // before any row padding.
      for (int64_t i = 0; i < 3 * int64_t{g.Width()}; ++i)
        row[i] = t[row[i]];
    }
  } else {
    for (int i = 0; i < g.PaletteCount(); ++i) {
      const TColor c = g.PaletteColors(i);
      g.SetPaletteColor(i, RGB(t[GetRValue(c)], t[GetGValue(c)], t[GetBValue(c)]));
    }
  }
  // The stored values now suit the screen gamma. A writer that records ImageGamma, as the PNG one
  // does, would otherwise describe the old values.
  g.SetImageGamma(FileOptions.ScreenGamma);
}

[[noreturn]] void RaiseFileError(const std::string& what, const std::string& fileName,
                                 const std::error_code& ec) {
  throw EPGStreamError(PGLangStrFmt(msg::Failed, what + " \"" + fileName + "\"") + ": " +
                       ec.message());
}

}  // namespace

void TPixelGraphic::LoadFromFile(const std::string& fileName, int index) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  LoadFromStreamAs(stream, FileExtension(fileName), index);
}

void TPixelGraphic::LoadFromStream(TStream& stream) {
  LoadFromStreamAs(stream, "", 0);
}

void TPixelGraphic::LoadFromStreamAs(TStream& stream, std::string_view extension, int index) {
  TPGUpdateGuard update(*this);
  // The old picture goes before a reader is looked for, so an unknown format leaves an empty
  // image.
  SetSize(0, 0, TBitCount::bc24);
  // The default for readers that set no gamma: the exponent becomes 1 and CorrectGamma does
  // nothing.
  imageGamma_ = FileOptions.ScreenGamma;
  TFileFormatReader* reader = FindReader(stream, extension);
  if (reader == nullptr) throw EPGUnknownFileFormat(PGLangStr(msg::UnknownFileFormat));
  reader->Read(stream, *this, index);
  CorrectGamma(*this);
  // Comes last because gamma correction may have changed the palette entries.
  IdentifyPalette();
}

namespace {

// What a save writes: the writer, and the image in a colour resolution it can hold (a converted
// copy when the image's own is not one of them).
struct TSavePlan {
  TFileFormatWriter* writer = nullptr;
  // Null when the writer can take the image as it is; the save then uses the original.
  std::unique_ptr<TPixelGraphic> converted;
};

TSavePlan PlanSave(TPixelGraphic& g, std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (FileFormatWriters().empty())
    throw EPGFileFormatWritersEmpty(PGLangStrFmt(msg::IsEmpty, "FileFormatWriters"));
  TSavePlan plan;
  plan.writer = FindWriter(extension);
  if (plan.writer == nullptr)
    throw EPGUnknownExtension(PGLangStrFmt(msg::UnknownFileExtension, LowerAscii(extension)));
  // Done before the resolution is determined; the PNG writer also chooses between grey and palette
  // by PaletteIdent.
  g.IdentifyPalette();
  const TPGColorResolution current = ColorResolutionOf(g);
  const TPGColorResolution target = TargetColorResolution(*plan.writer, current);
  if (target == current) return plan;
  const std::string& description = plan.writer->Description();
  // The question comes before any conversion or output. Every answer but GoOn, cancelling
  // included, ends in the same exception.
  const TPGWarningOutcome outcome =
      ActOnWarning(g.SaveColorResWarningAction(), PGLangStr(msg::Warning),
                   PGLangStrFmt(msg::ColorResChangeWarning, description,
                                ColorResolutionText(current), ColorResolutionText(target)));
  if (outcome != TPGWarningOutcome::GoOn)
    throw EPGCannotWriteColorRes(
        PGLangStrFmt(msg::CannotWriteColorRes, description, ColorResolutionText(current)));
  plan.converted = std::make_unique<TPixelGraphic>();
  ConvertToColorResolution(*plan.converted, g, target);
  return plan;
}

}  // namespace

void TPixelGraphic::SaveToStreamAs(TStream& stream, std::string_view extension) {
  // Planning can throw, and does so before the stream receives a byte.
  TSavePlan plan = PlanSave(*this, extension);
  plan.writer->Write(stream, plan.converted ? *plan.converted : *this);
}

void TPixelGraphic::SaveToFile(const std::string& fileName) {
  TSavePlan plan = PlanSave(*this, FileExtension(fileName));
  // Write beside the target and swap it in only when complete: a save that fails halfway (a full
  // disk, a writer error) must not cost the user the file that was there.
  std::error_code ec;
  fs::path target(fileName);
  // Follows a link to its file, so that the rename replaces that file and not the link.
  if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
  const std::string temporary = TemporaryNameBeside(target).string();
  try {
    TFileStream stream(temporary, TFileMode::fmCreateNew, target.string());
    plan.writer->Write(stream, plan.converted ? *plan.converted : *this);
    stream.Close();
    // The new file takes over the permissions of the one it replaces. Failing to set them does not
    // stop the save, as the rename sets `ec` anew.
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) fs::permissions(temporary, old.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) RaiseFileError("Rename", target.string(), ec);
  } catch (...) {
    // The stream is already destroyed here. Passing `ec` keeps a failed removal from throwing in
    // place of the original error.
    fs::remove(temporary, ec);
    throw;
  }
}

void TPixelGraphic::SaveToStream(TStream& stream) const {
  WriteBMPFile(stream, *this);
}

void TPixelGraphic::WriteData(TStream& stream) const {
  const int64_t start = stream.Position();
  stream.WriteU32LE(0);
  WriteBMPFile(stream, *this);
  const int64_t end = stream.Position();
  stream.SetPosition(start);
  // Fills in the length reserved above, not counting its own 4 bytes: from 100 to 1182 gives 1078.
  // The stream must therefore be able to seek back.
  stream.WriteU32LE(static_cast<uint32_t>(end - start - 4));
  stream.SetPosition(end);
}

void TPixelGraphic::ReadData(TStream& stream) {
  const uint32_t length = stream.ReadU32LE();
  const int64_t start = stream.Position();
  LoadFromStreamAs(stream, "bmp", 0);
  // Moves to the end of the block by its stored length, however much the reader consumed, so that
  // data following it is read from the right place.
  stream.SetPosition(start + length);
}

}  // namespace orv
