/*
 * Converts one picture file to another format and shows source and result side by side. SetSource
 * loads the left view from a drop or ShowFile; Convert picks a target name, writes the file from
 * the left picture, then loads it into the right view. Each side pairs a view with a path that is
 * set only after a load succeeds; converting, deleting and showing properties need both. The
 * builders must run in the order menus, views, tool bars, because later ones attach what earlier
 * ones made. FilesChanged is called after a file was written or a deletion tried.
 */
#include "tools/ui/converter_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <cstdint>
#include <exception>
#include <filesystem>

#include "editing/ui/gif_trans.h"
#include "engine/exceptions.h"
#include "engine/messages.h"
#include "formats/file_options.h"
#include "formats/gif_writer.h"
#include "platform/trash.h"
#include "tools/convert_target.h"
#include "ui/file_properties.h"
#include "ui/guarded.h"
#include "ui/wait_cursor.h"
#include "ui/list_drop.h"
#include "ui/pg_image.h"

namespace orv {

namespace fs = std::filesystem;

namespace {


QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

// A file's name and size as the status bar shows it: path + " " + (size div 1024 + 1) + "K".
QString NameAndSize(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  // A size that cannot be read is passed as 0, which the formula turns into 1K; 2048 bytes give
  // 2048 / 1024 + 1 = 3K.
  return Text(path) + " " + TfrmFileProp::SizeText(ec ? 0 : static_cast<int64_t>(size));
}

}  // namespace

TfrmConvert::TfrmConvert(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmConvert");
  setWindowTitle("OrvConverter- Original Size Mode");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAcceptDrops(true);
  ShowMessage = [this](const QString& text) {
    QMessageBox::information(this, "OrvConverter", text);
  };
  AskYesNo = [this](const QString& question, QMessageBox::Icon icon) {
    QMessageBox box(icon, "OrvConverter", question, QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
  };
  // The dialog is made at first use and kept for later conversions. No colour means it was
  // cancelled, and Convert then writes nothing.
  PickTransparentColor = [this](const TPixelGraphic& image) -> std::optional<TColor> {
    if (!gifTrans_) gifTrans_ = std::make_unique<TfrmGIFTrans>(this);
    if (!gifTrans_->Execute(image)) return std::nullopt;
    return gifTrans_->ChosenColor();
  };
  RunDialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  // Until they are replaced, the two hooks have a deletion confirmed and sent to the recycle bin,
  // which is what any mode but 1 does.
  ConfirmDeletions = [] { return true; };
  DeletionMode = [] { return 0; };
  fileProp_ = std::make_unique<TfrmFileProp>(this);

  BuildMenus();
  BuildViews();
  BuildToolBars();
  UpdateFormatBars();
  UpdateRightMenu();
  resize(640, 420);
}

TfrmConvert::~TfrmConvert() = default;

QAction* TfrmConvert::Command(const char* name) const {
  return findChild<QAction*>(name);
}

QString TfrmConvert::PanelText(int index) const {
  return panels_[index]->text();
}

void TfrmConvert::Guarded(const std::function<void()>& command) {
  RunGuarded(command, ShowMessage);
}

// A null `run` leaves triggered unconnected; the checkable options use that, as they act on
// toggled.
QAction* TfrmConvert::AddCommand(QMenu* menu, const char* name, const char* caption,
                                 const std::function<void()>& run) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  if (run) connect(a, &QAction::triggered, this, [this, run] { Guarded(run); });
  return a;
}

// --- Building ---

void TfrmConvert::BuildMenus() {
  pmOptions_ = new QMenu(this);
  pmOptions_->setObjectName("pmOptions");
  pmOptions_->setToolTipsVisible(true);
  originalSize_ = AddCommand(pmOptions_, "opMOS", "Maintain Original Size", nullptr);
  originalSize_->setToolTip("Maintain original height and width");
  autoSharpen_ =
      AddCommand(pmOptions_, "AutoSharpenwhenResizing1", "Auto Sharpen when Resizing", nullptr);
  sizeToFit_ = AddCommand(pmOptions_, "SizeToFit1", "Size To Fit", nullptr);
  // Checked before toggled is connected below: the handlers use left_ and right_, which do not
  // exist until BuildViews.
  for (QAction* a : {originalSize_, autoSharpen_, sizeToFit_}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  connect(originalSize_, &QAction::toggled, this,
          [this](bool on) { Guarded([&] { SetOriginalSizeMode(on); }); });
  connect(sizeToFit_, &QAction::toggled, this,
          [this](bool on) { Guarded([&] { SetSizeToFit(on); }); });

  // The lambdas capture `this`, so the view and path are read when the entry is chosen; here left_
  // and right_ are still null.
  pmLeft_ = new QMenu(this);
  pmLeft_->setObjectName("pmLeft");
  AddCommand(pmLeft_, "ImageProperties1", "Image Properties",
             [this] { ShowProperties(left_, sourcePath_); });
  AddCommand(pmLeft_, "DisplaySize1", "Current Display Size", [this] { ShowDisplaySize(); });

  pmRight_ = new QMenu(this);
  pmRight_->setObjectName("pmRight");
  AddCommand(pmRight_, "ImageProperties2", "Image Properties",
             [this] { ShowProperties(right_, targetPath_); });
  pmRight_->addSeparator();
  AddCommand(pmRight_, "DeleteConvertedFile1", "Delete Converted File",
             [this] { DeleteConvertedFile(); });
}

void TfrmConvert::BuildViews() {
  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  left_ = new TPGImage(central);
  left_->setObjectName("pgLeft");
  left_->SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  left_->SetPicBoxPopupMenu(pmLeft_);
  left_->SetUprightPhotos(true);
  right_ = new TPGImage(central);
  right_->setObjectName("pgRight");
  right_->SetPicBoxPopupMenu(pmRight_);
  right_->OnPixelGraphicChange = [this](TPGImage&) { UpdateRightMenu(); };
  for (TPGImage* view : {left_, right_}) {
    view->SetCenter(true);
    view->SetStretch(TStretch::sAlwaysKAR);
    layout->addWidget(view, 1);  // each half the window
  }
  setCentralWidget(central);

  QStatusBar* bar = statusBar();
  bar->setObjectName("SB1");
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(bar);
    panels_[i]->setObjectName(QString("SB1Panel%1").arg(i));
    bar->addWidget(panels_[i], 1);
  }
}

void TfrmConvert::BuildToolBars() {
  QToolBar* bar = addToolBar("Convert");
  bar->setObjectName("ToolBar1");
  QAction* convert = bar->addAction("Convert Now!");
  convert->setObjectName("ToolButton7");
  convert->setToolTip("Convert Now!");
  connect(convert, &QAction::triggered, this, [this] { Guarded([this] { Convert(); }); });
  bar->addSeparator();
  fileType_ = new QComboBox(bar);
  fileType_->setObjectName("cbFileType");
  fileType_->addItems({"BMP - bitmap", "JPG - jpeg (jfif compliant)",
                       "TIF - Tagged Image File Format", "PNG - Portable Network Graphics",
                       "TGA - Truevision Targa", "GIF - Graphic Interchange Format"});
  fileType_->setCurrentIndex(0);
  // Connected only after filling the list, because adding items changes the current index and
  // UpdateFormatBars needs the two bars made further down.
  connect(fileType_, &QComboBox::currentIndexChanged, this, [this] { UpdateFormatBars(); });
  bar->addWidget(fileType_);
  options_ = new QToolButton(bar);
  options_->setObjectName("tbOptions");
  options_->setText("Options");
  options_->setMenu(pmOptions_);
  options_->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(options_);

  jpegBar_ = addToolBar("JPEG");
  jpegBar_->setObjectName("tbJpeg");
  auto* sizeLabel = new QLabel("Size", jpegBar_);
  sizeLabel->setObjectName("lSize");
  jpegBar_->addWidget(sizeLabel);
  quality_ = new QSlider(Qt::Horizontal, jpegBar_);
  quality_->setObjectName("TrackBar1");
  quality_->setRange(10, 100);
  quality_->setValue(100);
  quality_->setToolTip("JPG Compression Quality (left more compression, right more quality)");
  jpegBar_->addWidget(quality_);
  auto* qualityLabel = new QLabel("Quality", jpegBar_);
  qualityLabel->setObjectName("lQuality");
  jpegBar_->addWidget(qualityLabel);
  position_ = new QLabel("100", jpegBar_);
  position_->setObjectName("lPosition");
  jpegBar_->addWidget(position_);
  connect(quality_, &QSlider::valueChanged, position_,
          [this](int v) { position_->setText(QString::number(v)); });

  gifBar_ = addToolBar("GIF");
  gifBar_->setObjectName("tbGif");
  interlaced_ = new QCheckBox("Interlaced", gifBar_);
  interlaced_->setObjectName("cbInterlaced");
  gifBar_->addWidget(interlaced_);
  transparent_ = new QCheckBox("Transparent", gifBar_);
  transparent_->setObjectName("cbTransparent");
  gifBar_->addWidget(transparent_);
}

// --- State ---

void TfrmConvert::UpdateFormatBars() {
  // The captions of the type list are input here, not just labels: TargetExtension derives the
  // extension from them. For types other than jpg and gif both bars are hidden.
  const std::string ext = TargetExtension(fileType_->currentText().toStdString());
  jpegBar_->setVisible(ext == "jpg");
  gifBar_->setVisible(ext == "gif");
}

void TfrmConvert::UpdateRightMenu() {
  const bool shown = !right_->IsEmpty();
  for (QAction* a : pmRight_->actions())
    if (!a->isSeparator()) a->setEnabled(shown);
}

void TfrmConvert::ClearTarget() {
  // Only what is shown is forgotten; the converted file on disk stays.
  right_->TakePixelGraphic(nullptr);
  targetPath_.clear();
  panels_[1]->clear();
  UpdateRightMenu();
}

void TfrmConvert::SetSource(const std::string& path) {
  // Everything of the old pair goes before the load, and sourcePath_ is set only after it. When
  // loading throws, view and path are thus both empty and Convert refuses. `path` must not refer
  // to sourcePath_ itself, which is cleared before it is read.
  sourcePath_.clear();
  panels_[0]->clear();
  ClearTarget();
  left_->LoadFromFile(path);  // a failure leaves the view empty and raises
  sourcePath_ = path;
  panels_[0]->setText(NameAndSize(path));
}

void TfrmConvert::ShowFile(const std::string& path) {
  // The window comes up first, so an empty path just shows it with its present pictures. A failed
  // load is reported with the path rather than the exception's text.
  show();
  raise();
  activateWindow();
  if (path.empty()) return;
  try {
    SetSource(path);
  } catch (const std::exception&) {
    ShowMessage("Can't convert " + Text(path));
  }
}

// --- Drops ---

void TfrmConvert::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsListDrag(event->source(), *event->mimeData())) event->acceptProposedAction();
}

