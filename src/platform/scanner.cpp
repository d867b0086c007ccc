/*
 * Scans a picture through SANE and returns it as a packed DIB, while states, error texts and codes
 * keep the TWAIN style. An acquisition runs inside one TSession: open the device, limit the pixel
 * types, show and apply the options, then read frames in a worker thread while the GUI thread
 * shows progress. MakeDib turns the frames into the DIB. g_state goes from 1 (nothing loaded) up
 * to 7 (data arriving) and back to 1 when the session ends; any other value than 1 refuses a
 * second operation. Failure texts are built while the session is open but shown after it has
 * ended.
 */
#include "platform/scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/scanner_dialogs.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// Larger scans are refused: they come from a broken backend or settings nobody meant.
constexpr int64_t kMaxScanBytes = int64_t{1} << 30;
// Bytes asked for by one sane_read; the frame buffer grows by this much before each read and is
// trimmed to what arrived.
constexpr size_t kReadChunk = 64 * 1024;
const char* const kDeviceSetting = "ScannerDevice";
const char* const kErrorTitle = "TWAIN Error";

// Failure texts. They name the Windows library; here they mean SANE.
const char* const kLoadFailed = "Unable to load Source Manager (TWAIN_32.DLL)";
const char* const kManagerFailed = "Unable to open Source Manager (TWAIN_32.DLL)";
const char* const kOpenFailed = "Unable to open default Data Source.";
const char* const kNegotiateFailed = "Failed to negotiate Pixel Type.";
const char* const kEnableFailed = "Failed to enable Data Source.";
const char* const kTransferFailed = "Image transfer failed.";

// Recorded error codes, indexes into kErrorTexts.
enum TErrorCode {
  kErrNone = 0,
  kErrCapGet = 2,
  kErrCapSet = 3,
  kErrManagerOp = 4,
  kErrSourceOp = 5,
  kErrNotState4 = 7,
  kErrNoCommonValues = 13,
};
constexpr std::array<const char*, 14> kErrorTexts = {
    "[no details available]",
    "",
    "DAT_CAPABILITY/MSG_GET failed",
    "DAT_CAPABILITY/MSG_SET failed",
    "Source Manager operation failed",
    "DataSource operation failed",
    "",
    "TWAIN session not in State 4 (Source Open)",
    "MSG_GET returned a NULL container handle",
    "MSG_GET returned an invalid container handle",
    "Returned container is not valid type",
    "Returned container has invalid ItemType",
    "Returned container is empty",
    "App and source found NO values in common",
};

constexpr int TWRC_FAILURE = 1;
constexpr std::array<const char*, 8> kReturnCodeNames = {
    "TWRC_SUCCESS",  "TWRC_FAILURE",   "TWRC_CHECKSTATUS ('tried hard')",
    "TWRC_CANCEL",   "TWRC_DSEVENT",   "TWRC_NOTDSEVENT",
    "TWRC_XFERDONE", "TWRC_ENDOFLIST",
};

enum TConditionCode {
  TWCC_SUCCESS = 0,
  TWCC_BUMMER = 1,
  TWCC_LOWMEMORY = 2,
  TWCC_NODS = 3,
  TWCC_MAXCONNECTIONS = 4,
  TWCC_BADCAP = 6,
  TWCC_BADVALUE = 10,
  TWCC_SEQERROR = 11,
};
// The position is the condition code, so the two undefined entries must stay: without them
// TWCC_BADVALUE (10) would show the text of another code.
constexpr std::array<const char*, 13> kConditionCodeNames = {
    "TWCC_SUCCESS",
    "TWCC_BUMMER (Failure due to unknown causes)",
    "TWCC_LOWMEMORY",
    "TWCC_NODS (No Data Source)",
    "TWCC_MAXCONNECTIONS (DS is connected to max possible apps)",
    "TWCC_OPERATIONERROR (DS or DSM reported error, app shouldn't)",
    "TWCC_BADCAP (Unknown capability)",
    "7 (undefined)",
    "8 (undefined)",
    "TWCC_BADPROTOCOL (Unrecognized triplet)",
    "TWCC_BADVALUE (Data parameter out of range)",
    "TWCC_SEQERROR (Triplet out of sequence)",
    "TWCC_BADDEST (Unknown dest. App/Src in DSM_Entry)",
};

// The worker sets the transfer states, so the state is atomic.
std::atomic<int> g_state{1};

// A code other than kErrNone marks the record as taken. The two numbers index kReturnCodeNames and
// kConditionCodeNames and must stay inside those tables.
struct TRecordedError {
  int code = kErrNone;
  int returnCode = 0;
  int conditionCode = 0;
};
TRecordedError g_error;

// Unset until TWAIN_IsPresent has probed SANE once; the answer is then kept until
// ResetScannerPresenceForTests drops it.
std::optional<bool> g_present;
TTwainIdentity g_identity;

TTwainMessageHook& MessageHook() {
  static TTwainMessageHook hook;
  return hook;
}

// Only the first error of an operation is kept: later ones follow from it.
void RecordError(int code, int conditionCode) {
  if (g_error.code != kErrNone) return;
  g_error = {code, TWRC_FAILURE, conditionCode};
}

