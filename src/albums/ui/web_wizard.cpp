/*
 * Leads the user through six pages of settings for a web album and then has GenerateWebAlbum write
 * it. The constructor fills a page stack; Back and Next move its current index, and Next on the
 * last page starts the run, for which Options() reads the controls into one structure. Columns,
 * rows, frames and the caption choice are taken from the album's frame setup on a new showing, and
 * a user's change to columns, rows or frames is stored back through SetFrameSetup. Events are
 * still handled during a run, so generating_ and stop_ work together to let closing the dialog end
 * it.
 */
#include "albums/ui/web_wizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/data_folders.h"
#include "platform/help_pages.h"
#include "ui/guarded.h"
#include "ui/pg_file_dialog.h"
#include "ui/typed_digits.h"
#include "platform/settings_store.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Page indexes count from 0 in the order the constructor calls the Build functions, because
// NewPage appends to the stack: Page2 is 1, Page3 is 2 and Page6 is 5. Next and Generate compare
// against these numbers, so moving a Build call means changing them too.
constexpr int kPageCount = 6;
constexpr int kFolderPage = 2;
constexpr int kQualityPage = 1;

// Columns and rows are the album's frame setup, which holds 1..6 of each.
constexpr int kGridMin = 1;
constexpr int kGridMax = 6;

// Labels and patterns alternate, separated by "|". BrowseBackground passes the string through
// QtFilters before the dialog gets it.
const char* const kBackgroundFilter =
    "JPG - JPEG (JFIF compliant)|*.jpg|GIF - Graphic Interchange Format|*.gif|"
    "PNG - Portable Network Graphics|*.png";

// Only red, green and blue are carried over; the alpha of a QColor is dropped.
TColor ToColor(const QColor& c) {
  return RGB(static_cast<uint32_t>(c.red()), static_cast<uint32_t>(c.green()),
             static_cast<uint32_t>(c.blue()));
}

// A page: its heading, a short explanation, then the settings.
QWidget* NewPage(QStackedWidget* pages, const char* name, const QString& heading,
                 const QString& explanation, QFormLayout*& form) {
  // The settings area comes back through `form`, so the caller can add rows after the page is
  // already in the stack. The stretch added last keeps the heading and rows together at the top
  // when the dialog grows.
  auto* page = new QWidget(pages);
  page->setObjectName(name);
  auto* column = new QVBoxLayout(page);
  auto* title = new QLabel(heading, page);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  title->setFont(bold);
  column->addWidget(title);
  auto* text = new QLabel(explanation, page);
  text->setWordWrap(true);
  column->addWidget(text);
  form = new QFormLayout;
  column->addLayout(form);
  column->addStretch();
  pages->addWidget(page);
  return page;
}

// An edit with a "..." button beside it.
QWidget* WithBrowseButton(QWidget* page, QLineEdit* edit, QPushButton*& button,
                          const char* buttonName) {
  // The layout moves `edit` into the new row widget, whatever parent it had before. The caller
  // puts the returned row into its form and connects `button`, which has no action yet.
  auto* row = new QWidget(page);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit, 1);
  button = new QPushButton("...", row);
  button->setObjectName(buttonName);
  button->setFixedWidth(32);
  layout->addWidget(button);
  return row;
}

}  // namespace

