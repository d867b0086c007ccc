#pragma once
// Scanners. The program's scanning was designed around TWAIN's five operations and its session
// states; on Linux SANE sits behind the same operations: sane_init is the source manager being
// loaded, the device list the manager being opened, sane_open the source, our settings dialog
// the source's own interface, sane_start/sane_read the transfer. Every operation makes its own
// connection and closes it again (state 1 afterwards). GUI thread only.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/dib_file.h"

class QWidget;

namespace orv {

// Pixel types an acquisition may ask for, as a mask; TWAIN_ANYTYPE takes the scanner's setting.
inline constexpr unsigned TWAIN_ANYTYPE = 0x0000;
inline constexpr unsigned TWAIN_BW = 0x0001;
inline constexpr unsigned TWAIN_GRAY = 0x0002;
inline constexpr unsigned TWAIN_RGB = 0x0004;
inline constexpr unsigned TWAIN_PALETTE = 0x0008;

// True when SANE loads and lists at least one scanner. Probed once; the answer holds for the
// program's life.
bool TWAIN_IsPresent();
// Forgets the answer of TWAIN_IsPresent so the next call probes again.
void ResetScannerPresenceForTests();

// Who we are, as a TWAIN application tells the source manager. SANE has no use for it; it is
// kept so the callers stay as they are.
struct TTwainIdentity {
  int majorNum = 1;
  int minorNum = 0;
  int language = 0;
  int country = 0;
  std::string versionInfo;
  std::string manufacturer;
  std::string productFamily;
  std::string productName;
  int protocolMajor = 1;  // protocol 1.6
  int protocolMinor = 6;
  unsigned supportedGroups = 3;  // control and image
};
void TWAIN_SetIdentity(int major, int minor, int language, int country,
                       const std::string& versionInfo, const std::string& manufacturer,
                       const std::string& productFamily, const std::string& productName);
TTwainIdentity TWAIN_Identity();

// Shows the device list; the device chosen with OK is remembered in the setting
// "ScannerDevice". True when the user chose one.
bool TWAIN_SelectImageSource(QWidget* parent);

// Scans one image from the chosen device (the first one when none was chosen) and returns it as
// a packed DIB: 24-bit for colour, 8-bit with a grey palette for grey, 1-bit for line art. None
// when the user cancelled or anything failed (failures are shown in a message box).
std::optional<TDib> TWAIN_AcquireImage(QWidget* parent, unsigned pixelTypes);

// The session state, 1 (nothing loaded) to 7 (transferring).
int TwainState();

// Shows the scanner's error messages; the default is a warning box. Returns the previous hook;
// an empty one restores the default.
using TTwainMessageHook = std::function<void(const QString& title, const QString& text)>;
TTwainMessageHook SetTwainMessageHook(TTwainMessageHook hook);

}  // namespace orv