// Maps a SANE status to the nearest TWAIN condition. The state is looked at first, so this must be
// called while the session is still open: after End the state is 1 and any status would come out
// as TWCC_SEQERROR. Statuses without a case of their own become TWCC_BUMMER.
int ConditionOf(SANE_Status status) {
  if (g_state.load() < 3) return TWCC_SEQERROR;
  switch (status) {
    case SANE_STATUS_GOOD:
      return TWCC_SUCCESS;
    case SANE_STATUS_NO_MEM:
      return TWCC_LOWMEMORY;
    case SANE_STATUS_DEVICE_BUSY:
      return TWCC_MAXCONNECTIONS;
    case SANE_STATUS_INVAL:
      return TWCC_BADVALUE;
    default:
      return TWCC_BUMMER;
  }
}

// A failure text with the recorded error's details.
QString DetailedText(const char* failure) {
  const int code = g_error.code;
  const QString text = QString::fromUtf8(failure);
  const QString details = QString::fromUtf8(kErrorTexts.at(static_cast<size_t>(code)));
  // Only codes 2 to 5 stand for a failed call and carry return and condition codes. The others,
  // such as kErrNoCommonValues (13), get the two-line form.
  if (code < 2 || code > 5) return text + '\n' + details;
  // The four texts are passed to one arg call, so a percent sign inside one of them is not taken
  // for a place marker. kErrCapSet with TWCC_BADVALUE ends in the lines for TWRC_FAILURE and
  // TWCC_BADVALUE.
  return QStringLiteral("%1\n%2\nRC:   %3\nCC:   %4")
      .arg(text, details,
           QString::fromUtf8(kReturnCodeNames.at(static_cast<size_t>(g_error.returnCode))),
           QString::fromUtf8(kConditionCodeNames.at(static_cast<size_t>(g_error.conditionCode))));
}

void ShowError(QWidget* parent, const QString& text) {
  // Empty text means success or the user's cancel, so callers may pass their failure text without
  // checking it.
  if (text.isEmpty()) return;
  const QString title = QString::fromUtf8(kErrorTitle);
  // The hook is copied before the call, so it may install another hook while it runs without
  // destroying itself.
  if (const TTwainMessageHook hook = MessageHook())
    hook(title, text);
  else
    QMessageBox::warning(parent, title, text);
}

std::string Text(SANE_String_Const s) {
  return s != nullptr ? std::string(s) : std::string();
}

// SANE's fixed-point numbers have 16 fraction bits: the word 98304 is 1.5.
double Unfix(SANE_Word w) {
  return w / 65536.0;
}
// Rounds to the nearest step instead of cutting off: 0.1 is 6553.6 steps and becomes 6554.
SANE_Word Fix(double v) {
  return static_cast<SANE_Word>(std::lround(v * 65536.0));
}

// One connection to SANE, taken down step by step when it ends.
class TSession {
 public:
  TSession() = default;
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;
  ~TSession() { End(); }

  bool LoadManager() {
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    // Set only after sane_init succeeded, so End calls sane_exit just for a SANE that was really
    // initialised.
    loaded_ = true;
    g_state = 2;
    return true;
  }

  bool OpenManager() {
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network scanners as well as those attached to this machine.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || list == nullptr) return false;
    // The list belongs to SANE and lives only until the next call.
    for (const SANE_Device** d = list; *d != nullptr; ++d)
      devices_.push_back(
          {Text((*d)->name), Text((*d)->vendor), Text((*d)->model), Text((*d)->type)});
    g_state = 3;
    return true;
  }
  const std::vector<TScannerDevice>& Devices() const { return devices_; }

  SANE_Status OpenSource(const std::string& name) {
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.c_str(), &handle);
    if (status != SANE_STATUS_GOOD) return status;
    handle_ = handle;
    g_state = 4;
    return SANE_STATUS_GOOD;
  }
  SANE_Handle Handle() const { return handle_; }

  // Takes down in reverse order: the handle must be closed before sane_exit, which invalidates it.
  // Members are reset on the way, so a second call, such as the destructor's, does not close
  // anything twice. Setting the state to 1 comes last because that lets the next operation in.
  void End() {
    if (handle_ != nullptr) {
      // SANE wants sane_cancel after a scan that ran to its end too, not just after one that was
      // broken off.
      sane_cancel(handle_);
      sane_close(handle_);
      handle_ = nullptr;
    }
    if (loaded_) sane_exit();
    loaded_ = false;
    g_state = 1;
  }

 private:
  bool loaded_ = false;
  SANE_Handle handle_ = nullptr;
  std::vector<TScannerDevice> devices_;
};

// --- Options ---

struct TFoundOption {
  SANE_Int index = -1;
  const SANE_Option_Descriptor* descriptor = nullptr;
};

// Searches by name, starting at 1 because option 0 holds the number of options. A null descriptor
// marks the end and gives an empty result with index -1. The descriptor belongs to the backend and
// setting an option may change it, so look it up again after a set instead of keeping it.
TFoundOption FindOption(SANE_Handle h, const char* name) {
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (d == nullptr) return {};
    if (d->name != nullptr && std::strcmp(d->name, name) == 0) return {i, d};
  }
}