// The hooks get their defaults first, then the pages are built, then the button row. Each
// connection looks up its hook when it runs, so replacing a hook later also affects the
// connections made here.
TfrmPubWizard::TfrmPubWizard(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPubWizard");
  setWindowTitle("OrvAlbum Web Publishing Wizard");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // ShowMessage and OpenUrl are called without a test, so a replacement for either must be
  // callable. ChooseColor, ChooseFolder and RunFileDialog may be empty, which counts as a
  // cancelled choice, and an empty OpenResult opens nothing.
  ShowMessage = [this](const QString& text) {
    QMessageBox::information(this, windowTitle(), text);
  };
  ChooseColor = [this](const QColor& c) {
    return QColorDialog::getColor(c, this, QString(), QColorDialog::DontUseNativeDialog);
  };
  ChooseFolder = [this](const QString& start) {
    return QFileDialog::getExistingDirectory(this, "Output Folder", start,
                                             QFileDialog::DontUseNativeDialog);
  };
  RunFileDialog = [](TPGOpenDialog& d) { return d.Execute(); };
  OpenResult = [](const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("Pages");
  BuildSizesPage();
  BuildQualityPage();
  BuildFolderPage();
  BuildTextPage();
  BuildColorsPage();
  BuildFinishPage();
  layout->addWidget(pages_, 1);

  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton("Help", this);
  help->setObjectName("btnHelp");
  back_ = new QPushButton("<&Back", this);
  back_->setObjectName("btnBack");
  next_ = new QPushButton("&Next>", this);
  next_->setObjectName("btnNext");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in one of the edits
  // could press one of these and change the page or close the wizard.
  for (QPushButton* b : {help, back_, next_, close})
    b->setAutoDefault(false);
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(help, &QPushButton::clicked, this, [this] { Guarded([this] { Help(); }); });
  connect(back_, &QPushButton::clicked, this, [this] { Guarded([this] { Back(); }); });
  connect(next_, &QPushButton::clicked, this, [this] { Guarded([this] { Next(); }); });
  // reject() ends in done(), which also asks a running generation to stop.
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  resize(480, 360);
}

// Deleting the dialog held by backgroundDialog_ needs the complete TPGOpenDialog type, which this
// source file includes.
TfrmPubWizard::~TfrmPubWizard() = default;

void TfrmPubWizard::Guarded(const std::function<void()>& command) {
  RunGuarded(command, ShowMessage);
}

// Builds a number field from two widgets: the spin box holds the value and the edit shows it or
// takes typing. Arrow clicks flow from spin box to edit through valueChanged, typing flows back
// through textEdited, which setText does not emit, so the two cannot loop. The edit comes back by
// reference, and its parent widget is the row that callers put into their form.
QSpinBox* TfrmPubWizard::AddUpDown(QWidget* page, QLineEdit*& edit, const char* editName,
                                   const char* udName, int low, int high, int step, int value,
                                   bool readOnly) {
  auto* row = new QWidget(page);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  edit = new QLineEdit(QString::number(value), row);
  edit->setObjectName(editName);
  edit->setReadOnly(readOnly);
  edit->setFixedWidth(60);
  auto* ud = new QSpinBox(row);
  ud->setObjectName(udName);
  // The range has to be set before the value: a new QSpinBox holds 0 to 99, so the starting Max
  // Size of 2000 would be cut to 99.
  ud->setRange(low, high);
  ud->setSingleStep(step);
  ud->setValue(value);
  // Only the arrows show; the number stands in the edit beside them.
  ud->setFixedWidth(ud->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  layout->addWidget(edit);
  layout->addWidget(ud);
  layout->addStretch();
  QLineEdit* e = edit;
  connect(ud, &QSpinBox::valueChanged, e, [e](int v) { e->setText(QString::number(v)); });
  if (!readOnly) {
    AcceptTypedDigitsOnly(e, true);
    connect(e, &QLineEdit::textEdited, ud, [ud](const QString& text) {
      int v = 0;
      if (WholeNumber(text, v)) {
        // With the range 32 to 256, typing "9" on the way to "96" holds the spin box at 32;
        // unblocked, the edit would jump to "32" after the first key. The blocker silences every
        // other listener of ud as well, so code that must hear typed values cannot rely on
        // valueChanged. The grid fields, which do have such a listener, are read-only.
        const QSignalBlocker quiet(ud);  // the edit keeps what is being typed
        ud->setValue(v);
      }
    });
    // A number typed out of range shows as the value it was held to.
    connect(e, &QLineEdit::editingFinished, ud,
            [e, ud] { e->setText(QString::number(ud->value())); });
  }
  return ud;
}

// --- Pages ---

QWidget* TfrmPubWizard::BuildSizesPage() {
  QFormLayout* form = nullptr;
  QWidget* page = NewPage(pages_, "Page1", "Sizes and layout",
                          "Thumbnails are scaled so that their longer side has the thumbnail "
                          "size. Larger pictures are scaled down to the maximum size. Each page "
                          "holds a table of the given columns and rows.",
                          form);
  // The starting numbers of the two size fields are used once; showEvent does not reset them, so a
  // size the user chose lasts as long as the wizard object.
  udThumbnailSize_ =
      AddUpDown(page, eThumbnailSize_, "eThumbnailSize", "udThumbnailSize", 32, 256, 4, 96, false);
  form->addRow("Thumbnail Size", eThumbnailSize_->parentWidget());
  udMaxSize_ = AddUpDown(page, eMaxSize_, "eMaxSize", "udMaxSize", 40, 2000, 10, 2000, false);
  form->addRow("Max Size", eMaxSize_->parentWidget());
  // Columns and rows are read-only edits, so they change only through the spin boxes and every
  // change reaches GridClicked.
  udCols_ = AddUpDown(page, eCols_, "eCols", "udCols", kGridMin, kGridMax, 1, 3, true);
  form->addRow("Columns", eCols_->parentWidget());
  udRows_ = AddUpDown(page, eRows_, "eRows", "udRows", kGridMin, kGridMax, 1, 2, true);
  form->addRow("Rows", eRows_->parentWidget());
  cbPrintFrames_ = new QCheckBox("Show Frames", page);
  cbPrintFrames_->setObjectName("cbPrintFrames");
  form->addRow(cbPrintFrames_);
  ePageCount_ = new QLineEdit(page);
  ePageCount_->setObjectName("ePageCount");
  ePageCount_->setReadOnly(true);
  form->addRow("Pages", ePageCount_);
  connect(udCols_, &QSpinBox::valueChanged, this,
          [this] { Guarded([this] { GridClicked(true); }); });
  connect(udRows_, &QSpinBox::valueChanged, this,
          [this] { Guarded([this] { GridClicked(false); }); });
  // clicked, unlike toggled, is not emitted by setChecked, so loading the shared settings does not
  // write them back from here. The setup is fetched, changed in one field and stored whole, which
  // keeps its other fields as they are.
  connect(cbPrintFrames_, &QCheckBox::clicked, this, [this](bool on) {
    Guarded([&] {
      if (!GetFrameSetup || !SetFrameSetup) return;
      TFrameSetup setup = GetFrameSetup();
      setup.PrintFrames = on;
      SetFrameSetup(setup);
    });
  });
  return page;
}

QWidget* TfrmPubWizard::BuildQualityPage() {
  QFormLayout* form = nullptr;
  QWidget* page = NewPage(pages_, "Page2", "Picture quality",
                          "Pictures are written as JPEG files of the chosen quality. Scaled "
                          "pictures can be sharpened; progressive files show coarse first in a "
                          "browser.",
                          form);
  auto* quality = new QWidget(page);
  auto* row = new QHBoxLayout(quality);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel("Lowest", quality));
  tbImageQuality_ = new QSlider(Qt::Horizontal, quality);
  tbImageQuality_->setObjectName("tbImageQuality");
  tbImageQuality_->setRange(10, 100);
  tbImageQuality_->setValue(80);
  row->addWidget(tbImageQuality_, 1);
  row->addWidget(new QLabel("Highest", quality));
  form->addRow("Image Quality", quality);
  cbAutoSharpen_ = new QCheckBox("Auto Sharpen", page);
  cbAutoSharpen_->setObjectName("cbAutoSharpen");
  cbAutoSharpen_->setChecked(true);
  form->addRow(cbAutoSharpen_);
  tbSharpeningFactor_ = new QSlider(Qt::Horizontal, page);
  tbSharpeningFactor_->setObjectName("tbSharpeningFactor");
  tbSharpeningFactor_->setRange(40, 80);
  tbSharpeningFactor_->setValue(60);
  form->addRow("Sharpening Amount", tbSharpeningFactor_);
  cbProgressive_ = new QCheckBox("Progressive Display", page);
  cbProgressive_->setObjectName("cbProgressive");
  cbProgressive_->setChecked(true);
  form->addRow(cbProgressive_);
  // Only the slider's enabled state follows the check box; its value stays and still goes into
  // Options(). Both start switched on, so no first synchronising call is needed.
  connect(cbAutoSharpen_, &QCheckBox::toggled, tbSharpeningFactor_, &QWidget::setEnabled);
  return page;
}

QWidget* TfrmPubWizard::BuildFolderPage() {
  QFormLayout* form = nullptr;
  QWidget* page = NewPage(pages_, "Page3", "Captions and folder",
                          "Choose the text under each thumbnail and the folder the album is "
                          "written to. A folder that does not exist yet is made for you.",
                          form);
  auto* group = new QGroupBox("Caption Options", page);
  group->setObjectName("rgCaption");
  auto* column = new QVBoxLayout(group);
  // The button ids 0, 1 and 2 are the CaptionOption values themselves: SetCaptionOption looks a
  // button up by id and Options() reads the checked id back. Reordering the names changes what a
  // stored option selects.
  rgCaption_ = new QButtonGroup(group);
  const char* const names[] = {"rbCaptionNone", "rbCaptionFilename", "rbCaptionCaption"};
  const char* const captions[] = {"None", "Filename", "Caption"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(captions[i], group);
    radio->setObjectName(names[i]);
    rgCaption_->addButton(radio, i);
    column->addWidget(radio);
  }
  rgCaption_->button(0)->setChecked(true);
  form->addRow(group);
  eWebFolder_ = new QLineEdit(QString::fromStdString(DocumentsFolder() + "/MyAlbum"), page);
  eWebFolder_->setObjectName("eWebFolder");
  // The filter lets eventFilter see the field lose the focus, which is when the folder is created.
  eWebFolder_->installEventFilter(this);
  QPushButton* browse = nullptr;
  form->addRow("Output Folder", WithBrowseButton(page, eWebFolder_, browse, "btnWebFolder"));
  connect(browse, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseFolder(); }); });
  return page;
}