void TfrmConvert::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  DropFile(event->source(), *event->mimeData());
}

void TfrmConvert::DropFile(const QObject* source, const QMimeData& mime) {
  const QString path = SingleDroppedFile(source, mime);
  if (path.isEmpty()) return;
  Guarded([&] {
    // The type is judged by the name, as the lists show it.
    if (!ConvertibleByName(path.toStdString())) {
      // Turned down before SetSource, so the present pictures stay; a file that passes here but
      // then fails to load leaves both sides empty.
      ShowMessage("Can't convert " + path);
      return;
    }
    try {
      SetSource(path.toStdString());
    } catch (const std::exception&) {
      ShowMessage("Can't convert " + path);
    }
  });
}

// --- Commands ---

void TfrmConvert::Convert() {
  if (left_->IsEmpty() || sourcePath_.empty())
    throw EPGEmpty(PGLangStrFmt(msg::IsEmpty, "PixelGraphic"));
  const std::string ext = TargetExtension(fileType_->currentText().toStdString());
  TTargetQuestions questions;
  questions.exists = [](const std::string& path) {
    std::error_code ec;  // anything there, even a dangling link, is not overwritten unasked
    // Only a definite not_found counts as free. An error such as a denied folder gives another
    // type, so the name is treated as taken.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  };
  questions.isSource = [this](const std::string& path) {
    std::error_code ec;
    // Equal text settles it at once; otherwise equivalent finds the same file under another
    // spelling or link, and gives false when it cannot tell, as for a target that does not exist.
    return path == sourcePath_ || fs::equivalent(path, sourcePath_, ec);
  };
  questions.ask = [this](const std::string& question) {
    return AskYesNo(Text(question), QMessageBox::Question);
  };
  const std::optional<std::string> chosen = ChooseTarget(sourcePath_, ext, questions);
  if (!chosen) {
    ShowMessage("No free name is left for the converted file of " + Text(sourcePath_));
    return;
  }
  const std::string& target = *chosen;
  // Taken after the questions, whose boxes run an event loop of their own.
  const TPixelGraphic* image = left_->PixelGraphic();
  // Checked again because the boxes may have let another file, or none, into the view.
  if (image == nullptr) throw EPGEmpty(PGLangStrFmt(msg::IsEmpty, "PixelGraphic"));

  TWaitCursor wait;
  // FileOptions is not local to this window, so the quality stays set after the conversion. The
  // slider's 10 to 100 fits the byte.
  if (ext == "jpg") FileOptions.JPEGWriteQuality = static_cast<uint8_t>(quality_->value());
  const bool original = originalSize_->isChecked();
  // The size of the picture box in the left view, not of the picture: with a box of 320 by 240,
  // those are the numbers handed to the resizing.
  const QSize shown = left_->PicBox()->size();
  if (ext != "gif") {
    if (original) {
      left_->SaveToFile(target);
    } else {
      const std::unique_ptr<TPixelGraphic> resized = ResizedForConversion(
          *image, shown.width(), shown.height(), autoSharpen_->isChecked());
      resized->SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
      resized->SaveToFile(target);
    }
  } else {
    // Made before the colour is asked for, so the user picks it from the very image that is
    // written.
    const std::unique_ptr<TPixelGraphic> gif =
        original ? GIFConversionImage(*image, image->Width(), image->Height())
                 : GIFConversionImage(*image, shown.width(), shown.height());
    std::optional<TColor> color;
    if (transparent_->isChecked()) {
      wait.Release();  // the user points with the arrow
      color = PickTransparentColor(*gif);
      if (!color) return;  // closed without a colour: nothing is written
      wait.Set();
    }
    const int code = WriteGIFFile(*gif, target, interlaced_->isChecked(), color.has_value(),
                                  color.value_or(0));
    // Thrown before ClearTarget, so the result of an earlier conversion stays on show.
    if (code != 0) throw EPixelGraphic("Error exporting GIF  (code " + std::to_string(code) + ")");
  }

  // The file is written: the main window hears of it even when showing it fails.
  std::exception_ptr failure;
  try {
    ClearTarget();
    right_->LoadFromFile(target);
    // Set only after the load, so a result that cannot be shown leaves the path empty and the
    // right menu's commands do nothing.
    targetPath_ = target;
    panels_[1]->setText(NameAndSize(target));
  } catch (...) {
    failure = std::current_exception();
  }
  UpdateRightMenu();
  wait.Release();
  if (FilesChanged) FilesChanged();
  if (failure) std::rethrow_exception(failure);
}

void TfrmConvert::SetOriginalSizeMode(bool original) {
  if (original) {
    setWindowTitle("OrvConverter - Original Size Mode");
    return;
  }
  setWindowTitle("OrvConverter - ReSize Mode");
  // setChecked fires toggled only when the entry was off, so the direct call covers the case where
  // it was on already. Going back to original size changes the title alone and leaves the stretch
  // as it is.
  sizeToFit_->setChecked(true);
  SetSizeToFit(true);
}

void TfrmConvert::SetSizeToFit(bool fit) {
  const TStretch stretch = fit ? TStretch::sAlwaysKAR : TStretch::sNeverKAR;
  left_->SetStretch(stretch);
  right_->SetStretch(stretch);
}

void TfrmConvert::ShowDisplaySize() {
  const QSize shown = left_->PicBox()->size();
  ShowMessage(QString("%1X%2").arg(shown.width()).arg(shown.height()));
}

void TfrmConvert::ShowProperties(const TPGImage* view, const std::string& path) {
  if (view->IsEmpty() || path.empty()) return;
  fileProp_->SetFileName(path);
  RunDialog(*fileProp_);
}

void TfrmConvert::DeleteConvertedFile() {
  if (right_->IsEmpty() || targetPath_.empty()) return;
  const QString target = Text(targetPath_);
  if (ConfirmDeletions() && !AskYesNo("Delete file " + target + "?", QMessageBox::Information))
    return;
  if (DeletionMode() == 1) {
    std::error_code ec;
    // remove gives false without an error when the file is already gone, so that too is reported.
    if (!fs::remove(targetPath_, ec) || ec) ShowMessage("Error deleting " + target);
  } else if (!RecycleFile(targetPath_)) {
    ShowMessage("Error moving " + target + " to recycle bin");
  }
  // Runs whichever way the deletion went, so the right side is emptied and FilesChanged is called
  // even after an error message.
  ClearTarget();
  if (FilesChanged) FilesChanged();
}

}  // namespace orv