// Accepts null, so the result of FindOption can be passed on directly, found or not.
bool Usable(const SANE_Option_Descriptor* d) {
  return d != nullptr && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

// The size check matters to SetText, which computes the buffer size minus one and would wrap
// around at zero.
bool IsStringList(const SANE_Option_Descriptor* d) {
  return d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST &&
         d->constraint.string_list != nullptr && d->size > 0;
}

// Numeric options may also be arrays. The size must be exactly one word, because callers hand SANE
// the address of a single SANE_Word.
bool IsSingleNumber(const SANE_Option_Descriptor* d) {
  return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) &&
         d->size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

SANE_Status GetText(SANE_Handle h, const TFoundOption& o, std::string& text) {
  // The extra byte keeps the text terminated even when the backend fills the whole option size.
  std::vector<char> buffer(static_cast<size_t>(o.descriptor->size) + 1, '\0');
  const SANE_Status status =
      sane_control_option(h, o.index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
  if (status == SANE_STATUS_GOOD) text = buffer.data();
  return status;
}

SANE_Status SetText(SANE_Handle h, const TFoundOption& o, const std::string& text) {
  std::vector<char> buffer(static_cast<size_t>(o.descriptor->size), '\0');
  // Text that does not fit is cut to size minus one; the zeroed buffer then supplies the
  // terminator.
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
  return sane_control_option(h, o.index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
}

double NumberOf(const SANE_Option_Descriptor* d, SANE_Word w) {
  return d->type == SANE_TYPE_FIXED ? Unfix(w) : w;
}

std::string UnitText(SANE_Unit unit) {
  switch (unit) {
    case SANE_UNIT_PIXEL:
      return "px";
    case SANE_UNIT_BIT:
      return "bit";
    case SANE_UNIT_MM:
      return "mm";
    case SANE_UNIT_DPI:
      return "dpi";
    case SANE_UNIT_PERCENT:
      return "%";
    case SANE_UNIT_MICROSECOND:
      return "\xC2\xB5s";
    default:
      return {};
  }
}

// The settings the dialog offers, in the order they are set back: the mode first, since it may
// change what the others allow.
constexpr std::array<const char*, 6> kDialogOptions = {
    SANE_NAME_SCAN_MODE, SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_TL_X,
    SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,       SANE_NAME_SCAN_BR_Y,
};

// Collects current values and limits for the dialog. An option that is missing, inactive,
// unreadable or of an unhandled type is left out rather than failing the scan. An empty
// allowedModes means no limit on the modes.
std::vector<TScanOption> ReadScanOptions(SANE_Handle h,
                                         const std::vector<std::string>& allowedModes) {
  std::vector<TScanOption> options;
  for (const char* name : kDialogOptions) {
    const TFoundOption found = FindOption(h, name);
    const SANE_Option_Descriptor* d = found.descriptor;
    if (!Usable(d)) continue;
    TScanOption o;
    o.name = name;
    o.title = Text(d->title);
    o.unit = UnitText(d->unit);
    if (IsStringList(d)) {
      if (GetText(h, found, o.text) != SANE_STATUS_GOOD) continue;
      // The filter applies to the scan mode alone; other string lists are taken over whole.
      for (SANE_String_Const const* s = d->constraint.string_list; *s != nullptr; ++s)
        if (name != std::string(SANE_NAME_SCAN_MODE) || allowedModes.empty() ||
            std::find(allowedModes.begin(), allowedModes.end(), *s) != allowedModes.end())
          o.choices.emplace_back(*s);
      if (o.choices.empty()) continue;
    } else if (IsSingleNumber(d)) {
      SANE_Word w = 0;
      if (sane_control_option(h, found.index, SANE_ACTION_GET_VALUE, &w, nullptr) !=
          SANE_STATUS_GOOD)
        continue;
      o.value = NumberOf(d, w);
      // These defaults hold when there is no positive step to derive the decimals from.
      o.decimals = d->type == SANE_TYPE_FIXED ? 2 : 0;
      if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
        o.min = NumberOf(d, d->constraint.range->min);
        o.max = NumberOf(d, d->constraint.range->max);
        // A quant of 0 means SANE prescribes no step. Otherwise the decimals follow from the
        // step's logarithm: 0.5 gives 0.30, rounded up to 1 decimal; 10 gives -1, clamped to 0.
        o.step = NumberOf(d, d->constraint.range->quant);
        // Whole steps need no decimals; finer ones as many as the step shows.
        if (o.step > 0)
          o.decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(o.step) - 1e-9)), 0, 4);
      } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST &&
                 d->constraint.word_list != nullptr) {
        // The first word of the list is its length: {3, 100, 200, 300} yields the three values
        // 100, 200 and 300.
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
          o.values.push_back(NumberOf(d, d->constraint.word_list[i]));
        if (o.values.empty()) continue;
      } else {
        // Without a constraint from the scanner, these wide bounds keep the range finite.
        o.min = -1e6;
        o.max = 1e6;
      }
    } else {
      continue;
    }
    options.push_back(std::move(o));
  }
  return options;
}

// Sets the options in the order given and looks each one up afresh, since setting the mode can
// change the descriptors of those after it. It stops at the first failure; what was set before
// stays set.
SANE_Status ApplyScanOptions(SANE_Handle h, const std::vector<TScanOption>& options) {
  for (const TScanOption& o : options) {
    const TFoundOption found = FindOption(h, o.name.c_str());
    const SANE_Option_Descriptor* d = found.descriptor;
    if (!Usable(d)) continue;  // a mode set before may have switched it off
    SANE_Status status;
    if (IsStringList(d)) {
      status = SetText(h, found, o.text);
    } else if (IsSingleNumber(d)) {
      SANE_Word w =
          d->type == SANE_TYPE_FIXED ? Fix(o.value) : static_cast<SANE_Word>(std::lround(o.value));
      status = sane_control_option(h, found.index, SANE_ACTION_SET_VALUE, &w, nullptr);
    } else {
      continue;
    }
    if (status != SANE_STATUS_GOOD) return status;
  }
  return SANE_STATUS_GOOD;
}