QWidget* TfrmPubWizard::BuildTextPage() {
  QFormLayout* form = nullptr;
  QWidget* page = NewPage(pages_, "Page4", "Page text",
                          "The page name names the first page; further pages add _2, _3 and so "
                          "on. Title, header and footer go into every page as you type them.",
                          form);
  // Adds one labelled edit to the form and returns it, so that the member can be set in the same
  // statement.
  const auto edit = [&](const char* name, const QString& label, const QString& text) {
    auto* e = new QLineEdit(text, page);
    e->setObjectName(name);
    form->addRow(label, e);
    return e;
  };
  ePageName_ = edit("ePageName", "Page Name", "myphotos.html");
  eTitle_ = edit("eTitle", "Title :", "");
  eHeader_ = edit("eHeader", "Header :", "");
  eFooter_ = edit("eFooter", "Footer :", "");
  return page;
}

QWidget* TfrmPubWizard::BuildColorsPage() {
  QFormLayout* form = nullptr;
  QWidget* page = NewPage(pages_, "Page5", "Colours",
                          "The page's background and text colours, or a picture as the "
                          "background (it is not copied into the album folder).",
                          form);
  backgroundButton_ = new QPushButton(page);
  backgroundButton_->setObjectName("DFSColorButton1");
  textButton_ = new QPushButton(page);
  textButton_->setObjectName("DFSColorButton2");
  for (QPushButton* b : {backgroundButton_, textButton_})
    b->setFixedSize(48, 24);
  form->addRow("Background Color", backgroundButton_);
  form->addRow("Text Color", textButton_);
  ShowColor(backgroundButton_, background_);
  ShowColor(textButton_, text_);
  // The colour member is passed by reference, so PickColor changes the very value that Options()
  // reads; the button's style is only its display.
  connect(backgroundButton_, &QPushButton::clicked, this,
          [this] { Guarded([this] { PickColor(backgroundButton_, background_); }); });
  connect(textButton_, &QPushButton::clicked, this,
          [this] { Guarded([this] { PickColor(textButton_, text_); }); });
  cbUseBGImage_ = new QCheckBox("Use Background Image File", page);
  cbUseBGImage_->setObjectName("cbUseBGImage");
  form->addRow(cbUseBGImage_);
  eBGImage_ = new QLineEdit(page);
  eBGImage_->setObjectName("eBGImage");
  QPushButton* browse = nullptr;
  form->addRow("Image", WithBrowseButton(page, eBGImage_, browse, "btnBGImage"));
  connect(browse, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseBackground(); }); });
  return page;
}

