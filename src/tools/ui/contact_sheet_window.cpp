/*
 * Collects dropped picture files in a list, has them made into one contact sheet and saves the
 * sheet shown. A path travels from a drop through DropFiles into the list, whose item texts are
 * the store of the files; Generate reads them back with the settings the options window holds at
 * that moment and gives the sheet to the view, from which SaveAs writes it. Menu entries, buttons
 * and drops run through Guarded, so a command reports a problem by throwing. The popup's entries
 * follow the selection, and UpdatePopup needs both the menus and the list to exist.
 */
#include "tools/ui/contact_sheet_window.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <memory>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "platform/sheet_text.h"
#include "tools/contact_sheet.h"
#include "tools/ui/contact_sheet_options.h"
#include "tools/ui/thumb_viewer.h"
#include "ui/file_properties.h"
#include "ui/guarded.h"
#include "ui/wait_cursor.h"
#include "ui/list_drop.h"
#include "ui/pg_file_dialog.h"
#include "ui/pg_image.h"

namespace orv {

namespace {

// The types the sheet can be saved as, in the save dialog's order.
constexpr const char* kSaveFilter =
    "BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|"
    "PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|"
    "PPM - Portable Pixelmap|*.ppm|TGA - Truevision Targa|*.tga|"
    "TIF - Tagged Image File Format|*.tif|";

constexpr const char* kDropHint = "Drag and drop files from the Thumbnail Explorer";


QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TfrmThumbEdit::TfrmThumbEdit(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmThumbEdit");
  setWindowTitle("ThumbOrv Creator");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  ShowMessage = [this](const QString& text) {
    QMessageBox::information(this, windowTitle(), text);
  };
  RunDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
  RunFileDialog = [](TPGOpenDialog& d) { return d.Execute(); };
  // The explorer hook is asked at each call, not here, so it can be set after construction; unset
  // or answering null, it leaves this window as the viewer's parent.
  OpenViewer = [this](const std::string& path) {
    QWidget* explorer = ThumbnailExplorer ? ThumbnailExplorer() : nullptr;
    // A picture that does not load raises here and no window is left behind.
    auto* viewer = new TfrmThumbOrv(explorer != nullptr ? explorer : this, path, path);
    viewer->show();
  };

  options_ = new TfrmThumbOrvOptions(this);
  options_->setWindowFlag(Qt::Window);
  saveDialog_ = new TPGSaveDialog(this);
  saveDialog_->setObjectName("PGSaveDialog1");
  saveDialog_->setWindowTitle("Save ThumbOrv");
  saveDialog_->SetStretchMode(TStretchMode::smFast);
  saveDialog_->SetUseDefaultFilter(false);
  saveDialog_->setNameFilters(QtFilters(kSaveFilter));
  fileProp_ = new TfrmFileProp(this);

  BuildMenus();
  BuildLayout();
  UpdatePopup();
  resize(760, 480);
}

TfrmThumbEdit::~TfrmThumbEdit() = default;

// Finds the action by its object name among all descendants, and gives null for an unknown name.
// UpdatePopup uses the result unchecked, so its names must match those given in BuildMenus.
QAction* TfrmThumbEdit::Command(const char* name) const {
  return findChild<QAction*>(name);
}

QToolButton* TfrmThumbEdit::Button(const char* name) const {
  return findChild<QToolButton*>(name);
}

QString TfrmThumbEdit::PanelText(int index) const {
  return panels_[index]->text();
}

std::vector<std::string> TfrmThumbEdit::Files() const {
  std::vector<std::string> files;
  for (int i = 0; i < list_->count(); ++i)
    files.push_back(list_->item(i)->text().toStdString());
  return files;
}

void TfrmThumbEdit::Guarded(const std::function<void()>& command) {
  RunGuarded(command, ShowMessage);
}

QAction* TfrmThumbEdit::AddCommand(QMenu* menu, const char* name, const char* caption,
                                   const std::function<void()>& run) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  connect(a, &QAction::triggered, this, [this, run] { Guarded(run); });
  return a;
}

// The panel must already have a layout, since the button is added to it. An empty `run` leaves the
// click unconnected, as for sbKAR, which acts on toggled instead.
QToolButton* TfrmThumbEdit::AddButton(QWidget* panel, const char* name, const QString& text,
                                      const QString& hint, const std::function<void()>& run) {
  auto* button = new QToolButton(panel);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  if (run) connect(button, &QToolButton::clicked, this, [this, run] { Guarded(run); });
  panel->layout()->addWidget(button);
  return button;
}

// --- Building ---

void TfrmThumbEdit::BuildMenus() {
  menuBar()->setObjectName("MainMenu1");
  QMenu* file = menuBar()->addMenu("File");
  file->setObjectName("File1");
  AddCommand(file, "GenerateThumbOrv1", "Generate ThumbOrv", [this] { Generate(); });
  AddCommand(file, "SaveAs1", "Save As...", [this] { SaveAs(); });
  file->addSeparator();
  AddCommand(file, "Close1", "Close", [this] { close(); });

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  AddCommand(popup_, "View1", "View Image...", [this] { ViewImage(); });
  AddCommand(popup_, "ImageProperties1", "Image Properties...", [this] { ShowProperties(); });
  popup_->addSeparator();
  AddCommand(popup_, "Deletecurrentitem1", "Delete Selected Item",
             [this] { DeleteSelectedItem(); });
  AddCommand(popup_, "ClearAllItems1", "Clear All Items", [this] { ClearAllItems(); });
  connect(popup_, &QMenu::aboutToShow, this, [this] { UpdatePopup(); });
}

void TfrmThumbEdit::BuildLayout() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QWidget(central);
  top->setObjectName("PnlTop");
  auto* buttons = new QHBoxLayout(top);
  buttons->setContentsMargins(4, 2, 4, 2);
  AddButton(top, "btnMakeThumbOrv", "Generate ThumbOrv", "Generate ThumbOrv",
            [this] { Generate(); });
  AddButton(top, "SpeedButton1", "Save", "Save to File...", [this] { SaveAs(); });
  sbKAR_ = AddButton(top, "sbKAR", "Fit", "Stretch To Fit", nullptr);
  sbKAR_->setCheckable(true);
  connect(sbKAR_, &QToolButton::toggled, this, [this](bool down) {
    Guarded([&] { view_->SetStretch(down ? TStretch::sAlwaysKAR : TStretch::sNeverKAR); });
  });
  AddButton(top, "SpeedButton2", "Options", "Options", [this] { ShowOptions(); });
  buttons->addStretch();
  column->addWidget(top);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  list_ = new QListWidget(central);
  list_->setObjectName("ListBox1");
  list_->setFixedWidth(160);
  // The colour number holds red in the low byte and QColor takes the parts separately: 15138814 is
  // 0xE6FFFE, so red is 0xFE (254), green 0xFF (255) and blue 0xE6 (230).
  QPalette colours = list_->palette();
  colours.setColor(QPalette::Base,
                   QColor(kListColor & 0xFF, (kListColor >> 8) & 0xFF, (kListColor >> 16) & 0xFF));
  list_->setPalette(colours);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdatePopup();
    popup_->popup(list_->viewport()->mapToGlobal(at));
  });
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this] { Guarded([this] { ViewImage(); }); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdatePopup(); });
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
  // Drag events for an item view arrive at its viewport, so the filter sits there and sees them
  // before the list does.
  list_->viewport()->installEventFilter(this);
  row->addWidget(list_);

  view_ = new TPGImage(central);
  view_->setObjectName("PGImage1");
  view_->SetCenter(true);
  view_->SetStretch(TStretch::sNeverKAR);
  row->addWidget(view_, 1);
  column->addLayout(row, 1);
  setCentralWidget(central);

  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar1");
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(bar);
    panels_[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
    // The index doubles as the stretch factor: panel 0 gets 0 and keeps to its own width, panel 1
    // gets 1 and takes the rest.
    bar->addWidget(panels_[i], i);
  }
  panels_[0]->setMinimumWidth(160);  // wider where the status font needs it
  panels_[1]->setText(kDropHint);
}