// The pixel type a scan mode gives, as a TWAIN_* bit; 0 for modes we cannot tell.
unsigned PixelTypeOfMode(const std::string& mode) {
  const QString m = QString::fromStdString(mode).toLower();
  const bool color = m.contains(QStringLiteral("color")) || m.contains(QStringLiteral("colour"));
  const bool binary =
      m.contains(QStringLiteral("lineart")) || m.contains(QStringLiteral("binary")) ||
      m.contains(QStringLiteral("halftone")) || m == QStringLiteral("black & white");
  // A mode naming both, such as "Color Halftone", is neither plain black and white nor full colour
  // and counts as unknown.
  if (color) return binary ? 0 : TWAIN_RGB;
  if (binary) return TWAIN_BW;
  if (m.contains(QStringLiteral("gray")) || m.contains(QStringLiteral("grey"))) return TWAIN_GRAY;
  return 0;
}

// Limits the scan modes to the pixel types asked for; `allowed` gets the modes left.
bool NegotiatePixelTypes(SANE_Handle h, unsigned pixelTypes, std::vector<std::string>& allowed) {
  // Leaves `allowed` empty, which ReadScanOptions takes as no limit. A scanner without any mode
  // option passes as well.
  if (pixelTypes == TWAIN_ANYTYPE) return true;
  if (g_state.load() != 4) {
    RecordError(kErrNotState4, TWCC_SEQERROR);
    return false;
  }
  const TFoundOption mode = FindOption(h, SANE_NAME_SCAN_MODE);
  // Without a list of modes there is no telling which pixel type would come, so a restricted
  // request fails here.
  if (mode.descriptor == nullptr || !IsStringList(mode.descriptor)) {
    RecordError(kErrCapGet, TWCC_BADCAP);
    return false;
  }
  std::string current;
  if (const SANE_Status status = GetText(h, mode, current); status != SANE_STATUS_GOOD) {
    RecordError(kErrCapGet, ConditionOf(status));
    return false;
  }
  // Filled even when the current mode already fits, because the dialog may offer just these. Modes
  // of unknown type give 0 and drop out.
  for (SANE_String_Const const* s = mode.descriptor->constraint.string_list; *s != nullptr; ++s)
    if ((PixelTypeOfMode(*s) & pixelTypes) != 0) allowed.emplace_back(*s);
  if (allowed.empty()) {
    RecordError(kErrNoCommonValues, TWCC_BADVALUE);
    return false;
  }
  // The scanner's current mode is kept when it is allowed; otherwise the first allowed one is set.
  // This happens before the options are read, so the dialog starts from the new mode.
  if (std::find(allowed.begin(), allowed.end(), current) == allowed.end()) {
    const SANE_Status status =
        Usable(mode.descriptor) ? SetText(h, mode, allowed.front()) : SANE_STATUS_UNSUPPORTED;
    if (status != SANE_STATUS_GOOD) {
      RecordError(kErrCapSet, ConditionOf(status));
      return false;
    }
  }
  return true;
}

// --- Pixels ---

struct TFrame {
  SANE_Parameters params{};
  std::vector<uint8_t> data;

  // Counts complete rows that really arrived; `lines` is negative when the scanner does not know
  // the height. With 100 lines announced, 50 bytes per line and 4020 bytes read, the result is 80
  // and the 20 odd bytes are ignored. bytes_per_line must not be zero, which FrameSupported makes
  // sure of before a frame is stored.
  int64_t Rows() const {
    const int64_t whole = static_cast<int64_t>(data.size()) / params.bytes_per_line;
    return params.lines >= 0 ? std::min<int64_t>(params.lines, whole) : whole;
  }
  const uint8_t* Row(int64_t y) const { return data.data() + y * params.bytes_per_line; }
  // One 8-bit sample of a row: 16-bit samples (in the machine's byte order) keep their high byte.
  uint8_t Sample(const uint8_t* row, int64_t i) const {
    if (params.depth == 8) return row[i];
    uint16_t v;
    // Copied rather than read through a cast pointer, since a row may start at an odd address.
    std::memcpy(&v, row + 2 * i, 2);
    return static_cast<uint8_t>(v >> 8);
  }
};

// A DIB under construction: header and colour table written, rows zero.
class TDibBuilder {
 public:
  bool Make(int64_t width, int64_t height, int bits, int colors, int32_t pelsPerMeter) {
    // DIB rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, or 30
    // bytes, and take 32.
    rowBytes_ = (width * bits + 31) / 32 * 4;
    height_ = height;
    // The pixels follow the 40-byte header and four bytes per colour, so 256 colours put them at
    // offset 1064.
    pixels_ = 40 + 4 * static_cast<size_t>(colors);
    if (width > INT32_MAX || height > INT32_MAX ||
        rowBytes_ * height > kMaxScanBytes - static_cast<int64_t>(pixels_))
      return false;
    dib_.assign(pixels_ + static_cast<size_t>(rowBytes_ * height), 0);
    // DIB fields are little-endian; writing single bytes keeps that on any machine. 300 becomes 2C
    // 01 00 00 in hexadecimal.
    const auto put32 = [this](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i)
        dib_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Header fields not written below keep the zeros from assign, among them the compression,
    // where zero means uncompressed.
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));  // positive: rows bottom-up
    dib_[12] = 1;                             // planes
    dib_[14] = static_cast<uint8_t>(bits);
    put32(20, static_cast<uint32_t>(rowBytes_ * height));
    put32(24, static_cast<uint32_t>(pelsPerMeter));
    put32(28, static_cast<uint32_t>(pelsPerMeter));
    put32(32, static_cast<uint32_t>(colors));
    return true;
  }
  // Colour table entries are stored blue, green, red and a reserved byte that stays zero. The
  // index must be below the colour count given to Make.
  void SetColor(int index, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* entry = dib_.data() + 40 + 4 * index;
    entry[0] = b;
    entry[1] = g;
    entry[2] = r;
  }
  // Image row y, 0 at the top: SANE sends the top row first, the DIB stores it last.
  uint8_t* Row(int64_t y) { return dib_.data() + pixels_ + (height_ - 1 - y) * rowBytes_; }
  TDib Take() { return std::move(dib_); }

 private:
  TDib dib_;
  int64_t rowBytes_ = 0;
  int64_t height_ = 0;
  size_t pixels_ = 0;
};

