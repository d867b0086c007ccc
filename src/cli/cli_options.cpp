#include "cli/cli_options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace orv::cli {

namespace {

bool ParseInt(const std::string& s, int& value) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, value);
  return ec == std::errc() && p == end;
}

bool ParseDouble(const std::string& s, double& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

bool ParseDCT(const std::string& s, TJPEGDCTMethod& m) {
  static const std::map<std::string, TJPEGDCTMethod> kNames = {
      {"int", TJPEGDCTMethod::IntegerPrecise},
      {"fast", TJPEGDCTMethod::IntegerFast},
      {"float", TJPEGDCTMethod::FloatingPoint}};
  auto it = kNames.find(s);
  if (it == kNames.end()) return false;
  m = it->second;
  return true;
}

bool ParseResolution(const std::string& s, TPGColorResolution& r) {
  static const std::map<std::string, TPGColorResolution> kNames = {
      {"bw", TPGColorResolution::crBlackWhite},
      {"2colors", TPGColorResolution::cr2Colors},
      {"16grays", TPGColorResolution::cr16Grays},
      {"16sys", TPGColorResolution::cr16SysColors},
      {"16colors", TPGColorResolution::cr16Colors},
      {"256grays", TPGColorResolution::cr256Grays},
      {"256colors", TPGColorResolution::cr256Colors},
      {"truecolor", TPGColorResolution::crTrueColor}};
  auto it = kNames.find(s);
  if (it == kNames.end()) return false;
  r = it->second;
  return true;
}

// "N/D" with a denominator above 0.
bool ParseRational(const std::string& s, TTIFFRational& r) {
  const size_t slash = s.find('/');
  if (slash == std::string::npos) return false;
  const auto part = [&](const std::string& t, uint32_t& v) {
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), end, v);
    return !t.empty() && ec == std::errc() && p == end;
  };
  TTIFFRational parsed;
  if (!part(s.substr(0, slash), parsed.Numerator) ||
      !part(s.substr(slash + 1), parsed.Denominator) || parsed.Denominator == 0)
    return false;
  r = parsed;
  return true;
}

// "XN/XD,YN/YD": the horizontal and the vertical resolution.
bool ParseTIFFResolution(const std::string& s, TFileOptions& f) {
  const size_t comma = s.find(',');
  TTIFFRational x, y;
  if (comma == std::string::npos || !ParseRational(s.substr(0, comma), x) ||
      !ParseRational(s.substr(comma + 1), y))
    return false;
  f.TIFFWriteXResolution = x;
  f.TIFFWriteYResolution = y;
  return true;
}

bool ParseSize(const std::string& s, std::pair<int, int>& size) {
  const size_t x = s.find_first_of("xX");
  return x != std::string::npos && ParseInt(s.substr(0, x), size.first) &&
         ParseInt(s.substr(x + 1), size.second) && size.first > 0 && size.second > 0;
}

bool ParseColor(const std::string& s, TColor& c) {
  if (s.size() != 6) return false;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + 6, v, 16);
  if (ec != std::errc() || p != s.data() + 6) return false;
  c = RGB(v >> 16, v >> 8, v);
  return true;
}

}  // namespace

