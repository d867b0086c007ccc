// The editor window: its menus, tool bar, status bar, geometry, drops and zoom clicks. The
// commands themselves are in image_editor_commands.cpp.
#include "editing/ui/image_editor.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <cmath>

#include "editing/ui/effects_dialog.h"
#include "editing/ui/filter_dialog.h"
#include "engine/exceptions.h"
#include "tools/convert_target.h"
#include "formats/file_options.h"
#include "platform/help_pages.h"
#include "platform/settings_store.h"
#include "ui/file_save_options.h"
#include "ui/guarded.h"
#include "ui/pg_file_dialog.h"
#include "ui/list_drop.h"
#include "ui/pg_image.h"
#include "ui/view_cursors.h"

namespace orv {

namespace {

// A setting holding a whole number, or its default when it holds something else.
int GeometrySetting(const char* name, int defaultValue) {
  // Text such as "12px", or a number too large for an int, clears ok and gives the default.
  // Negative numbers pass, as a window may lie left of or above the main screen.
  bool ok = false;
  const int v = QString::fromStdString(ReadSetting(name, std::to_string(defaultValue))).toInt(&ok);
  return ok ? v : defaultValue;
}

}  // namespace

TfrmAcquire::TfrmAcquire(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmAcquire");
  setWindowTitle("Orvella Image Editor");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAcceptDrops(true);
  // The dialogs, messages and links all go through these replaceable functions, so the editor can
  // be driven without real windows. They are set first because the code below and the commands
  // call them unchecked.
  RunDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
  RunFileDialog = [](TPGOpenDialog& d) { return d.Execute(); };
  RunEffectsDialog = [](TfrmNewEFX& d, const TPixelGraphic& image, TEfxKind kind) {
    return d.Execute(image, kind);
  };
  ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  view_ = new TPGImage(this);
  view_->setObjectName("PGImage1");
  view_->SetActionMode(TActionMode::amMoveImage);
  view_->SetUprightPhotos(true);
  view_->OnPixelGraphicChange = [this](TPGImage&) { PictureChanged(); };
  // Each press is passed on whatever tool is active; ZoomClick itself ignores it unless the zoom
  // button is down.
  view_->PicBox()->PicBoxOnMouseDown = [this](TPicBox&, Qt::MouseButton button,
                                              Qt::KeyboardModifiers, QPoint) {
    Guarded([&] { ZoomClick(button); });
  };
  setCentralWidget(view_);
  status_ = new QLabel(this);
  status_->setObjectName("SB1");
  statusBar()->addWidget(status_, 1);

  openDialog_ = std::make_unique<TPGOpenDialog>(this);
  saveDialog_ = std::make_unique<TPGSaveDialog>(this);
  saveDialog_->setWindowTitle("Orvella Save File");
  // Setting this option to false keeps Qt's question before an existing file is overwritten.
  saveDialog_->setOption(QFileDialog::DontConfirmOverwrite, false);
  effectsDialog_ = std::make_unique<TfrmNewEFX>(this);

  BuildMenus();
  BuildToolBar();
  // This needs the status label, both menus and the tile button, so it comes after they are built.
  // With no picture loaded yet, it starts the window with the Image and Filters menus disabled.
  PictureChanged();
  setGeometry(GeometrySetting("AcquireLeft", 50), GeometrySetting("AcquireTop", 50),
              GeometrySetting("AcquireWidth", 600), GeometrySetting("AcquireHeight", 400));
}

TfrmAcquire::~TfrmAcquire() {
  // A window destroyed without being closed gets no close event, so the geometry is written here
  // as well.
  SaveGeometry();
}

// The search covers menu and tool bar actions alike and goes by object name. An unknown name gives
// null, so the names in BuildMenus must match those asked for elsewhere.
QAction* TfrmAcquire::Command(const char* name) const {
  return findChild<QAction*>(name);
}

QString TfrmAcquire::StatusText() const {
  return status_->text();
}

// Each kind's dialog is made on first use and then kept, so its next opening starts from the
// values last accepted. Its window is run through RunDialog, which is looked up at the time of the
// call, so replacing RunDialog later also takes effect for dialogs that already exist.
TFilterDialog& TfrmAcquire::FilterDialog(TFilterDialogKind kind) {
  auto& dialog = filterDialogs_[kind];
  if (!dialog) {
    dialog = std::make_unique<TFilterDialog>(kind, this);
    dialog->RunForm = [this](TFilterDialogForm& form) {
      return RunDialog(form) ? QDialog::Accepted : QDialog::Rejected;
    };
  }
  return *dialog;
}

// Runs a command under the wait cursor and turns its failure into a message. Qt keeps override
// cursors on a stack, so each one set must be restored exactly once; the restored flag stops the
// last line from removing a second one after the error path has done so.
void TfrmAcquire::Guarded(const std::function<void()>& command) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool restored = false;
  RunGuarded(command, [&](const QString& message) {
    QApplication::restoreOverrideCursor();  // the message shows with the normal cursor
    restored = true;
    ShowMessage(message);
  });
  if (!restored) QApplication::restoreOverrideCursor();
}

