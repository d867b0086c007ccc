// Every input a fuzzer once failed on (tests/fuzz/regressions/READER/) goes through the same
// steps as in its harness and must load or fail with an engine exception, never crash.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "fuzz/fuzz_input.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressionTest, EveryKeptInputLoadsOrFailsCleanly) {
  const fs::path root = ORV_FUZZ_REGRESSIONS_DIR;
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int inputs = 0;
  for (const auto& folder : fs::directory_iterator(root)) {
    if (!folder.is_directory()) continue;
    const std::string name = folder.path().filename().string();
    TFileFormatReader* reader = nullptr;
    if (name != fuzz::kPackedDIBName) {
      reader = fuzz::ReaderForExtension(name);
      ASSERT_NE(reader, nullptr) << "no reader for the folder " << folder.path();
    }
    for (const auto& file : fs::directory_iterator(folder.path())) {
      SCOPED_TRACE(file.path().string());
      const std::vector<uint8_t> data = test::ReadFileBytes(file.path());
      ++inputs;
      try {
        const fuzz::TOutcome outcome =
            reader != nullptr ? fuzz::ReadInput(*reader, data) : fuzz::ReadPackedDIBInput(data);
        // A refusal says why.
        EXPECT_TRUE(outcome.loaded || !outcome.readError.empty());
        EXPECT_TRUE(outcome.infoRead || !outcome.infoError.empty());
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not an engine exception: " << e.what();
      }
    }
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace orv
