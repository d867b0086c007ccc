#include "albums/web_album.h"

#include "albums/cp1252.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/file_ops.h"
#include "editing/conv_filter.h"
#include "editing/filters.h"
#include "engine/numeric.h"
#include "engine/text.h"
#include "formats/file_options.h"
#include "formats/photo_orientation.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string Hex2(unsigned v) {
  return {kHex[(v >> 4) & 0xF], kHex[v & 0xF]};
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithSeparator(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The next code point of `text` at `i`, moving `i` past it; a byte that does not start a valid
// UTF-8 sequence is U+FFFD and one byte long.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  uint32_t code = 0;
  DecodeUtf8(text, i, code);
  return code;
}

void AppendCp1252(std::string& out, uint32_t code) {
  const int b = Cp1252Byte(code);
  if (b >= 0)
    out += static_cast<char>(b);
  else
    out += "&#" + std::to_string(code) + ";";
}

// The escape of a character that would be read as markup; NUL, which a page cannot hold, as
// the replacement character.
const char* Entity(uint32_t code) {
  switch (code) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case 0:
      return "&#65533;";
    default:
      return nullptr;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

bool FileId(const std::string& path, std::pair<uint64_t, uint64_t>& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

std::string CanonicalName(const std::string& path) {
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::absolute(path, ec).lexically_normal().string() : full.string();
}

}  // namespace

// --- Names and counts ---

int WebPageCount(int entries, int cols, int rows) {
  if (entries <= 0) return 0;
  const int64_t perPage = static_cast<int64_t>(std::max(1, cols)) * std::max(1, rows);
  return static_cast<int>(entries / perPage + (entries % perPage > 0 ? 1 : 0));
}

std::string WebPageCountText(int pages) {
  return pages == 1 ? "1 page" : std::to_string(pages) + " pages";
}

std::string WebPageStem(const std::string& pageName) {
  return pageName.substr(0, pageName.find('.'));
}

std::string WebPageFileName(const std::string& pageName, int page, int pages) {
  const std::string stem = WebPageStem(pageName);
  return pages > 1 ? stem + "_" + std::to_string(page) + ".html" : stem + ".html";
}

std::string WebBaseName(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.')) + ".jpg";
}

bool IsJpegName(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = LowerAscii(name.substr(dot + 1));
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif";
}

TWebSources::TWebSources(const std::vector<TAlbumEntry>& entries) {
  for (const TAlbumEntry& e : entries) {
    canonical_.push_back(CanonicalName(e.Path));
    std::pair<uint64_t, uint64_t> id;
    if (FileId(e.Path, id)) files_.push_back(id);
  }
  std::sort(canonical_.begin(), canonical_.end());
  std::sort(files_.begin(), files_.end());
}

bool TWebSources::Holds(const std::string& path) const {
  if (std::binary_search(canonical_.begin(), canonical_.end(), CanonicalName(path))) return true;
  std::pair<uint64_t, uint64_t> id;
  return FileId(path, id) && std::binary_search(files_.begin(), files_.end(), id);
}

TWebOutputNames WebOutputNames(const std::string& source, const std::string& folder,
                               const TWebSources& sources) {
  const std::string base = WebBaseName(FileNameOf(source));
  const std::string stem = base.substr(0, base.size() - 4);
  const std::string d = WithSeparator(folder);
  // Each picture of the album can block one candidate at most, so this ends.
  for (int n = 0;; ++n) {
    const std::string full = n == 0 ? base : stem + "_" + std::to_string(n) + ".jpg";
    if (!sources.Holds(d + full) && !sources.Holds(d + "tm_" + full)) return {full, "tm_" + full};
  }
}

// --- Pictures ---

std::pair<int, int> WebScaledSize(int w, int h, int size) {
  if (w == h) return {size, size};
  const long double l = size;
  if (w > h) {
    const int64_t th = Trunc(static_cast<long double>(h) / w * l);
    return {size, static_cast<int>(std::max<int64_t>(1, th))};
  }
  const int64_t tw = Trunc(l * (static_cast<long double>(w) / h));
  return {static_cast<int>(std::max<int64_t>(1, tw)), size};
}

std::unique_ptr<TPixelGraphic> WebScaledImage(const TPixelGraphic& image, int size, bool sharpen,
                                              int percent) {
  const auto [w, h] = WebScaledSize(image.Width(), image.Height(), size);
  auto scaled = std::make_unique<TPixelGraphic>();
  scaled->SetSize(w, h, TBitCount::bc24);
  scaled->CopyFrom(image);
  if (!sharpen) return scaled;
  TConvFilter filter;
  filter.SetSharpen(TDistributionShape::dsTent, false, 0.75L, percent);
  auto result = std::make_unique<TPixelGraphic>();
  result->SetSize(0, 0, TBitCount::bc24);
  ApplyFilter(*result, filter, *scaled);
  return result;
}

void ProcessWebEntry(const std::string& source, const std::string& folder,
                     const TWebOutputNames& names, const TWebAlbumOptions& options,
                     const std::function<void(const std::string&)>& message) {
  TPixelGraphic image;
  image.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  image.SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  LoadPicture(image, source, 0, options.Upright);
  const std::string d = WithSeparator(folder);

  const std::string thumbPath = d + names.Thumb;
  try {
    WebScaledImage(image, options.ThumbnailSize, options.AutoSharpen, options.SharpeningAmount)
        ->SaveToFile(thumbPath);
  } catch (const std::exception&) {
    throw EWebAlbum("Error writing file: " + thumbPath);
  }

  // Every write goes to a temporary file renamed over the target, so a failure leaves an
  // earlier file whole.
  const std::string fullPath = d + names.Full;
  try {
    if (image.Width() > options.MaxSize || image.Height() > options.MaxSize)
      WebScaledImage(image, options.MaxSize, options.AutoSharpen, options.SharpeningAmount)
          ->SaveToFile(fullPath);
    else if (IsJpegName(source))
      CopyOneFile(source, fullPath);  // the copy is a new file, never read-only
    else
      image.SaveToFile(fullPath);
  } catch (const std::exception&) {
    if (message) message("Error writing file: " + fullPath);
  }
}

// --- Page text ---

std::string WebColor(TColor color) {
  return "#" + Hex2(GetRValue(color)) + Hex2(GetGValue(color)) + Hex2(GetBValue(color));
}

std::string Cp1252WithReferences(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();)
    AppendCp1252(out, NextCodePoint(utf8, i));
  return out;
}