std::optional<std::string> ParseCommandLine(const std::vector<std::string>& args,
                                            TCommandLine& out) {
  out = TCommandLine{};
  if (args.empty()) return "no command given";
  size_t i = 0;
  const std::string& command = args[i++];
  if (command == "--help" || command == "-h" || command == "help") {
    out.command = TCommand::Help;
    return std::nullopt;
  }
  if (command == "info")
    out.command = TCommand::Info;
  else if (command == "convert")
    out.command = TCommand::Convert;
  else
    return "unknown command \"" + command + "\"";

  TImageSteps& s = out.steps;
  TFileOptions& f = out.fileOptions;
  std::vector<std::string> positional;
  // Options that take a value, each with what to do with it.
  using ValueOption = std::function<bool(const std::string&)>;
  const std::map<std::string, ValueOption> withValue = {
      {"--index", [&](const std::string& v) { return ParseInt(v, s.index) && s.index >= 0; }},
      {"--resolution",
       [&](const std::string& v) {
         TPGColorResolution r;
         if (!ParseResolution(v, r)) return false;
         s.resolution = r;
         return true;
       }},
      {"--size",
       [&](const std::string& v) {
         std::pair<int, int> size;
         if (!ParseSize(v, size)) return false;
         s.size = size;
         return true;
       }},
      {"--stretch",
       [&](const std::string& v) {
         if (v == "fast")
           s.stretch = TStretchMode::smFast;
         else if (v == "medium")
           s.stretch = TStretchMode::smMedium;
         else if (v == "precise")
           s.stretch = TStretchMode::smPrecise;
         else
           return false;
         return true;
       }},
      {"--rotate",
       [&](const std::string& v) {
         double d;
         if (!ParseDouble(v, d)) return false;
         s.rotate = d;
         return true;
       }},
      {"--mirror",
       [&](const std::string& v) {
         if (v != "h" && v != "v") return false;
         s.mirror = v[0];
         return true;
       }},
      {"--border",
       [&](const std::string& v) {
         int w;
         if (!ParseInt(v, w) || w < 0) return false;
         s.border = w;
         return true;
       }},
      {"--border-color", [&](const std::string& v) { return ParseColor(v, s.borderColor); }},
      {"--quality",
       [&](const std::string& v) {
         int q;
         if (!ParseInt(v, q) || q < 1 || q > 100) return false;
         f.JPEGWriteQuality = static_cast<uint8_t>(q);
         return true;
       }},
      {"--dct-read", [&](const std::string& v) { return ParseDCT(v, f.JPEGReadDCTMethod); }},
      {"--dct-write", [&](const std::string& v) { return ParseDCT(v, f.JPEGWriteDCTMethod); }},
      {"--tiff-compression",
       [&](const std::string& v) {
         if (v != "none" && v != "packbits") return false;
         f.TIFFWriteCompression = v == "none" ? kTIFFCompressionNone : kTIFFCompressionPackBits;
         return true;
       }},
      {"--tiff-resolution-unit",
       [&](const std::string& v) {
         static const std::map<std::string, TTIFFResolutionUnit> kUnits = {
             {"none", TTIFFResolutionUnit::None},
             {"inch", TTIFFResolutionUnit::Inch},
             {"cm", TTIFFResolutionUnit::Centimeter}};
         const auto it = kUnits.find(v);
         if (it == kUnits.end()) return false;
         f.TIFFWriteResolutionUnit = it->second;
         return true;
       }},
      {"--tiff-resolution", [&](const std::string& v) { return ParseTIFFResolution(v, f); }},
      {"--screen-gamma",
       [&](const std::string& v) {
         double g;
         if (!ParseDouble(v, g) || !(g > 0)) return false;
         f.ScreenGamma = g;
         return true;
       }},
      {"--to",
       [&](const std::string& v) {
         out.toExtension = v.starts_with(".") ? v.substr(1) : v;
         return !out.toExtension.empty();
       }},
      {"--out",
       [&](const std::string& v) {
         out.outputDir = v;
         return !v.empty();
       }},
  };
  const std::map<std::string, std::function<void()>> flags = {
      {"--no-dither", [&] { s.dither = false; }},
      {"--enlarge", [&] { s.enlarge = true; }},
      {"--oval", [&] { s.oval = true; }},
      {"--tiff-cmyk", [&] { f.TIFFWriteCMYK = true; }},
      {"--tiff-white-is-zero", [&] { f.TIFFWriteWhiteIsZero = true; }},
      {"--tiff-motorola", [&] { f.TIFFWriteMotorola = true; }},
      {"--tiff-count-images", [&] { f.TIFFCountImages = true; }},
      {"--progressive", [&] { f.JPEGWriteProgressive = true; }},
      {"--no-gamma-correction", [&] { f.GammaCorrectionOnRead = false; }},
      {"--no-png-background", [&] { f.PNGUseBackground = false; }},
      {"--no-write-gamma", [&] { f.WriteGamma = false; }},
      {"--bmp-no-expand16", [&] { f.BMPExpand16Bit = false; }},
      {"--pxm-binary", [&] { f.PXMWriteBinary = true; }},
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.command = TCommand::Help;
      return std::nullopt;
    }
    if (auto it = withValue.find(a); it != withValue.end()) {
      if (i + 1 >= args.size()) return a + " needs a value";
      if (!it->second(args[++i])) return "invalid value \"" + args[i] + "\" for " + a;
    } else if (auto fl = flags.find(a); fl != flags.end()) {
      fl->second();
    } else if (a.starts_with("--") && a.size() > 2) {
      return "unknown option \"" + a + "\"";
    } else {
      positional.push_back(a);
    }
  }

  if (out.command == TCommand::Info) {
    if (positional.size() != 1) return "info takes one file";
    out.inputs = positional;
    return std::nullopt;
  }
  if (!out.toExtension.empty() || !out.outputDir.empty()) {
    if (out.toExtension.empty() || out.outputDir.empty()) return "--to and --out go together";
    if (positional.empty()) return "no files to convert";
    out.command = TCommand::ConvertBatch;
    out.inputs = positional;
    return std::nullopt;
  }
  if (positional.size() != 2) return "convert takes a source and a target file";
  out.inputs = {positional[0]};
  out.output = positional[1];
  return std::nullopt;
}