enum class TScanEnd { image, cancelled, startFailed, readFailed, tooLarge, unsupported };

struct TScanOutcome {
  // Starts as a failure, so an outcome nobody filled in is not taken for a picture; `dib` counts
  // only when `end` is image.
  TScanEnd end = TScanEnd::readFailed;
  SANE_Status status = SANE_STATUS_GOOD;
  TDib dib;
};

TScanOutcome Ended(TScanEnd end, SANE_Status status = SANE_STATUS_GOOD) {
  TScanOutcome out;
  out.end = end;
  out.status = status;
  return out;
}

bool FrameIsPlane(const SANE_Parameters& p) {
  return p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
}

// The bytes one row of the frame needs at least.
int64_t NeededRowBytes(const SANE_Parameters& p) {
  // Widened to 64 bits before multiplying, so a huge width cannot overflow. A 10-pixel line art
  // row needs 2 bytes, a 16-bit RGB row of 10 pixels 60.
  const int64_t samples = int64_t{p.pixels_per_line} * (p.format == SANE_FRAME_RGB ? 3 : 1);
  return p.depth == 1 ? (samples + 7) / 8 : samples * (p.depth / 8);
}

// MakeDib relies on these checks: rows hold at least the bytes it reads, though they may be
// longer, and one-bit samples occur in grey frames alone, since Sample reads whole bytes.
bool FrameSupported(const SANE_Parameters& p) {
  const bool known = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB || FrameIsPlane(p);
  const bool depthOk =
      p.depth == 8 || p.depth == 16 || (p.depth == 1 && p.format == SANE_FRAME_GRAY);
  return known && depthOk && p.pixels_per_line > 0 && p.bytes_per_line > 0 &&
         p.bytes_per_line >= NeededRowBytes(p);
}

// Handles one grey frame, one RGB frame or three single-colour frames. `frames` must not be empty
// and its members must have passed FrameSupported. `out` is written only on success.
TScanEnd MakeDib(const std::vector<TFrame>& frames, int32_t pelsPerMeter, TDib& out) {
  TDibBuilder b;
  const TFrame& first = frames.front();
  const int64_t width = first.params.pixels_per_line;
  if (frames.size() == 1 && first.params.format == SANE_FRAME_GRAY) {
    const int64_t height = first.Rows();
    if (height <= 0) return TScanEnd::readFailed;
    if (first.params.depth == 1) {
      // SANE's line art has 1 for black; the DIB takes the usual order, black first, so the
      // bits are inverted and readers that assume that order also see the right picture.
      if (!b.Make(width, height, 1, 2, pelsPerMeter)) return TScanEnd::tooLarge;
      // Entry 0 is already black, as Make zeroes the colour table.
      b.SetColor(1, 255, 255, 255);
      // Whole bytes are inverted, including unused bits at the end: a width of 10 takes 2 bytes,
      // whose last 6 bits lie outside the picture.
      const int64_t bytes = (width + 7) / 8;
      for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = first.Row(y);
        uint8_t* row = b.Row(y);
        for (int64_t i = 0; i < bytes; ++i)
          row[i] = static_cast<uint8_t>(~in[i]);
      }
    } else {
      if (!b.Make(width, height, 8, 256, pelsPerMeter)) return TScanEnd::tooLarge;
      // A grey ramp makes each index equal its brightness, so samples can be stored unchanged as
      // indexes.
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        b.SetColor(i, v, v, v);
      }
      for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = first.Row(y);
        uint8_t* row = b.Row(y);
        for (int64_t x = 0; x < width; ++x)
          row[x] = first.Sample(in, x);
      }
    }
  } else if (frames.size() == 1 && first.params.format == SANE_FRAME_RGB) {
    const int64_t height = first.Rows();
    if (height <= 0) return TScanEnd::readFailed;
    if (!b.Make(width, height, 24, 0, pelsPerMeter)) return TScanEnd::tooLarge;
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* in = first.Row(y);
      uint8_t* row = b.Row(y);
      // SANE sends red, green, blue; a 24-bit DIB stores blue first, so red goes to the third
      // byte.
      for (int64_t x = 0; x < width; ++x) {
        row[3 * x + 2] = first.Sample(in, 3 * x);
        row[3 * x + 1] = first.Sample(in, 3 * x + 1);
        row[3 * x] = first.Sample(in, 3 * x + 2);
      }
    }
  } else if (frames.size() == 3) {
    // Three passes, one colour each, in the order the scanner chose.
    std::array<const TFrame*, 3> planes{};  // red, green, blue
    int64_t height = INT64_MAX;
    for (const TFrame& f : frames) {
      if (!FrameIsPlane(f.params) || f.params.pixels_per_line != width)
        return TScanEnd::unsupported;
      // The red, green and blue formats have consecutive values, so the difference is 0, 1 or 2.
      // Since a repeated colour is refused, three accepted frames fill all three slots and none is
      // null below.
      const TFrame*& slot = planes[static_cast<size_t>(f.params.format - SANE_FRAME_RED)];
      if (slot != nullptr) return TScanEnd::unsupported;
      slot = &f;
      // The shortest pass decides the height, so no row is read past the end of another plane.
      height = std::min(height, f.Rows());
    }
    if (height <= 0) return TScanEnd::readFailed;
    if (!b.Make(width, height, 24, 0, pelsPerMeter)) return TScanEnd::tooLarge;
    for (int64_t y = 0; y < height; ++y) {
      uint8_t* row = b.Row(y);
      // Plane 0 (red) goes to byte 2 of each pixel, plane 1 to byte 1 and plane 2 (blue) to byte
      // 0.
      for (int c = 0; c < 3; ++c) {
        const TFrame& f = *planes[static_cast<size_t>(c)];
        const uint8_t* in = f.Row(y);
        for (int64_t x = 0; x < width; ++x)
          row[3 * x + 2 - c] = f.Sample(in, x);
      }
    }
  } else {
    // For example a single colour plane that the scanner marked as its last frame.
    return TScanEnd::unsupported;
  }
  out = b.Take();
  return TScanEnd::image;
}