// --- Menus and tool bar ---

void TfrmAcquire::OpenHelp(const char* anchor) {
  const std::string page = FindHelpPage("editor.html");
  if (page.empty()) {
    ShowMessage("The help pages (editor.html) are not installed.");
    return;
  }
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
  // The anchor is set separately because fromLocalFile would take a # in its argument as part of
  // the file name.
  url.setFragment(anchor);
  if (!OpenUrl(url)) ShowMessage("Cannot open " + url.toString());
}

// Builds the menus from one table, adding the rows in order, so a separator lands after the rows
// above it that name the same menu. A row's name becomes the object name that Command looks up,
// and its menu must be a key of the map below, since at() throws for an unknown one.
void TfrmAcquire::BuildMenus() {
  struct Item {
    const char* menu;     // "File", "Image", "Rotate" (under Image), "Color" (under Filters)
    const char* caption;  // nullptr: a separator
    const char* name;
    std::function<void()> run;
    // A hidden command is still created, so Command finds it and code can trigger it.
    bool hidden = false;
  };
  // The turns are given clockwise, so 90 degrees counter-clockwise is RotateBy(270).
  const std::vector<Item> items = {
      {"File", "New", "New1", [this] { view_->TakePixelGraphic(nullptr); }, true},
      {"File", "Open...", "Open1", [this] { Open(); }},
      {"File", "Save", "Save1", [] {}, true},
      {"File", "Save As...", "SaveAs1", [this] { SaveAs(); }},
      {"File", "Save Options...", "SaveOptions1", [this] { SaveOptions(); }},
      // Shown, unlike New and Save: it is the editor's only way to a GIF file.
      {"File", "Export as GIF89a", "ExportasGIF89a1", [this] { ExportGIF(); }},
      {"File", nullptr, "", nullptr},
      {"File", "Select...", "Select1", [this] { SelectSource(); }},
      {"File", "Acquire...", "Acquire1", [this] { Acquire(); }},
      {"File", nullptr, "", nullptr},
      {"File", "Print", "Print1", [this] { Print(); }},
      {"File", nullptr, "", nullptr},
      {"File", "Close", "Close1", [this] { close(); }},
      {"Edit", "Undo", "Undo1", [this] { Undo(); }},
      {"Rotate", "180 Degrees", "Rotate1801", [this] { RotateBy(180); }},
      {"Rotate", "90 Degrees CW", "Rotate90CW1", [this] { RotateBy(90); }},
      {"Rotate", "90 Degrees CCW", "Rotate90CCW1", [this] { RotateBy(270); }},
      {"Rotate", "Arbitrary...", "Arbitrary1", [this] { RotateArbitrary(); }},
      {"Rotate", nullptr, "", nullptr},
      {"Rotate", "Flip Horizontal", "FlipHorizontal1", [this] { Flip(true); }},
      {"Rotate", "Flip Vertical", "FlipVertical1", [this] { Flip(false); }},
      {"Image", "Crop", "Crop1", [this] { Crop(); }},
      {"Image", "Add Border... (requires TrueColor)", "AddBorder1", [this] { Border(); }},
      {"Image", "3D Bevel  (requires TrueColor)", "Bevel1", [this] { Bevel(); }},
      {"Image", "Color Resolution...", "ColorResolution1", [this] { ColorResolution(); }},
      {"Image", "Resize...", "Resize1", [this] { Resize(); }},
      {"Color", "RGB...", "RGB1", [this] { PointFilter(TFilterDialogKind::RGB, "RGB"); }},
      {"Color", "CMY...", "CMY1", [this] { PointFilter(TFilterDialogKind::CMY, "CMY"); }},
      {"Color", "YCbCr...", "YCbCr1", [this] { PointFilter(TFilterDialogKind::YCbCr, "YCbCr"); }},
      {"Color", "HSL...", "HSL1", [this] { PointFilter(TFilterDialogKind::HLS, "HSL"); }},
      {"Color", "HSV...", "HSV1", [this] { PointFilter(TFilterDialogKind::HSV, "HSV"); }},
      {"Filters", "Brightness, Contrast, Gamma...", "BCG1",
       [this] { PointFilter(TFilterDialogKind::BCG, "BCG"); }},
      {"Filters", "Convert To Greyscale...", "Greyscale1",
       [this] { PointFilter(TFilterDialogKind::GrayScale, "Greyscale"); }},
      {"Filters", "Negative...", "Negative1",
       [this] { PointFilter(TFilterDialogKind::Negative, "Negative"); }},
      {"Filters", nullptr, "", nullptr},
      {"Filters", "Sharpen...", "Sharpen1",
       [this] { ConvolutionFilter(TFilterDialogKind::Sharpen, "Sharpen"); }},
      {"Filters", "Detail...", "Detail1",
       [this] { ConvolutionFilter(TFilterDialogKind::Detail, "Detail"); }},
      {"Filters", "Smooth...", "Smooth1",
       [this] { ConvolutionFilter(TFilterDialogKind::Smooth, "Smooth"); }},
      {"Filters", "Blur...", "Blur1", [this] { ConvolutionFilter(TFilterDialogKind::Blur, "Blur"); }},
      {"Filters", "Contour...", "Contour1",
       [this] { ConvolutionFilter(TFilterDialogKind::Contour, "Contour"); }},
      {"Filters", nullptr, "", nullptr},
      {"Filters", "Emboss", "Emboss1", [this] { Effect(TEditKind::Emboss, "Emboss"); }},
      {"Filters", "Fisheye", "Fisheye1", [this] { Effect(TEditKind::Fisheye, "Fisheye"); }},
      {"Filters", "Swirl", "Swirl1", [this] { Effect(TEditKind::Swirl, "Swirl"); }},
      {"Filters", "Spray Paint", "SprayPaint1",
       [this] { EffectWithDialog(TEditKind::Spray, "Spray Paint"); }},
      {"Filters", "B/W Noise", "BWNoise1",
       [this] { EffectWithDialog(TEditKind::MonoNoise, "Monochrome Noise"); }},
      {"Filters", "Color Noise", "ColorNoise1",
       [this] { EffectWithDialog(TEditKind::ColorNoise, "Color Noise"); }},
      {"Filters", "Mosaic", "Mosaic1",
       [this] { EffectWithDialog(TEditKind::Mosaic, "Mosaic"); }},
      {"Filters", nullptr, "", nullptr},
      {"Filters", "Pencil Drawing", "PencilDrawing1",
       [this] { Effect(TEditKind::Pencil, "Pencil Draw"); }},
      {"Filters", "Posterize", "Posterize1", [this] { Effect(TEditKind::Posterize, "Posterize"); }},
      {"Help", "Help on acquiring an image from a TWAIN device", "HelpAcquire1",
       [this] { OpenHelp("acquiring"); }},
      {"Help", "Help on editing an image", "HelpEditing1", [this] { OpenHelp("editing"); }},
  };
  QMenu* file = menuBar()->addMenu("&File");
  QMenu* edit = menuBar()->addMenu("&Edit");
  imageMenu_ = menuBar()->addMenu("&Image");
  imageMenu_->setObjectName("Image1");
  // The Rotate and Color submenus are created before the table's rows are added, which puts them
  // at the top of the Image and Filters menus.
  QMenu* rotate = imageMenu_->addMenu("Rotate");
  filtersMenu_ = menuBar()->addMenu("Fi&lters");
  filtersMenu_->setObjectName("Filters1");
  QMenu* color = filtersMenu_->addMenu("Color");
  QMenu* help = menuBar()->addMenu("&Help");
  const std::map<std::string, QMenu*> menus = {{"File", file},         {"Edit", edit},
                                               {"Image", imageMenu_},  {"Rotate", rotate},
                                               {"Filters", filtersMenu_}, {"Color", color},
                                               {"Help", help}};
  for (const Item& item : items) {
    QMenu* menu = menus.at(item.menu);
    if (item.caption == nullptr) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(item.caption);
    a->setObjectName(item.name);
    a->setVisible(!item.hidden);
    // The function is copied into the connection because the table is gone once this method
    // returns. Running it through Guarded gives menu commands the wait cursor and the error
    // message.
    connect(a, &QAction::triggered, this, [this, run = item.run] { Guarded(run); });
  }
  // This can only be looked up once the loop has created the actions. It starts disabled because
  // there is nothing to undo yet.
  undo1_ = Command("Undo1");
  undo1_->setEnabled(false);
  // Select and Acquire stay disabled until SetScannerPresent is called with true.
  SetScannerPresent(false);
}

