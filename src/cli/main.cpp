// orvella-cli: header facts, conversions, thumbnails and contact sheets of image files.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/folder_list.h"
#include "cli/cli_options.h"
#include "cli/web_album_command.h"
#include "engine/storage_reuse.h"
#include "formats/warnings.h"
#include "platform/metafile_formats.h"
#include "platform/sheet_text.h"
#include "tools/contact_sheet.h"
#include "tools/thumbnails.h"

namespace {

std::mutex stderrMutex;
// The file this thread is reading, so that a warning raised deep in a reader names it.
thread_local std::string currentFile;

void Report(const std::string& line) {
  std::lock_guard<std::mutex> lock(stderrMutex);
  std::fprintf(stderr, "%s\n", line.c_str());
}

int RunInfo(const orv::cli::TCommandLine& cl) {
  currentFile = cl.inputs[0];
  orv::TFileInfo info;
  if (!orv::GetFileInfo(cl.inputs[0], cl.steps.index, info)) {
    Report(cl.inputs[0] + ": cannot read the header facts of this file");
    return 1;
  }
  std::fputs(orv::cli::InfoText(info).c_str(), stdout);
  return 0;
}

// Converts one file; returns false after reporting the failure.
bool ConvertOne(const std::string& source, const std::string& target,
                const orv::cli::TImageSteps& steps) {
  currentFile = source;
  try {
    orv::cli::ConvertFile(source, target, steps);
    return true;
  } catch (const std::exception& e) {
    Report(source + ": " + e.what());
    return false;
  }
}

// A progress bar on a terminal: how many of `total` files are done.
void ShowProgress(size_t finished, size_t total) {
  std::lock_guard<std::mutex> lock(stderrMutex);
  const int width = 30;
  const int filled = static_cast<int>(width * finished / total);
  std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
               std::string(width - filled, ' ').c_str(), finished, total);
  if (finished == total) std::fputc('\n', stderr);
}

int RunBatch(const orv::cli::TCommandLine& cl) {
  std::error_code ec;
  std::filesystem::create_directories(cl.outputDir, ec);
  if (ec) {
    Report(cl.outputDir + ": " + ec.message());
    return 1;
  }
  // Two inputs that would land on one output name: the second is refused, not overwritten.
  std::vector<std::pair<std::string, std::string>> jobs;
  std::set<std::string> targets;
  bool failed = false;
  for (const std::string& in : cl.inputs) {
    const std::string out = orv::cli::BatchOutputName(cl.outputDir, in, cl.toExtension);
    if (!targets.insert(out).second) {
      Report(in + ": another input is already converted to " + out);
      failed = true;
      continue;
    }
    jobs.emplace_back(in, out);
  }
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  std::atomic<size_t> next{0}, done{0};
  std::atomic<bool> anyFailed{failed};
  auto worker = [&] {
    const orv::TStorageReuse reuse;  // photos of one camera share a size
    for (size_t j; (j = next.fetch_add(1)) < jobs.size();) {
      if (!ConvertOne(jobs[j].first, jobs[j].second, cl.steps)) anyFailed = true;
      const size_t finished = ++done;
      if (showProgress) ShowProgress(finished, jobs.size());
    }
  };
  const size_t threads =
      std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size());
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t)
    pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool)
    t.join();
  return anyFailed ? 1 : 0;
}

// The list's colour in the thumbnail explorer, the thumbnails' background.
constexpr orv::TColor kThumbnailBackground = 15138814;
// The file list's types without AVI, which holds no picture.
constexpr const char* kThumbnailTypes = "1111101111";

// The thumbnails of every picture of the folders, made on all cores from full decodes (saved
// thumbnails keep full quality) and written in list order by this thread.
int RunThumbnails(const orv::cli::TCommandLine& cl) {
  namespace fs = std::filesystem;
  bool failed = false;
  std::vector<std::string> sources;
  for (const std::string& dir : cl.inputs) {
    try {
      std::vector<orv::TFileRow> rows =
          orv::ListFolder(dir, orv::FileMaskFromTypes(kThumbnailTypes), false);
      std::sort(rows.begin(), rows.end(),
                [](const orv::TFileRow& a, const orv::TFileRow& b) { return a.name < b.name; });
      for (const orv::TFileRow& row : rows)
        sources.push_back((fs::path(dir) / row.name).string());
    } catch (const std::exception& e) {
      Report(e.what());
      failed = true;
    }
  }
  std::error_code ec;
  fs::create_directories(cl.outputDir, ec);
  if (ec) {
    Report(cl.outputDir + ": " + ec.message());
    return 1;
  }
  // The overwrite rule first, for every picture, before anything is written.
  std::vector<std::pair<std::string, std::string>> jobs;
  std::set<std::string> targets;
  const orv::TThumbTargetRule rule(sources);
  for (const std::string& source : sources) {
    const std::string name = fs::path(source).filename().string();
    const std::string target =
        (fs::path(cl.outputDir) /
         orv::ThumbnailFileName(cl.thumbnailPrefix, name, cl.toExtension))
            .string();
    std::string refusal;
    switch (rule.Classify(target)) {
      case orv::TThumbTarget::SourceOfJob:
        refusal = "not written: " + target + " is one of the pictures read";
        break;
      case orv::TThumbTarget::Exists:
        if (!cl.overwrite) refusal = "not written: " + target + " exists (--overwrite replaces it)";
        break;
      case orv::TThumbTarget::Free:
        break;
    }
    if (refusal.empty() && !targets.insert(fs::weakly_canonical(target, ec).string()).second)
      refusal = "not written: another picture is already written to " + target;
    if (!refusal.empty()) {
      Report(source + ": " + refusal);
      failed = true;
      continue;
    }
    jobs.emplace_back(source, target);
  }

  std::vector<std::string> paths;
  for (const auto& job : jobs)
    paths.push_back(job.first);
  orv::TThumbnailBuilder::TOptions options;
  options.size = cl.thumbnailSize;
  options.background = kThumbnailBackground;
  options.fastDecode = false;
  options.useCache = false;
  orv::TThumbnailBuilder builder(paths, options);
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  size_t done = 0;
  while (!builder.Finished()) {
    orv::TThumbnailItem item;
    if (!builder.WaitNext(item, 100)) continue;
    const auto& [source, target] = jobs[item.index];
    currentFile = source;
    try {
      if (!item.loaded) throw std::runtime_error(item.error);
      orv::SaveThumbnail(*item.square, target);
    } catch (const std::exception& e) {
      Report(source + ": " + e.what());
      failed = true;
    }
    if (showProgress) ShowProgress(++done, jobs.size());
  }
  return failed ? 1 : 0;
}