QWidget* TfrmPubWizard::BuildFinishPage() {
  QFormLayout* form = nullptr;
  QWidget* page = NewPage(pages_, "Page6", "Congratulations!",
                          "Everything is set. Press Next to write the web album.", form);
  cbDisplayResults_ = new QCheckBox("Display results in your Web Browser when finished", page);
  cbDisplayResults_->setObjectName("cbDisplayResults");
  // This choice only travels in the options as DisplayResults; the result is opened through the
  // OpenResult hook handed to the generator.
  cbDisplayResults_->setChecked(true);
  form->addRow(cbDisplayResults_);
  progressBar1_ = new QProgressBar(page);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setValue(0);
  form->addRow(progressBar1_);
  return page;
}

// --- Shared settings and the page count ---

void TfrmPubWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // coming back from minimised is no new showing
  // The same wizard object can be shown repeatedly, so a new showing starts at the first page with
  // fresh shared settings. Quality and sharpening amount return to 80 and 60, while the folder,
  // texts and colours keep what was last entered.
  pages_->setCurrentIndex(0);
  Guarded([this] { TakeSharedSettings(); });
  tbImageQuality_->setValue(80);
  tbSharpeningFactor_->setValue(60);
  // Generate switches both buttons off and does not switch them on again after a finished run, so
  // a new showing has to.
  back_->setEnabled(true);
  next_->setEnabled(true);
  progressBar1_->setValue(0);
  // Centres the window, frame included, in the screen area free of task bars. On a free area 1920
  // wide starting at 0, a frame 500 wide gets its left edge at (1920 - 500) / 2 = 710.
  if (const QScreen* s = screen()) {
    const QRect free = s->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(free.left() + (free.width() - frame.width()) / 2,
         free.top() + (free.height() - frame.height()) / 2);
  }
}