void TfrmAcquire::BuildToolBar() {
  QToolBar* bar = addToolBar("Tools");
  bar->setObjectName("ToolBar1");
  auto add = [&](const char* name, const char* hint, bool checkable) {
    // The hint serves as the action's text and as its tool tip.
    QAction* a = bar->addAction(hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setCheckable(checkable);
    return a;
  };
  autoSize_ = add("tbAutoSize", "Auto Size", true);
  tile_ = add("tbTile", "Tile Image", true);
  bar->addSeparator();
  pointer_ = add("tbPointer", "Pointer", true);
  zoom_ = add("tbZoom", "Zoom In/Out", true);
  select_ = add("tbSelect", "Select area for cropping", true);
  auto* group = new QActionGroup(this);
  // At most one of the three tools is down, and clicking the one that is down releases it, leaving
  // none. That is why the handlers for zoom and select put the view back in order when they are
  // switched off.
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* a : {pointer_, zoom_, select_}) group->addAction(a);
  // The pointer is checked before the connections exist, so SetPointer does not run here. The
  // constructor has already given the view the matching move mode.
  pointer_->setChecked(true);
  bar->addSeparator();
  QAction* capture = add("tbCapture", "Screen Capture", false);
  // toggled also fires when code changes a button, unlike triggered. The handlers below rely on
  // this when they release each other's buttons.
  connect(autoSize_, &QAction::toggled, this, [this](bool on) { Guarded([&] { SetAutoSize(on); }); });
  connect(tile_, &QAction::toggled, this, [this](bool on) {
    view_->SetTiling(on ? TTiling::tRepeat : TTiling::tNone);
  });
  connect(pointer_, &QAction::toggled, this, [this](bool on) { Guarded([&] { SetPointer(on); }); });
  connect(zoom_, &QAction::toggled, this, [this](bool on) { Guarded([&] { SetZoomMode(on); }); });
  connect(select_, &QAction::toggled, this,
          [this](bool on) { Guarded([&] { SetSelectMode(on); }); });
  connect(capture, &QAction::triggered, this, [this] { Guarded([this] { ScreenCapture(); }); });
}