// One contact sheet of all the inputs, drawn with the window's own text painter on an offscreen
// Qt application. Files that fail are reported and the sheet is still written.
int RunContactSheet(const orv::cli::TCommandLine& cl) {
  orv::EnsureFontApplication();
  orv::TSheetTextPainter text;
  bool failed = false;
  size_t entry = 0;
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  orv::TSheetEvents events;
  events.message = [&](const std::string& message) {
    if (showProgress) std::fputc('\n', stderr);
    Report(message);
    failed = true;
  };
  events.status = [&](int panel, const std::string&) {
    if (panel != 1) return;
    // A warning raised while a picture loads names that picture.
    currentFile = cl.inputs[entry];
    if (showProgress) ShowProgress(entry, cl.inputs.size());
    ++entry;
  };
  currentFile = cl.sheet.backgroundImage;
  std::unique_ptr<orv::TPixelGraphic> sheet;
  try {
    orv::GenerateContactSheet(cl.inputs, cl.sheet, text, events, sheet);
    if (showProgress) ShowProgress(cl.inputs.size(), cl.inputs.size());
    if (!sheet) return 1;  // nothing to lay out: already told
    currentFile = cl.output;
    sheet->SaveToFile(cl.output);
  } catch (const std::exception& e) {
    Report(cl.output + ": " + e.what());
    return 1;
  }
  return failed ? 1 : 0;
}

int RunWebAlbumCommand(const std::vector<std::string>& args) {
  orv::cli::TWebAlbumCommand command;
  if (auto problem = orv::cli::ParseWebAlbumArgs({args.begin() + 1, args.end()}, command)) {
    std::fprintf(stderr, "orvella-cli: %s\n\n%s", problem->c_str(),
                 orv::cli::WebAlbumHelp().c_str());
    return 2;
  }
  orv::SetPGWarningHandler([](const std::string&, const std::string&, bool) { return true; });
  try {
    return orv::cli::RunWebAlbum(command, [](const std::string& text) { Report(text); });
  } catch (const std::exception& e) {
    Report(std::string("orvella-cli: ") + e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Reading a metafile starts an offscreen Qt application; other files never do.
  orv::RegisterMetafileFormats(/*startApplicationWhenNeeded=*/true);
  orv::cli::TCommandLine cl;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "web-album") return RunWebAlbumCommand(args);
  if (auto problem = orv::cli::ParseCommandLine(args, cl)) {
    std::fprintf(stderr, "orvella-cli: %s\n\n%s", problem->c_str(), orv::cli::HelpText().c_str());
    return 2;
  }
  if (cl.command == orv::cli::TCommand::Help) {
    std::fputs(orv::cli::HelpText().c_str(), stdout);
    return 0;
  }
  orv::FileOptions = cl.fileOptions;
  // Warnings are told, not asked: the conversion goes on.
  orv::SetPGWarningHandler([](const std::string& caption, const std::string& text, bool) {
    std::string oneLine = text;
    std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
    Report(currentFile + ": " + caption + ": " + oneLine);
    return true;
  });
  try {
    switch (cl.command) {
      case orv::cli::TCommand::Info:
        return RunInfo(cl);
      case orv::cli::TCommand::Convert:
        return ConvertOne(cl.inputs[0], cl.output, cl.steps) ? 0 : 1;
      case orv::cli::TCommand::ConvertBatch:
        return RunBatch(cl);
      case orv::cli::TCommand::Thumbnails:
        return RunThumbnails(cl);
      case orv::cli::TCommand::ContactSheet:
        return RunContactSheet(cl);
      default:
        return 2;
    }
  } catch (const std::exception& e) {
    Report(std::string("orvella-cli: ") + e.what());
    return 1;
  }
}