// What the scanning worker and the GUI thread share.
struct TScanJob {
  SANE_Handle handle = nullptr;
  int32_t pelsPerMeter = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};
  std::atomic<int64_t> bytesRead{0};
  std::atomic<int64_t> bytesExpected{0};  // 0 while unknown
  TScanOutcome outcome;                   // the worker's until `finished`
};

// The user's Cancel: SANE allows sane_cancel while another thread waits in sane_read, which then
// returns SANE_STATUS_CANCELLED.
void CancelScan(TScanJob& job) {
  // The button, the ticker and the thread's destructor can all end up here; the exchange lets just
  // the first one call sane_cancel.
  if (!job.cancelled.exchange(true)) sane_cancel(job.handle);
}

// Runs in the worker thread and takes one sane_start per frame until the scanner marks the last.
// Failures go back in the outcome: g_error is not atomic and is filled in by AcquireIn once the
// worker has been joined.
TScanOutcome ReadFrames(TScanJob& job) {
  TScanOutcome out;
  std::vector<TFrame> frames;
  int64_t total = 0;
  for (;;) {
    if (job.cancelled) return Ended(TScanEnd::cancelled);
    TFrame frame;
    SANE_Status status = sane_start(job.handle);
    // Asked after sane_start because the parameters are only an estimate before it.
    if (status == SANE_STATUS_GOOD) status = sane_get_parameters(job.handle, &frame.params);
    if (status == SANE_STATUS_CANCELLED || job.cancelled) return Ended(TScanEnd::cancelled);
    if (status != SANE_STATUS_GOOD) return Ended(TScanEnd::startFailed, status);
    g_state = 6;
    const SANE_Parameters& p = frame.params;
    if (!FrameSupported(p) || (!frames.empty() && !FrameIsPlane(p)))
      return Ended(TScanEnd::unsupported, SANE_STATUS_UNSUPPORTED);
    // Stays 0 when the scanner does not announce its height; the size is then limited by the check
    // in the read loop.
    const int64_t expected = p.lines > 0 ? int64_t{p.lines} * p.bytes_per_line : 0;
    if (expected > kMaxScanBytes - total) return Ended(TScanEnd::tooLarge, SANE_STATUS_NO_MEM);
    // Set from the first frame and tripled for a colour plane, as two more passes of the same size
    // should follow.
    if (frames.empty()) job.bytesExpected = expected * (FrameIsPlane(p) ? 3 : 1);
    frame.data.reserve(static_cast<size_t>(expected));

    g_state = 7;
    for (;;) {
      const size_t have = frame.data.size();
      // Checked before the buffer grows, counting earlier frames and a full chunk, so a scanner
      // that never stops sending cannot exhaust the memory.
      if (total + static_cast<int64_t>(have + kReadChunk) > kMaxScanBytes)
        return Ended(TScanEnd::tooLarge, SANE_STATUS_NO_MEM);
      frame.data.resize(have + kReadChunk);
      SANE_Int length = 0;
      status = sane_read(job.handle, frame.data.data() + have, SANE_Int{kReadChunk}, &length);
      // The length is used to size the buffer, so a value outside the chunk must not get through.
      length = std::clamp<SANE_Int>(length, 0, SANE_Int{kReadChunk});
      frame.data.resize(have + static_cast<size_t>(length));
      job.bytesRead += length;
      // Tested before the cancel flag; a cancel that arrives with the last data is caught at the
      // next frame or in ScanWithProgress.
      if (status == SANE_STATUS_EOF) break;
      if (status == SANE_STATUS_CANCELLED || job.cancelled) return Ended(TScanEnd::cancelled);
      if (status != SANE_STATUS_GOOD) return Ended(TScanEnd::readFailed, status);
    }
    total += static_cast<int64_t>(frame.data.size());
    const bool last = p.last_frame != SANE_FALSE;
    frames.push_back(std::move(frame));
    if (last) break;
    // No supported layout has more than three frames, so a third one that is not the last ends the
    // scan.
    if (frames.size() == 3) return Ended(TScanEnd::unsupported, SANE_STATUS_UNSUPPORTED);
  }
  g_state = 5;  // transfer done, the source still enabled
  out.end = MakeDib(frames, job.pelsPerMeter, out.dib);
  if (out.end == TScanEnd::tooLarge) out.status = SANE_STATUS_NO_MEM;
  if (out.end == TScanEnd::unsupported) out.status = SANE_STATUS_UNSUPPORTED;
  if (out.end == TScanEnd::readFailed) out.status = SANE_STATUS_IO_ERROR;
  return out;
}