// PictureChanged switches only the Image and Filters menus, so what is set here for the File menu
// lasts across picture changes.
void TfrmAcquire::SetScannerPresent(bool present) {
  Command("Select1")->setEnabled(present);
  Command("Acquire1")->setEnabled(present);
}

// --- Tool buttons ---

void TfrmAcquire::SetAutoSize(bool down) {
  if (down) {
    view_->SetStretch(TStretch::sAlwaysKAR);
    // Auto size and zoom exclude each other. Releasing a pressed zoom button runs
    // SetZoomMode(false), which calls this method again with true; that inner call finds zoom
    // already up, and setChecked sends no signal for an unchanged state, so the chain ends there.
    zoom_->setChecked(false);
    pointer_->setChecked(true);
  } else {
    view_->SetStretch(TStretch::sNeverKAR);
  }
}

void TfrmAcquire::SetPointer(bool down) {
  // Only pressing the pointer acts. When it is released, the tool that takes over sets its own
  // mode.
  if (!down) return;
  view_->SetSelection(false);
  view_->SetActionMode(TActionMode::amMoveImage);
  view_->SetPicBoxCursor(Qt::ArrowCursor);
}

void TfrmAcquire::SetZoomMode(bool down) {
  if (down) {
    // The order matters: releasing auto size runs SetAutoSize(false), which sets sNeverKAR.
    // Setting sZoomKAR before that would lose the zoom stretch again.
    autoSize_->setChecked(false);
    view_->SetActionMode(TActionMode::amNone);
    view_->SetStretch(TStretch::sZoomKAR);
    view_->SetPicBoxCursor(MagnifierCursor());
  } else {
    view_->SetActionMode(TActionMode::amMoveImage);
    // The stretch is put back from the auto size button's present state: sAlwaysKAR when it is
    // down, sNeverKAR when it is up. The call is made directly because the button itself has not
    // changed and sends no signal.
    SetAutoSize(autoSize_->isChecked());
    view_->SetPicBoxCursor(Qt::ArrowCursor);
  }
}

void TfrmAcquire::SetSelectMode(bool down) {
  if (down) {
    view_->SetActionMode(TActionMode::amCreateSelection);
  } else {
    // Leaving the tool drops the selected area, and dragging moves the picture again.
    view_->SetSelection(false);
    view_->SetActionMode(TActionMode::amMoveImage);
  }
}