std::string HtmlText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t code = NextCodePoint(utf8, i);
    if (const char* entity = Entity(code))
      out += entity;
    else if (code < 0x20 || code == 0x7F)
      out += "&#" + std::to_string(code) + ";";
    else
      AppendCp1252(out, code);
  }
  return out;
}

std::string UrlEncoded(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved)
      out += ch;
    else
      out += "%" + Hex2(c);
  }
  return out;
}

std::string WebCaptionText(int captionOption, const std::string& fullName,
                           const std::string& caption) {
  if (captionOption == wcFilename) return fullName;
  if (captionOption != wcCaption) return "";
  const size_t cut = caption.find_last_of("\\:");
  return cut == std::string::npos ? caption : caption.substr(cut + 1);
}

std::string WebCellLine(const TWebOutputNames& names, int captionOption,
                        const std::string& caption) {
  std::string line = "<td align=\"center\"><a href=\"" + UrlEncoded(names.Full) +
                     "\"><img border=\"1\" src=\"" + UrlEncoded(names.Thumb);
  if (captionOption != wcFilename && captionOption != wcCaption) return line + "\"></td>";
  return line + "\"><BR>" + HtmlText(WebCaptionText(captionOption, names.Full, caption)) + "</td>";
}

std::string WebPageLinkLine(const std::string& pageName, int page, int pages) {
  std::string line = "<p>Page";
  for (int m = 1; m <= pages; ++m) {
    const std::string number = std::to_string(m);
    if (m == page)
      line += " " + number;
    else
      line += " <a href=\"" + UrlEncoded(WebPageStem(pageName) + "_" + number + ".html") + "\">" +
              number + "</a>";
  }
  return line + "</p>";
}