// --- State ---

void TfrmThumbEdit::UpdatePopup() {
  const bool selected = !SelectedFile().empty();
  for (const char* name : {"View1", "ImageProperties1", "Deletecurrentitem1"})
    Command(name)->setEnabled(selected);
}

// An item can stay current after it is deselected, so both conditions are needed. An empty string
// stands for no selection, and the commands on a single file return quietly on it.
std::string TfrmThumbEdit::SelectedFile() const {
  const QListWidgetItem* item = list_->currentItem();
  return item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

// --- Drops ---

bool TfrmThumbEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. Returning true
      // keeps the list's own drag handling out, also for a refused drag.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (AcceptsListDrag(drag->source(), *drag->mimeData()))
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      drop->acceptProposedAction();
      DropFiles(drop->source(), *drop->mimeData());
      return true;
    }
    default:
      return QMainWindow::eventFilter(watched, event);
  }
}

void TfrmThumbEdit::DropFiles(const QObject* source, const QMimeData& mime) {
  // Paths are appended in the order given, without a look for duplicates: a file dropped twice
  // stands in the list twice.
  Guarded([&] {
    // The dragged items carry their full paths, whichever list they came from.
    for (const QString& path : ListDroppedFiles(source, mime, kDropTypes))
      list_->addItem(path);
    UpdatePopup();
  });
}

