// Makes the thumbnail explorer's display thumbnails of one folder, for timing the whole process
// beside other tools:
//   thumbnail_bench_tool DIR [--size N] [--threads T] [--cache ROOT | --no-cache] [--full]
// The folder's pictures are the ones the file list shows. --cache names the freedesktop cache
// folder to read and write (a fresh one: cold, a filled one: warm); --no-cache neither reads nor
// writes it; --full decodes every picture at full size. Prints the count of thumbnails made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folder_list.h"
#include "tools/thumbnails.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: thumbnail_bench_tool DIR [--size N] [--threads T] [--cache ROOT | "
                 "--no-cache] [--full]\n");
    return 2;
  }
  try {
    orv::TThumbnailBuilder::TOptions options;
    options.size = 96;
    options.background = 15138814;
    options.threads = 0;
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      const bool hasValue = i + 1 < argc;
      if (a == "--size" && hasValue)
        options.size = std::atoi(argv[++i]);
      else if (a == "--threads" && hasValue)
        options.threads = std::atoi(argv[++i]);
      else if (a == "--cache" && hasValue)
        options.cacheRoot = argv[++i];
      else if (a == "--no-cache")
        options.useCache = false;
      else if (a == "--full")
        options.fastDecode = false;
      else {
        std::fprintf(stderr, "unknown argument %s\n", a.c_str());
        return 2;
      }
    }
    std::vector<std::string> paths;
    for (const orv::TFileRow& row :
         orv::ListFolder(argv[1], orv::FileMaskFromTypes(orv::kAllFileTypes), false))
      paths.push_back((std::filesystem::path(argv[1]) / row.name).string());
    orv::TThumbnailBuilder builder(paths, options);
    size_t made = 0, loaded = 0, cached = 0;
    while (!builder.Finished()) {
      orv::TThumbnailItem item;
      if (!builder.WaitNext(item, 100)) continue;
      ++made;
      loaded += item.loaded;
      cached += item.fromCache;
    }
    std::printf("%zu thumbnails, %zu loaded, %zu from the cache\n", made, loaded, cached);
    return made == paths.size() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thumbnail_bench_tool: %s\n", e.what());
    return 1;
  }
}