std::string HelpText() {
  return R"(Usage:
  orvella-cli info FILE [--index N]
  orvella-cli convert SRC DST [options]
  orvella-cli convert --to EXT --out DIR [options] SRC...

info prints the header facts of image N (default 0) of FILE: Type, GraphicCount, BitsPerPixel,
Colors, Width, Height, Options, SubType.

convert loads SRC (the reader is chosen by the file's content, then by its extension) and saves
DST with the writer its extension chooses; a colour resolution the writer cannot hold is
converted and said on stderr. With --to and --out every SRC is converted into DIR, named after
it with the extension EXT, spread over all processor cores.

Steps, applied in this order:
  --size WxH               resampled copy of that size (same bit count and palette)
  --stretch fast|medium|precise
                           resampling quality for --size (default precise)
  --rotate DEG             turn clockwise by DEG degrees about the centre
  --enlarge                with --rotate: grow the picture to hold all of it
  --mirror h|v             reverse rows (h) or columns (v)
  --border W               fade the edge into a colour over W pixels
  --oval                   with --border: an elliptical edge
  --border-color RRGGBB    the border colour (default FFFFFF)
  --resolution bw|2colors|16grays|16sys|16colors|256grays|256colors|truecolor
                           convert to that colour resolution first
  --no-dither              convert colours without error diffusion

Reading and writing:
  --index N                image number N of a multi-image file (default 0)
  --quality Q              JPEG quality 1..100 (default 80)
  --progressive            write progressive JPEG
  --dct-read int|fast|float, --dct-write int|fast|float
                           JPEG DCT methods (defaults int and float)
  --tiff-count-images      count every image of a TIFF file (needed for --index above 0)
  --tiff-compression none|packbits
                           TIFF compression written (default none)
  --tiff-cmyk              write true-colour TIFF as CMYK instead of RGB
  --tiff-white-is-zero     write grey TIFF as WhiteIsZero instead of BlackIsZero
  --tiff-motorola          write TIFF in "MM" (big-endian) instead of "II" byte order
  --tiff-resolution-unit none|inch|cm
                           TIFF resolution unit (default inch)
  --tiff-resolution XN/XD,YN/YD
                           TIFF horizontal and vertical resolution (default 300/1,300/1)
  --no-gamma-correction    keep pixel values of files with a gamma of their own
  --screen-gamma G         display gamma (default 1.8)
  --no-png-background      compose transparent PNG pixels over black, not the file's own
                           background colour
  --no-write-gamma         write no gamma chunk into PNG files
  --bmp-no-expand16        keep 16-bit BMP channels unstretched
  --pxm-binary             write PBM, PGM and PPM files in binary form (default ASCII)

Exit status: 0 when every file succeeded, 1 when any failed (each failure on stderr as the path
and the message; the other files are still converted), 2 for a usage error.
)";
}

std::string InfoText(const TFileInfo& info) {
  const TGraphicInfo& i = info.Info;
  return "Type: " + info.Type + "\nGraphicCount: " + std::to_string(i.GraphicCount) +
         "\nBitsPerPixel: " + std::to_string(i.BitsPerPixel) + "\nColors: " + i.Colors +
         "\nWidth: " + std::to_string(i.Width) + "\nHeight: " + std::to_string(i.Height) +
         "\nOptions: " + i.Options + "\nSubType: " + i.SubType + "\n";
}

namespace {

// A new image with the source's format and palette, to receive an operation's result.
void LikeSource(TPixelGraphic& target, const TPixelGraphic& source) {
  target.SetDither(source.Dither());
  target.SetSaveColorResWarningAction(source.SaveColorResWarningAction());
  target.SetBitCount(source.BitCount());
  target.CopyPaletteFrom(source);
}

}  // namespace

void ConvertFile(const std::string& source, const std::string& target, const TImageSteps& steps) {
  auto image = std::make_unique<TPixelGraphic>();
  image->SetReadWarningAction(TPGWarningAction::pgwaOKBox);
  image->SetSaveColorResWarningAction(TPGWarningAction::pgwaOKBox);
  image->SetDither(steps.dither);
  image->LoadFromFile(source, steps.index);
  auto replace = [&](std::unique_ptr<TPixelGraphic> next) { image = std::move(next); };

  if (steps.size) {
    auto next = std::make_unique<TPixelGraphic>();
    LikeSource(*next, *image);
    next->SetStretchMode(steps.stretch);
    next->SetSize(steps.size->first, steps.size->second, image->BitCount());
    next->CopyFrom(*image);
    replace(std::move(next));
  }
  if (steps.rotate) {
    auto next = std::make_unique<TPixelGraphic>();
    LikeSource(*next, *image);
    next->SetSize(image->Width(), image->Height(), image->BitCount());
    next->Rotate(*image, *steps.rotate, steps.enlarge);
    replace(std::move(next));
  }
  if (steps.mirror == 'h') image->MirrorHorizontal();
  if (steps.mirror == 'v') image->MirrorVertical();
  if (steps.border) {
    auto next = std::make_unique<TPixelGraphic>();
    LikeSource(*next, *image);
    next->MakeBorder(*image, steps.oval, *steps.border, steps.borderColor);
    replace(std::move(next));
  }
  if (steps.resolution) {
    auto next = std::make_unique<TPixelGraphic>();
    next->SetDither(steps.dither);
    next->SetSaveColorResWarningAction(TPGWarningAction::pgwaOKBox);
    image->IdentifyPalette();
    ConvertToColorResolution(*next, *image, *steps.resolution);
    replace(std::move(next));
  }
  image->SaveToFile(target);
}

std::string BatchOutputName(const std::string& outputDir, const std::string& input,
                            const std::string& extension) {
  const std::filesystem::path in(input);
  return (std::filesystem::path(outputDir) / (in.stem().string() + "." + extension)).string();
}

}  // namespace orv::cli