// --- Commands ---

void TfrmThumbEdit::Generate() {
  TWaitCursor wait;
  // A copy of the settings, so controls changed while a message box runs its event loop do not
  // affect the sheet under way.
  const TContactSheetOptions options = options_->Options();
  TSheetTextPainter text;
  TSheetEvents events;
  events.message = [this, &wait](const std::string& message) {
    wait.Release();  // the message shows with the normal cursor
    ShowMessage(Text(message));
    wait.Set();
  };
  // The panel number indexes panels_ directly, so only 0 and 1 are valid.
  events.status = [this](int panel, const std::string& status) {
    panels_[panel]->setText(Text(status));
    panels_[panel]->repaint();  // generation does not return to the event loop
  };
  // The sheet comes back through a reference rather than as a result, so one already made survives
  // an exception. With none made the view keeps its former picture.
  std::unique_ptr<TPixelGraphic> sheet;
  std::exception_ptr failure;
  try {
    GenerateContactSheet(Files(), options, text, events, sheet);
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever was made is shown, also when something went wrong on the way.
  if (sheet) view_->TakePixelGraphic(std::move(sheet));
  wait.Release();
  if (failure) std::rethrow_exception(failure);
}

void TfrmThumbEdit::SaveAs() {
  if (view_->IsEmpty()) throw EPGEmpty(PGLangStrFmt(msg::IsEmpty, "PixelGraphic"));
  if (!RunFileDialog(*saveDialog_)) return;
  std::string target = saveDialog_->FileName();
  // A name without an extension takes the chosen type's.
  const std::string type = saveDialog_->SelectedExtension();
  // With type "png", "sheet" becomes "sheet.png", while "sheet.v2" stays as it is because ".v2"
  // counts as an extension.
  if (std::filesystem::path(target).extension().empty() && !type.empty()) target += "." + type;
  TWaitCursor wait;
  view_->SaveToFile(target);
  // Reached only when the save did not throw: the dialog then holds the completed name, and
  // FilesChanged is called only for a sheet that was written.
  saveDialog_->SetFileName(target);
  wait.Release();
  if (FilesChanged) FilesChanged();
}

void TfrmThumbEdit::ViewImage() {
  const std::string path = SelectedFile();
  if (!path.empty()) OpenViewer(path);
}

void TfrmThumbEdit::ShowProperties() {
  const std::string path = SelectedFile();
  if (path.empty()) return;
  fileProp_->SetFileName(path);
  RunDialog(*fileProp_);
}

void TfrmThumbEdit::DeleteSelectedItem() {
  if (SelectedFile().empty()) return;
  // takeItem gives up ownership of the item, so it is deleted here. currentRow is valid because a
  // non-empty SelectedFile implies a current item.
  delete list_->takeItem(list_->currentRow());
  UpdatePopup();
}

void TfrmThumbEdit::ClearAllItems() {
  list_->clear();
  UpdatePopup();
  // The sheet is emptied in place and stays with the view; the pointer is null when the view holds
  // none.
  if (TPixelGraphic* sheet = view_->PixelGraphic()) sheet->Clear();
}

void TfrmThumbEdit::ShowOptions() {
  // Shown without blocking this window; there is no apply step, as Generate reads the controls
  // directly.
  options_->show();
  options_->raise();
}

void TfrmThumbEdit::hideEvent(QHideEvent* event) {
  // The options window is a window of its own and would stay on the screen when this one is
  // hidden.
  options_->hide();
  QMainWindow::hideEvent(event);
}

}  // namespace orv