void TfrmPubWizard::TakeSharedSettings() {
  if (GetFrameSetup) {
    const TFrameSetup setup = GetFrameSetup();
    // Setting the spin boxes fires valueChanged and so GridClicked. Without the flag, that would
    // store the setup while it is still being loaded and count pages with the new columns but the
    // old rows.
    takingSettings_ = true;
    SetCaptionOption(setup.CaptionOption);
    udCols_->setValue(setup.Cols);
    udRows_->setValue(setup.Rows);
    cbPrintFrames_->setChecked(setup.PrintFrames);
    takingSettings_ = false;
  }
  // Needed even when the grid is unchanged: the album may have gained or lost entries since the
  // last showing, and GridClicked did nothing while the flag was set.
  UpdatePageCount();
}

// An option with no button of that id leaves the current choice as it is.
void TfrmPubWizard::SetCaptionOption(int option) {
  if (QAbstractButton* b = rgCaption_->button(option)) b->setChecked(true);
}

// Without an AlbumEntries hook the album counts as empty.
int TfrmPubWizard::EntryCount() const {
  return AlbumEntries ? static_cast<int>(AlbumEntries().size()) : 0;
}

void TfrmPubWizard::UpdatePageCount() {
  const int pages = WebPageCount(EntryCount(), udCols_->value(), udRows_->value());
  ePageCount_->setText(QString::fromStdString(WebPageCountText(pages)));
}

// `cols` tells which of the two spin boxes changed. Only that field of a freshly fetched setup is
// replaced, so a change made elsewhere to the rest of the setup survives. The page count is
// refreshed even when the hooks are not set.
void TfrmPubWizard::GridClicked(bool cols) {
  if (takingSettings_) return;
  if (GetFrameSetup && SetFrameSetup) {
    TFrameSetup setup = GetFrameSetup();
    (cols ? setup.Cols : setup.Rows) = (cols ? udCols_ : udRows_)->value();
    SetFrameSetup(setup);
  }
  UpdatePageCount();
}

int TfrmPubWizard::PageIndex() const {
  return pages_->currentIndex();
}

