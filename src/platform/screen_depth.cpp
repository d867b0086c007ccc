#include "platform/screen_depth.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace orv {

namespace {

constexpr int kMaxDepth = 24;

int Normalised(int bits) {
  if (bits <= 0) return 0;
  return bits > kMaxDepth ? kMaxDepth : bits;
}

// Workers making display copies ask too, so the forced value is atomic.
std::atomic<int> forcedDepth{0};
std::once_flag environmentRead;

void ReadEnvironmentOnce() {
  std::call_once(environmentRead, [] {
    const char* text = std::getenv("ORVELLA_SCREEN_DEPTH");
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value <= 0 || value > 64) return;  // ignore what is not a depth
    forcedDepth.store(Normalised(static_cast<int>(value)));
  });
}

}  // namespace

int ScreenColorDepth() {
  ReadEnvironmentOnce();
  if (const int forced = forcedDepth.load(); forced != 0) return forced;
  // primaryScreen() is null without a QGuiApplication or without any screen.
  const QScreen* screen = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  if (screen == nullptr) return kMaxDepth;
  const int depth = screen->depth();
  return depth <= 0 || depth > kMaxDepth ? kMaxDepth : depth;
}

void ForceScreenColorDepth(int bits) {
  ReadEnvironmentOnce();
  forcedDepth.store(Normalised(bits));
}

}  // namespace orv