// An exception leaving a thread's function would end the whole program, so each becomes an outcome
// here. Running out of memory counts as too large.
void RunScanJob(TScanJob& job) noexcept {
  try {
    job.outcome = ReadFrames(job);
  } catch (const std::bad_alloc&) {
    job.outcome = Ended(TScanEnd::tooLarge, SANE_STATUS_NO_MEM);
  } catch (...) {
    job.outcome = Ended(TScanEnd::readFailed, SANE_STATUS_IO_ERROR);
  }
}

// The worker thread; it is always cancelled if still busy and joined before the job goes away.
class TScanThread {
 public:
  TScanThread(TScanJob& job, QEventLoop& loop)
      : job_(job), thread_([&job, &loop] {
          // The outcome must be complete before `finished` is set. The quit is queued because a
          // direct one would be lost if the worker were done before the event loop had started.
          RunScanJob(job);
          job.finished = true;
          QMetaObject::invokeMethod(
              &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        }) {}
  TScanThread(const TScanThread&) = delete;
  TScanThread& operator=(const TScanThread&) = delete;
  ~TScanThread() {
    // If the loop ended for another reason than the worker, the cancel makes sane_read return, so
    // the join does not wait for the rest of the page.
    if (!job_.finished) CancelScan(job_);
    thread_.join();
  }

 private:
  TScanJob& job_;
  std::thread thread_;
};

// Scans with the progress dialog up; the GUI thread keeps running its events meanwhile.
TScanOutcome ScanWithProgress(QWidget* parent, TScanJob& job) {
  TScanProgressDialog dialog(parent);
  QEventLoop loop;
  // The Cancel button, and Escape or closing the window.
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&job] { CancelScan(job); });
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&job] { CancelScan(job); });
  QTimer ticker;
  ticker.setInterval(100);
  QObject::connect(&ticker, &QTimer::timeout, &dialog, [&job, &dialog, &loop] {
    if (dialog.wasCanceled()) CancelScan(job);
    const int64_t expected = job.bytesExpected;
    if (expected > 0 && !job.cancelled) {
      dialog.setMaximum(1000);
      // Capped at 999 because QProgressDialog resets itself at its maximum, and a scanner may send
      // more than announced. 500000 of 2000000 bytes shows as 250.
      dialog.setValue(static_cast<int>(std::min<int64_t>(999, job.bytesRead * 1000 / expected)));
    }
    if (job.finished) loop.quit();  // in case the worker's own word got lost
  });
  dialog.show();
  // Before the worker starts, so a hook sees the dialog while the scan is still to come.
  CallScannerDialogHook(dialog);
  ticker.start();
  {
    // The inner block joins the worker before job.outcome is read below.
    TScanThread worker(job, loop);
    loop.exec();
  }
  ticker.stop();
  dialog.hide();
  // A cancel wins even if the picture was completed at the same moment.
  if (job.cancelled) return Ended(TScanEnd::cancelled);
  return std::move(job.outcome);
}

// --- The operations ---