void TfrmAcquire::ZoomClick(Qt::MouseButton button) {
  if (!zoom_->isChecked()) return;
  // Steps of 0.2 are kept to two decimals, so the limits are met exactly.
  const long double z = view_->ZoomFactor();
  // From 1 the right button steps through 0.8, 0.6, 0.4 and 0.2 and stops there, as 0.2 is not
  // above 0.3. Any other button steps up by 0.2 and stops at 3, which it reaches from 2.8.
  if (button == Qt::RightButton) {
    if (z > 0.3L) view_->SetZoomFactor(std::round((z - 0.2L) * 100) / 100);
  } else if (z < 3) {
    view_->SetZoomFactor(std::round((z + 0.2L) * 100) / 100);
  }
}

// --- Window life ---

void TfrmAcquire::PictureChanged() {
  // This runs from the view's change hook, at the end of construction and at each show, so it sets
  // everything from the view's present state and can be repeated freely.
  const bool has = !view_->IsEmpty();
  status_->setText(has ? QString("%1 X %2").arg(view_->ImageWidth()).arg(view_->ImageHeight())
                       : QString());
  imageMenu_->setEnabled(has);
  filtersMenu_->setEnabled(has);
  // actions() lists a menu's direct entries only. Rotate and Color are among them as single
  // entries, so disabling those closes off the commands inside without touching each one.
  for (QAction* a : imageMenu_->actions()) a->setEnabled(has);
  for (QAction* a : filtersMenu_->actions()) a->setEnabled(has);
  if (has) {
    // A new picture is shown untiled. Releasing the button runs its handler only if it was down,
    // so the tiling is also switched off directly for the case where the button was already up.
    tile_->setChecked(false);
    view_->SetTiling(TTiling::tNone);
  }
}

void TfrmAcquire::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The quality belongs to the shared file options and is set at every show, so a value changed
  // earlier is back at 80 when the window is shown again.
  FileOptions.JPEGWriteQuality = 80;
  // The folder function may be unset, and the dialogs then keep their own folders. Asking at each
  // show picks up a main folder that changed in the meantime.
  if (MainFolder) {
    const QString folder = QString::fromStdString(MainFolder());
    openDialog_->setDirectory(folder);
    saveDialog_->setDirectory(folder);
  }
  PictureChanged();
}

void TfrmAcquire::closeEvent(QCloseEvent* event) {
  SaveGeometry();
  QMainWindow::closeEvent(event);
}

void TfrmAcquire::SaveGeometry() {
  // geometry() leaves out the window frame, just as setGeometry in the constructor does. Mixing it
  // with pos() would shift the window by the frame's size from one session to the next.
  const QRect g = geometry();
  WriteSetting("AcquireLeft", std::to_string(g.left()));
  WriteSetting("AcquireTop", std::to_string(g.top()));
  WriteSetting("AcquireWidth", std::to_string(g.width()));
  WriteSetting("AcquireHeight", std::to_string(g.height()));
}

// Loads the file for editing and brings the window up. The call is not wrapped in Guarded, so a
// load error goes to the caller; the save name and the undo state are then still the old ones and
// the window is not shown.
void TfrmAcquire::EditFile(const std::string& path) {
  // The zoom goes back to 1 first, so the new picture does not open at the factor left over from
  // the previous one.
  view_->SetZoomFactor(1);
  view_->LoadFromFile(path);
  saveDialog_->SetFileName(path);
  // The undo state belongs to the picture just replaced, so it is dropped, but only after the load
  // has succeeded.
  ClearUndo();
  show();
  // show() does nothing for a window that is already visible, so raise() brings it in front of the
  // others.
  raise();
}

// --- Drops ---

void TfrmAcquire::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that is not accepted here brings no drop event, so dropEvent sees only drags that
  // passed this test.
  if (AcceptsListDrag(event->source(), *event->mimeData())) event->acceptProposedAction();
}

void TfrmAcquire::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  DropFile(event->source(), *event->mimeData());
}

void TfrmAcquire::DropFile(const QObject* source, const QMimeData& mime) {
  const QString path = SingleDroppedFile(source, mime);
  // An empty path means there is no file to take, and the drop ends without a message.
  if (path.isEmpty()) return;
  Guarded([&] {
    // The type is judged by the name, as the list shows it.
    if (!ConvertibleByName(path.toStdString())) {
      ShowMessage("Can't edit " + path);
      return;
    }
    // The error is caught here, inside Guarded, so the user reads which file could not be edited
    // instead of the engine's own message.
    try {
      view_->LoadFromFile(path.toStdString());
    } catch (const std::exception&) {
      ShowMessage("Can't edit " + path);
    }
  });
}

}  // namespace orv