// Takes a snapshot of the controls. Generate calls it once as the run starts, so edits made while
// events are processed do not reach the album being written.
TWebAlbumOptions TfrmPubWizard::Options() const {
  TWebAlbumOptions o;
  o.Upright = RotatePhotos();
  o.ThumbnailSize = udThumbnailSize_->value();
  o.MaxSize = udMaxSize_->value();
  o.Cols = udCols_->value();
  o.Rows = udRows_->value();
  o.ShowFrames = cbPrintFrames_->isChecked();
  o.ImageQuality = tbImageQuality_->value();
  o.AutoSharpen = cbAutoSharpen_->isChecked();
  o.SharpeningAmount = tbSharpeningFactor_->value();
  o.Progressive = cbProgressive_->isChecked();
  // checkedId() is -1 when no button is checked; that becomes 0, the "None" choice.
  o.CaptionOption = std::max(0, rgCaption_->checkedId());
  o.OutputFolder = eWebFolder_->text().toStdString();
  o.PageName = ePageName_->text().toStdString();
  o.Title = eTitle_->text().toStdString();
  o.Header = eHeader_->text().toStdString();
  o.Footer = eFooter_->text().toStdString();
  o.BackgroundColor = ToColor(background_);
  o.TextColor = ToColor(text_);
  o.UseBackgroundImage = cbUseBGImage_->isChecked();
  o.BackgroundImage = eBGImage_->text().toStdString();
  o.DisplayResults = cbDisplayResults_->isChecked();
  return o;
}

// --- Moving between pages ---

void TfrmPubWizard::Back() {
  if (pages_->currentIndex() > 0) pages_->setCurrentIndex(pages_->currentIndex() - 1);
}

// Two pages are special. The folder page is left only when its folder exists: if not, this press
// merely tries to create it. The last page, index 5, has no successor and starts the generation
// instead.
void TfrmPubWizard::Next() {
  const int index = pages_->currentIndex();
  if (index == kFolderPage) {
    const QString folder = eWebFolder_->text();
    // With an error code, is_directory returns false for a path it cannot examine instead of
    // throwing, so such a path takes the same way as a missing folder.
    std::error_code ec;
    if (!fs::is_directory(folder.toStdString(), ec)) {
      MakeFolder(folder);  // stays on the page; Next again moves on
      return;
    }
  }
  if (index == kPageCount - 1) {
    Generate();
    return;
  }
  pages_->setCurrentIndex(index + 1);
}

// Creates missing parent folders as well. A folder that already exists is no error and gives true;
// a failure is reported through FolderError and gives false.
bool TfrmPubWizard::MakeFolder(const QString& folder) {
  std::error_code ec;
  fs::create_directories(folder.toStdString(), ec);
  if (!ec) return true;
  FolderError(folder);
  return false;
}

void TfrmPubWizard::FolderError(const QString& folder) {
  ShowMessage("Error creating folder " + folder + "\r\n" +
              "Please use a standard windows path like /home/you/MyWebPages");
  // The cursor goes back to the field so the path can be corrected at once.
  eWebFolder_->setFocus();
}

void TfrmPubWizard::FolderFieldLeft() {
  const QString folder = eWebFolder_->text();
  MakeFolder(folder);
  std::error_code ec;
  if (!fs::is_directory(folder.toStdString(), ec)) FolderError(folder);
}

// Switching to another program or opening the field's context menu also sends FocusOut, but must
// not create a half-typed folder, so those two reasons are left out. checkingFolder_ keeps a
// further FocusOut, caused by the error message or by setFocus, from starting a second check
// inside the first.
bool TfrmPubWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eWebFolder_ && event->type() == QEvent::FocusOut && !checkingFolder_) {
    // Only a move to another control of the wizard counts as leaving the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      checkingFolder_ = true;
      Guarded([this] { FolderFieldLeft(); });
      checkingFolder_ = false;
    }
  }
  // The event is not consumed by the check; it goes on to the base class, whatever the folder
  // check found.
  return QDialog::eventFilter(watched, event);
}

// Closing during a run arrives here from inside ProcessEvents, whose hook then returns false to
// the generator. With no run under way, stop_ simply becomes false.
void TfrmPubWizard::done(int result) {
  stop_ = generating_;  // a generation under way ends after its current cell
  QDialog::done(result);
}

// --- The generation ---