int32_t PelsPerMeter(SANE_Handle h) {
  // Called after the dialog's settings were applied, so the value is the resolution of this scan.
  // 0 stands for unknown.
  const TFoundOption found = FindOption(h, SANE_NAME_SCAN_RESOLUTION);
  SANE_Word w = 0;
  if (found.descriptor == nullptr || !IsSingleNumber(found.descriptor) ||
      sane_control_option(h, found.index, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
    return 0;
  const double dpi = NumberOf(found.descriptor, w);
  // An inch is 0.0254 m, so 300 dpi become 11811 pixels per metre.
  return dpi > 0 && dpi < 1e6 ? static_cast<int32_t>(std::lround(dpi / 0.0254)) : 0;
}

// One acquisition inside an open session; a failure's message goes to `failure`, shown once the
// session has ended.
std::optional<TDib> AcquireIn(TSession& session, QWidget* parent, unsigned pixelTypes,
                              QString& failure) {
  // Returning nothing while `failure` stays empty means that the user cancelled; each real failure
  // sets the text.
  if (!session.LoadManager()) {
    failure = QString::fromUtf8(kLoadFailed);
    return std::nullopt;
  }
  if (!session.OpenManager()) {
    failure = QString::fromUtf8(kManagerFailed);
    return std::nullopt;
  }
  // The chosen device is opened even if SANE does not list it at the moment. If it is gone the
  // open fails, instead of another scanner being used unnoticed. The first listed one serves when
  // none was chosen, and that is not stored.
  std::string name = ReadSetting(kDeviceSetting, "");
  if (name.empty() && !session.Devices().empty()) name = session.Devices().front().name;
  // SANE takes an empty name as a request for the first available device, so having no name is
  // turned into an error here and reported as TWCC_NODS.
  const SANE_Status opened = name.empty() ? SANE_STATUS_INVAL : session.OpenSource(name);
  if (opened != SANE_STATUS_GOOD) {
    RecordError(kErrManagerOp, name.empty() ? TWCC_NODS : ConditionOf(opened));
    failure = DetailedText(kOpenFailed);
    return std::nullopt;
  }
  const SANE_Handle h = session.Handle();

  std::vector<std::string> modes;
  if (!NegotiatePixelTypes(h, pixelTypes, modes)) {
    failure = DetailedText(kNegotiateFailed);
    return std::nullopt;
  }

  // The device's name too: two scanners of one model differ only there.
  QString title = QString::fromStdString(name);
  // A device that is not in the list keeps its bare name as title.
  for (const TScannerDevice& d : session.Devices())
    if (d.name == name)
      title = QString::fromStdString(d.vendor + " " + d.model + " (" + name + ")");
  TScannerOptionsDialog settings(parent, title, ReadScanOptions(h, modes));
  if (ExecScannerDialog(settings) != QDialog::Accepted) return std::nullopt;  // the user's cancel
  if (const SANE_Status status = ApplyScanOptions(h, settings.Options());
      status != SANE_STATUS_GOOD) {
    RecordError(kErrCapSet, ConditionOf(status));
    failure = DetailedText(kEnableFailed);
    return std::nullopt;
  }
  g_state = 5;

  TScanJob job;
  job.handle = h;
  job.pelsPerMeter = PelsPerMeter(h);
  TScanOutcome outcome = ScanWithProgress(parent, job);
  // The codes are recorded here, with the session still open, because ConditionOf depends on the
  // state. A failed start is reported as a source that could not be enabled, the rest as a failed
  // transfer.
  switch (outcome.end) {
    case TScanEnd::image:
      return std::move(outcome.dib);
    case TScanEnd::cancelled:
      return std::nullopt;
    case TScanEnd::startFailed:
      RecordError(kErrSourceOp, ConditionOf(outcome.status));
      failure = DetailedText(kEnableFailed);
      return std::nullopt;
    case TScanEnd::tooLarge:
      RecordError(kErrSourceOp, TWCC_LOWMEMORY);
      failure = DetailedText(kTransferFailed);
      return std::nullopt;
    case TScanEnd::unsupported:
      RecordError(kErrSourceOp, TWCC_BADVALUE);
      failure = DetailedText(kTransferFailed);
      return std::nullopt;
    case TScanEnd::readFailed:
      RecordError(kErrSourceOp, ConditionOf(outcome.status));
      failure = DetailedText(kTransferFailed);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Present means SANE loads and lists at least one scanner. SANE without any backend, or with
// backends that find nothing, still loads fine; but then Select Source would show an empty list
// and Acquire could only fail, so the program disables both, as a user expects.
bool TWAIN_IsPresent() {
  if (g_state.load() != 1) return true;  // a session is running, so SANE is there
  if (!g_present) {
    try {
      TSession session;
      // Each step runs only if the one before succeeded. The session closes on leaving the block,
      // so the probe leaves the state at 1.
      g_present = session.LoadManager() && session.OpenManager() && !session.Devices().empty();
    } catch (...) {
      g_present = false;
    }
  }
  return *g_present;
}

void ResetScannerPresenceForTests() {
  g_present.reset();
}

// The identity is kept for TWAIN_Identity to return; it is not passed to SANE, whose sane_init has
// no place for it.
void TWAIN_SetIdentity(int major, int minor, int language, int country,
                       const std::string& versionInfo, const std::string& manufacturer,
                       const std::string& productFamily, const std::string& productName) {
  TTwainIdentity id;
  id.majorNum = major;
  id.minorNum = minor;
  id.language = language;
  id.country = country;
  id.versionInfo = versionInfo;
  id.manufacturer = manufacturer;
  id.productFamily = productFamily;
  id.productName = productName;
  g_identity = std::move(id);
}

TTwainIdentity TWAIN_Identity() {
  return g_identity;
}

bool TWAIN_SelectImageSource(QWidget* parent) {
  if (g_state.load() != 1) return false;  // another scanner operation is under way
  QString failure;
  bool chosen = false;
  try {
    {
      // The inner block ends the session before ShowError, so SANE is not held while a message
      // waits for the user.
      TSession session;
      if (!session.LoadManager()) {
        failure = QString::fromUtf8(kLoadFailed);
      } else if (!session.OpenManager()) {
        failure = QString::fromUtf8(kManagerFailed);
      } else {
        TScannerSourceDialog dialog(parent, session.Devices(), ReadSetting(kDeviceSetting, ""));
        // The stored device changes only on acceptance with a device selected; otherwise the
        // earlier choice stays.
        if (ExecScannerDialog(dialog) == QDialog::Accepted && !dialog.SelectedDevice().empty()) {
          WriteSetting(kDeviceSetting, dialog.SelectedDevice());
          chosen = true;
        }
      }
    }
    ShowError(parent, failure);
  } catch (...) {
    return false;  // called from slots: nothing may escape
  }
  return chosen;
}

std::optional<TDib> TWAIN_AcquireImage(QWidget* parent, unsigned pixelTypes) {
  if (g_state.load() != 1) return std::nullopt;  // another scanner operation is under way
  // RecordError keeps the first error, so one left from an earlier scan would hide this scan's.
  g_error = {};
  QString failure;
  std::optional<TDib> image;
  try {
    {
      TSession session;
      image = AcquireIn(session, parent, pixelTypes, failure);
    }
    ShowError(parent, failure);
  } catch (const std::bad_alloc&) {
    // Building the message needs memory too and may fail again; then the scan ends without one.
    // The condition is given directly because the session has already ended and ConditionOf would
    // report a sequence error.
    try {
      RecordError(kErrSourceOp, TWCC_LOWMEMORY);
      ShowError(parent, DetailedText(kTransferFailed));
    } catch (...) {
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return image;
}

int TwainState() {
  return g_state.load();
}

// Returns the previous hook so it can be restored; an empty hook brings back the message box.
TTwainMessageHook SetTwainMessageHook(TTwainMessageHook hook) {
  return std::exchange(MessageHook(), std::move(hook));
}

}  // namespace orv