std::vector<std::string> WebPageHead(const TWebAlbumOptions& options, int page, int pages) {
  std::vector<std::string> lines = {
      "<html>",
      "<head>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
      "<meta name=\"GENERATOR\" content=\"Orvella Internet ThumbOrv\">",
      "<meta name=\"ProgId\" content=\"Orvella Document\">",
      "<title>" + Cp1252WithReferences(options.Title) + "</title>",
      "</head>",
  };
  if (options.UseBackgroundImage && !options.BackgroundImage.empty())
    lines.push_back("<body background=\"" + HtmlText(options.BackgroundImage) + "\">");
  else
    lines.push_back("<body bgcolor=\"" + WebColor(options.BackgroundColor) + "\">");
  lines.push_back("<div align=\"center\">");
  lines.push_back("<center>");
  lines.push_back("<font color=\"" + WebColor(options.TextColor) + "\">");
  if (pages > 1) lines.push_back(WebPageLinkLine(options.PageName, page, pages));
  lines.push_back("<h1>" + Cp1252WithReferences(options.Header) + "</h1>");
  lines.push_back(std::string("<table border=\"") + (options.ShowFrames ? "3" : "0") +
                  "\" width=\"1\" height = \"1\" cellspacing=\"0\" cellpadding=\"12\">");
  return lines;
}

std::vector<std::string> WebPageTail(const TWebAlbumOptions& options) {
  return {"</table>", "<I>" + Cp1252WithReferences(options.Footer) + "</I>",
          "</font>",  "</center>",
          "</div>",   "</body>",
          "</html>"};
}

// --- The whole album ---

TWebAlbumResult GenerateWebAlbum(const std::vector<TAlbumEntry>& entries,
                                 const TWebAlbumOptions& options, const TWebAlbumHooks& hooks) {
  const auto message = [&](const std::string& text) {
    if (hooks.Message) hooks.Message(text);
  };
  const int count = static_cast<int>(entries.size());
  if (count == 0) {
    message("You need to have some image files added to the Album list!");
    return TWebAlbumResult::NoEntries;
  }
  std::error_code ec;
  if (!fs::is_directory(options.OutputFolder, ec)) {
    fs::create_directory(options.OutputFolder, ec);
    if (!fs::is_directory(options.OutputFolder, ec)) {
      message("Cannot create " + options.OutputFolder);
      return TWebAlbumResult::CannotCreateFolder;
    }
  }
  FileOptions.JPEGWriteQuality = static_cast<uint8_t>(std::clamp(options.ImageQuality, 1, 100));
  FileOptions.JPEGWriteProgressive = options.Progressive;

  const std::string folder = WithSeparator(options.OutputFolder);
  const int cols = std::max(1, options.Cols);
  const int rows = std::max(1, options.Rows);
  const int pages = WebPageCount(count, cols, rows);
  const TWebSources sources(entries);
  const auto progress = [&](int position) {
    if (hooks.Progress) hooks.Progress(position, count);
  };
  const auto finish = [&](bool open) {
    progress(0);
    if (open && options.DisplayResults && hooks.OpenResult)
      hooks.OpenResult(folder + WebPageFileName(options.PageName, 1, pages));
  };

  progress(0);
  try {
    int k = 0;
    for (int page = 1; page <= pages; ++page) {
      std::vector<std::string> lines = WebPageHead(options, page, pages);
      for (int r = 0; r < rows; ++r) {
        lines.push_back("<tr>");
        for (int c = 0; c < cols && k < count; ++c) {
          const TAlbumEntry& entry = entries[static_cast<size_t>(k)];
          const TWebOutputNames names = WebOutputNames(entry.Path, folder, sources);
          ProcessWebEntry(entry.Path, folder, names, options, message);
          lines.push_back(WebCellLine(names, options.CaptionOption, entry.Caption));
          progress(++k);
          if (hooks.ProcessEvents && !hooks.ProcessEvents()) {
            finish(false);
            return TWebAlbumResult::Stopped;
          }
        }
        lines.push_back("</tr>");
      }
      for (std::string& line : WebPageTail(options))
        lines.push_back(std::move(line));
      const std::string path = folder + WebPageFileName(options.PageName, page, pages);
      if (sources.Holds(path)) throw EWebAlbum("Error writing file: " + path);
      try {
        WriteFileReplacing(path, JoinLines(lines));
      } catch (const std::exception&) {
        throw EWebAlbum("Error writing file: " + path);
      }
    }
  } catch (...) {
    finish(true);
    throw;
  }
  finish(true);
  return TWebAlbumResult::Done;
}

}  // namespace orv
