// The engine's warnings become boxes on the GUI thread, also when a worker raises them, and the
// answer decides: Cancel stops a save that would have to convert colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <thread>

#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "formats/warnings.h"
#include "platform/warning_boxes.h"

namespace orv {
namespace {

struct TBoxLog {
  int shown = 0;
  bool onGuiThread = true;
  bool lastWithCancel = false;
  std::string caption;
};

class WarningBoxesTest : public ::testing::Test {
 protected:
  void Install(bool answer) {
    InstallWarningBoxes(
        [this, answer](const std::string& caption, const std::string&, bool withCancel) {
          ++log_.shown;
          log_.onGuiThread = log_.onGuiThread && QThread::currentThread() == qApp->thread();
          log_.lastWithCancel = withCancel;
          log_.caption = caption;
          return answer;
        });
  }
  void TearDown() override { SetPGWarningHandler({}); }
  TBoxLog log_;
};

TEST_F(WarningBoxesTest, BoxesAnswerAndWorkersWaitForTheGuiThread) {
  Install(false);
  EXPECT_EQ(ActOnWarning(TPGWarningAction::pgwaOKCancelBox, "BMP Warning", "t"),
            TPGWarningOutcome::Cancelled);
  EXPECT_TRUE(log_.lastWithCancel);
  EXPECT_EQ(ActOnWarning(TPGWarningAction::pgwaOKBox, "c", "t"), TPGWarningOutcome::GoOn);
  EXPECT_FALSE(log_.lastWithCancel);
  EXPECT_EQ(ActOnWarning(TPGWarningAction::pgwaIgnore, "c", "t"), TPGWarningOutcome::GoOn);
  EXPECT_EQ(log_.shown, 2);

  // From a worker: the box shows on the GUI thread, the worker gets its answer.
  std::atomic<int> outcome{-1};
  std::thread worker([&] {
    outcome = static_cast<int>(ActOnWarning(TPGWarningAction::pgwaOKCancelBox, "w", "t"));
  });
  while (outcome < 0)
    QCoreApplication::processEvents();
  worker.join();
  EXPECT_EQ(outcome, static_cast<int>(TPGWarningOutcome::Cancelled));
  EXPECT_EQ(log_.shown, 3);
  EXPECT_TRUE(log_.onGuiThread);
  EXPECT_EQ(log_.caption, "w");
}

// A 24-bit picture saved as PBM needs a colour conversion: the box asks, Cancel keeps the old
// file, OK writes the converted one.
TEST_F(WarningBoxesTest, CancelStopsASaveThatConvertsColours) {
  test::TTempDir dir("warning_boxes");
  const std::string target = dir / "picture.pbm";
  test::WriteFileBytes(target, {'o', 'l', 'd'});
  TPixelGraphic g;
  test::FillPattern(g, 8, 4, TBitCount::bc24, TPaletteIdent::pTrueColor);
  g.SetSaveColorResWarningAction(TPGWarningAction::pgwaOKCancelBox);
  Install(false);
  EXPECT_ANY_THROW(g.SaveToFile(target));
  EXPECT_EQ(test::ReadFileText(target), "old");
  EXPECT_EQ(log_.shown, 1);
  Install(true);
  g.SaveToFile(target);
  EXPECT_NE(test::ReadFileText(target), "old");
}

}  // namespace
}  // namespace orv