void TfrmPubWizard::Generate() {
  // Clicks are still delivered during the run because the hook calls processEvents. With Next left
  // on, a second run could start inside the first.
  back_->setEnabled(false);
  next_->setEnabled(false);
  // This is the run's own copy of the list, so changes to the album while events are processed do
  // not disturb it.
  const std::vector<TAlbumEntry> entries =
      AlbumEntries ? AlbumEntries() : std::vector<TAlbumEntry>{};
  bool waiting = false;
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. `waiting` records
  // whether this run's cursor is on, which makes repeated calls harmless: after an error,
  // wait(false) runs in the handler and again below it.
  const auto wait = [&](bool on) {
    if (on && !waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!on && waiting) QApplication::restoreOverrideCursor();
    waiting = on;
  };
  TWebAlbumHooks hooks;
  hooks.Progress = [this](int position, int max) {
    // The maximum goes first because QProgressBar ignores a value outside its range: position 150
    // of 200 would be lost while the maximum is still 100.
    progressBar1_->setMaximum(max);
    progressBar1_->setValue(position);
  };
  hooks.Message = [&](const std::string& text) {
    wait(false);  // a message shows with the normal cursor
    ShowMessage(QString::fromStdString(text));
    wait(true);
  };
  // Keeps the window responsive during the run and carries the stop request: false means the
  // wizard was closed.
  hooks.ProcessEvents = [this] {
    QApplication::processEvents();
    return !stop_;
  };
  hooks.OpenResult = [this](const std::string& path) {
    if (OpenResult) OpenResult(path);
  };
  TWebAlbumResult result = TWebAlbumResult::Done;
  generating_ = true;
  // Closing the wizard during an earlier run can leave stop_ true; uncleared, it would make the
  // first ProcessEvents call of this run report a stop.
  stop_ = false;
  wait(true);
  RunGuarded([&] { result = GenerateWebAlbum(entries, Options(), hooks); },
             [&](const QString& message) {
               wait(false);
               ShowMessage(message);
             });
  wait(false);
  // Cleared before the results are handled, so that the reject() below does not set stop_ through
  // done().
  generating_ = false;
  if (result == TWebAlbumResult::NoEntries) {
    reject();
  } else if (result == TWebAlbumResult::CannotCreateFolder) {
    back_->setEnabled(true);
    next_->setEnabled(true);
    pages_->setCurrentIndex(kQualityPage);
  }
}

// --- Choosers and help ---

void TfrmPubWizard::ShowColor(QPushButton* button, const QColor& color) {
  // color.name() gives the "#rrggbb" form that style sheets accept, for example "#ff0000" for pure
  // red.
  button->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(color.name()));
}

// An invalid colour is what the dialog returns on cancel, and it also stands for an unset hook;
// either way the old colour and the button stay unchanged.
void TfrmPubWizard::PickColor(QPushButton* button, QColor& color) {
  const QColor chosen = ChooseColor ? ChooseColor(color) : QColor();
  if (!chosen.isValid()) return;
  color = chosen;
  ShowColor(button, color);
}

// The current text is the starting folder. A cancelled dialog gives an empty string, which must
// not wipe the path already entered.
void TfrmPubWizard::BrowseFolder() {
  const QString chosen = ChooseFolder ? ChooseFolder(eWebFolder_->text()) : QString();
  if (!chosen.isEmpty()) eWebFolder_->setText(chosen);
}

void TfrmPubWizard::BrowseBackground() {
  // The dialog is created at first use and then kept, so the filters and the starting folder are
  // set only once. It has both a Qt parent and an owning member; the member is destroyed before
  // QDialog deletes its children, so it is deleted only once.
  if (!backgroundDialog_) {
    backgroundDialog_ = std::make_unique<TPGOpenDialog>(this);
    backgroundDialog_->setObjectName("BGImageDialog");
    backgroundDialog_->SetUseDefaultFilter(false);
    backgroundDialog_->setNameFilters(QtFilters(kBackgroundFilter));
    const std::string backgrounds = FindDataFolder("backgrounds");
    // If no "backgrounds" folder is found, the dialog keeps its own starting directory.
    if (!backgrounds.empty()) backgroundDialog_->setDirectory(QString::fromStdString(backgrounds));
  }
  if (RunFileDialog && RunFileDialog(*backgroundDialog_))
    eBGImage_->setText(QString::fromStdString(backgroundDialog_->FileName()));
}

// Both failures are told to the user: a help page that cannot be found, and an address the system
// could not open, which OpenUrl reports by returning false.
void TfrmPubWizard::Help() {
  const std::string page = FindHelpPage("webalbum.html");
  if (page.empty()) {
    ShowMessage("The help pages (webalbum.html) are not installed.");
    return;
  }
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
  if (!OpenUrl(url)) ShowMessage("Cannot open " + url.toString());
}

}  // namespace orv
