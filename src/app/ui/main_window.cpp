/*
 * Runs the main window: a folder tree and file list on the left, the preview on the right, and the
 * toolbar, menus, drops, macros and start arguments that act on them. A new folder in the tree
 * leads to RefreshList, which reads it into rows_, sorts them by sort_ and fills the list; sorting
 * alone reuses rows_. Menu and toolbar commands run inside Guarded, which turns an exception into
 * a message. The constructor builds the widgets first, then the menus that hook into them; stored
 * splitter sizes and the start folder wait for the first show, and closing writes the settings
 * back.
 */
#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <iterator>
#include <map>

#include "app/dropped_files.h"
#include "app/file_ops.h"
#include "app/help_topics.h"
#include "app/ui/about_box.h"
#include "app/ui/bookmark_editor.h"
#include "ui/guarded.h"
#include "app/ui/file_list_view.h"
#include "app/ui/full_screen_view.h"
#include "app/ui/prefs_dialog.h"
#include "app/ui/tool_icons.h"
#include "app/ui/preview_pane.h"
#include "app/version.h"
#include "app/window_placement.h"
#include "platform/app_printer.h"
#include "platform/help_pages.h"
#include "platform/screen_saver.h"
#include "platform/settings_store.h"
#include "platform/wallpaper.h"
#include "ui/file_properties.h"
#include "ui/pg_image.h"
#include "ui/preview_printer.h"
#include "app/ui/file_mover.h"

namespace orv {

namespace {

// The list menu's commands for exactly one selected file.
constexpr const char* kOneFileCommands[] = {"EditwithOrvella1",
                                            "EditwithExternalEditor1",
                                            "ConvertwithOrvConverter1",
                                            "RenameFile2",
                                            "ImageProperties1",
                                            "FileAttributes2",
                                            "Centered1",
                                            "Tiled1",
                                            "Stretched1"};

// True when `folder` is a folder whose entries can be read; never raises.
bool IsReadableFolder(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec) || ec) return false;
  // A folder can exist and still refuse to be listed, so being a directory is not enough; opening
  // an iterator is the actual test, and it fails through ec instead of raising.
  std::filesystem::directory_iterator probe(folder, ec);
  return !ec;
}

// How long a window manager may take to frame a new window.
constexpr int kFrameWait = 400;

}  // namespace

// Lets one setter serve both the tick and direct callers. Changing the tick emits toggled, whose
// handler calls the setter again; that inner call finds the tick already right, gets false and
// does the work. The outer call gets true and must return at once, or the work would be done
// twice.
bool SetCheckedOnce(QAction* action, bool on) {
  if (action->isChecked() == on) return false;
  action->setChecked(on);
  return true;
}

// --- TALed ---

TALed::TALed(QWidget* parent) : QWidget(parent) {
  setObjectName("ALed1");
  setFixedSize(22, 14);
}

void TALed::SetValue(bool on) {
  on_ = on;
  update();
}

void TALed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(on_ ? QColor(255, 0, 0) : QColor(128, 0, 0));
  p.setPen(Qt::darkGray);
  p.drawEllipse(QRect(5, 1, 11, 11));
}

// --- TForm1 ---

TForm1::TForm1(const std::vector<std::string>& arguments, const std::string& bookmarkFile)
    : arguments_(arguments), bookmarkFile_(bookmarkFile) {
  setObjectName("Form1");
  setAcceptDrops(true);
  // Message boxes, choosers and dialog runs go through std::function members with these defaults,
  // so whoever holds the form can replace them. Commands should call the members and not the Qt
  // dialogs, or a replacement is bypassed.
  ShowMessage = [this](const QString& text) { QMessageBox::information(this, "Orvella", text); };
  ChooseColor = [this](const QColor& start) {
    return QColorDialog::getColor(start, this, QString(), QColorDialog::DontUseNativeDialog);
  };
  RunBookmarkEditor = [](TfBMEdit& editor) { return editor.exec() == QDialog::Accepted; };
  RunDialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  AskYesNo = [this](const QString& question) {
    return QMessageBox::question(this, "Orvella", question) == QMessageBox::Yes;
  };
  ShowWarning = [this](const QString& text) { QMessageBox::warning(this, "Orvella", text); };
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  RunPrinterSetup = [this](QPrinter& printer) {
    QPageSetupDialog dialog(&printer, this);
    dialog.exec();
  };
  ChooseHelpTopic = [this](const QStringList& titles) {
    bool ok = false;
    const QString title =
        QInputDialog::getItem(this, "Search For Help On...", "Topic:", titles, 0, true, &ok);
    return ok ? title : QString();
  };
  setWindowTitle(Caption());
  // Installed on the application and not on this window, so that eventFilter sees a key before the
  // focused control does. The destructor has to take it off again.
  QCoreApplication::instance()->installEventFilter(this);
  BuildLayout();
  // Needs the list, tree and preview from BuildLayout, since it attaches the context menus to
  // them.
  BuildMenus();
  bmEdit_ = new TfBMEdit(this, bookmarkFile_);
  prefs_ = new TfPrefs(this);
  fileProp_ = new TfrmFileProp(this);
  MakeToolWindows();
  LoadBookmarkMenu();
  deletionMode_ = IntSetting("Deletions");
  confirmDeletions_ = Setting("Confirm Deletions") == "1";
  PlaceStoredGeometry();
  // The left column and the tree keep their size when the window grows; the stored sizes are
  // applied once the splitters have their real size (see showEvent).
  splitter1_->setStretchFactor(0, 0);
  splitter1_->setStretchFactor(1, 1);
  splitter2_->setStretchFactor(0, 0);
  splitter2_->setStretchFactor(1, 1);
  // Brings a stored value into the range of the spin box: 0 becomes 1 and 90 becomes 60.
  seconds_->setValue(std::clamp(IntSetting("Seconds"), 1, 60));
  const int bg = IntSetting("BG Color");
  if (bg != -1) {
    QPalette pal = rightMain_->palette();
    // The number holds red in its lowest byte, then green, then blue: 255 is pure red, 65280 pure
    // green and 16711680 pure blue. The value -1 means no stored colour and leaves the pane's
    // palette alone. closeEvent packs the colour in the same order.
    pal.setColor(QPalette::Window, QColor(bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF));
    rightMain_->setPalette(pal);
  }
}

TForm1::~TForm1() {
  QCoreApplication::instance()->removeEventFilter(this);
  // Destroying a thread that is still joinable ends the program, so the window waits here until
  // the probe is done.
  if (scannerProbe_.joinable()) scannerProbe_.join();
}

void TForm1::BuildLayout() {
  auto* toolBar = addToolBar("ToolBar1");
  toolBar->setObjectName("ToolBar1");
  toolBar->setMovable(false);
  // A tool button: its name, hint and command; buttons without a command belong to windows
  // that do not exist yet and stay disabled. Check buttons get the new state.
  struct Button {
    const char* name;
    const char* hint;
    const char* theme;  // the icon's name in the desktop's theme
    TToolGlyph glyph;   // drawn where the theme has none
    std::function<void()> run = nullptr;
    std::function<void(bool)> toggled = nullptr;
  };
  // Called once for each group, because separators and the seconds box go between the groups.
  // Within a row, run makes a push button, toggled a check button, and neither a disabled one; if
  // both were given, run would win.
  auto addButtons = [this, toolBar](std::initializer_list<Button> buttons) {
    for (const Button& b : buttons) {
      QAction* a = toolBar->addAction(ToolIcon(b.theme, b.glyph), b.hint);
      a->setObjectName(b.name);
      a->setToolTip(b.hint);
      if (b.run) {
        // The function is copied into the connection, since the row it comes from is gone once
        // addButtons returns.
        QObject::connect(a, &QAction::triggered, this, [this, run = b.run] { Guarded(run); });
      } else if (b.toggled) {
        a->setCheckable(true);
        QObject::connect(a, &QAction::toggled, this,
                         [this, toggled = b.toggled](bool on) { Guarded([&] { toggled(on); }); });
      } else {
        a->setEnabled(false);
      }
    }
  };
  addButtons({{"PreviousImageButton", "Previous Image", "go-previous", TToolGlyph::Previous,
               [this] { PreviousImage(); }},
              {"NextImageButton", "Next Image", "go-next", TToolGlyph::Next,
               [this] { NextImage(); }}});
  toolBar->addSeparator();
  seconds_ = new QSpinBox(toolBar);
  seconds_->setObjectName("UpDown1");
  seconds_->setRange(1, 60);
  seconds_->setValue(4);
  seconds_->setWrapping(false);
  // Only the arrows show; the number stands in the read-only box beside them.
  seconds_->setFixedWidth(seconds_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  auto* secondsText = new QLineEdit(toolBar);
  secondsText->setObjectName("Seconds");
  secondsText->setReadOnly(true);
  secondsText->setFixedWidth(24);
  // Filled by hand because valueChanged is connected only below; it has to match the spin box's
  // starting value above.
  secondsText->setText("4");
  QObject::connect(seconds_, &QSpinBox::valueChanged, secondsText,
                   [secondsText](int v) { secondsText->setText(QString::number(v)); });
  toolBar->addWidget(secondsText);
  toolBar->addWidget(seconds_);
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  // While the full-screen view is open the show steps there.
  QObject::connect(timer1_, &QTimer::timeout, this, [this] {
    Guarded([this] {
      if (fullScreen_ != nullptr && fullScreen_->isVisible())
        fullScreen_->Step(1);
      else
        NextImage();
    });
  });
  // The new interval counts at once, whether or not the show runs.
  QObject::connect(seconds_, &QSpinBox::valueChanged, this,
                   [this](int v) { timer1_->setInterval(v * 1000); });
  // The null in the place of run makes this a check button, so its tick starts and stops the show.
  addButtons({{"OrvellaBtn", "Run a Orvella", "media-playback-start", TToolGlyph::SlideShow,
               nullptr, [this](bool on) { SetSlideShow(on); }}});
  toolBar->addSeparator();
  addButtons({{"MoveButton", "OrvMover", "orvella-move-files", TToolGlyph::Move,
               [this] { ShowMover(); }},
              {"tbAcquire", "Image Editor / Acquire Images from Twain Device",
               "applications-graphics", TToolGlyph::Editor, [this] { ShowEditor(); }},
              {"tbPhotoAlbum", "OrvAlbums", "orvella-albums", TToolGlyph::Albums,
               [this] { ShowAlbums(); }},
              {"ToolButton1", "OrvConverter", "document-save-as", TToolGlyph::Converter,
               [this] { ShowConverter(); }},
              {"SearchButton", "Search Engine", "edit-find", TToolGlyph::Search,
               [this] { ShowSearch(); }},
              {"tbThumbOrv", "Thumbnail Explorer", "orvella-thumbnails", TToolGlyph::Thumbnails,
               [this] { ShowThumbnails(); }},
              {"ToolButton5", "ThumbOrv Creator", "orvella-contact-sheet",
               TToolGlyph::ContactSheet, [this] { ShowContactSheet(); }}});
  toolBar->addSeparator();
  addButtons({{"SetColor", "Set Background Color", "orvella-background", TToolGlyph::Colour,
               [this] { ChooseBackgroundColor(); }},
              {"AutoZoom", "Auto Zoom", "zoom-fit-best", TToolGlyph::AutoZoom, nullptr,
               [this](bool on) { SetAutoZoom(on); }}});
  toolBar->addSeparator();
  addButtons({{"CopyClipButton", "Copy To Clipboard", "edit-copy", TToolGlyph::Copy,
               [this] { CopyShownPicture(); }}});
  // Looked up by object name, so these strings must stay the same as in the button rows above; a
  // mismatch would leave a null pointer.
  orvellaBtn_ = toolBar->findChild<QAction*>("OrvellaBtn");
  autoZoom_ = toolBar->findChild<QAction*>("AutoZoom");

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter1_ = new QSplitter(Qt::Horizontal, central);
  splitter1_->setObjectName("Splitter1");
  splitter1_->setHandleWidth(3);
  layout->addWidget(splitter1_);

  leftMain_ = new QWidget(splitter1_);
  leftMain_->setObjectName("LeftMain");
  auto* leftLayout = new QVBoxLayout(leftMain_);
  leftLayout->setContentsMargins(4, 4, 4, 4);
  splitter2_ = new QSplitter(Qt::Vertical, leftMain_);
  splitter2_->setObjectName("Splitter2");
  leftLayout->addWidget(splitter2_);
  leftTop_ = new QWidget(splitter2_);
  leftTop_->setObjectName("LeftTop");
  leftBottom_ = new QWidget(splitter2_);
  leftBottom_->setObjectName("LeftBottom");

  treeModel_ = new QFileSystemModel(this);
  treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  treeModel_->setRootPath(QDir::rootPath());
  stv1_ = new QTreeView(leftTop_);
  stv1_->setObjectName("STV1");
  stv1_->setModel(treeModel_);
  stv1_->setHeaderHidden(true);
  for (int c = 1; c < treeModel_->columnCount(); ++c)
    stv1_->hideColumn(c);
  stv1_->setIndentation(19);
  // The model reads and sorts folders in the background: keep a newly selected folder in view
  // while they arrive, but not once the user has had time to scroll the tree.
  auto follow = [this] {
    // SelectFolder opens a window of two seconds on this deadline. A folder that finishes loading
    // later than that no longer moves the tree.
    if (!followSelection_.hasExpired()) stv1_->scrollTo(stv1_->currentIndex());
  };
  QObject::connect(treeModel_, &QFileSystemModel::directoryLoaded, stv1_, follow);
  QObject::connect(treeModel_, &QAbstractItemModel::layoutChanged, stv1_, follow);
  auto* topLayout = new QVBoxLayout(leftTop_);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(stv1_);
  // Every change of the tree's current folder lists it, by mouse, by key or through SelectFolder.
  // Guarded is left out on purpose of silence: a folder that cannot be read brings no message. The
  // exception still has to stop here, because Qt does not support exceptions passing out of a
  // slot.
  QObject::connect(stv1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex&, const QModelIndex&) {
                     try {
                       RefreshList();
                     } catch (...) {
                       // The list keeps what it holds when the folder cannot be read.
                     }
                   });

  slv1_ = new TFileListView(leftBottom_);
  slv1_->Folder = [this] { return TreeFolder(); };
  slv1_->setHeaderLabels({"Name (Images)", "Size (KB)", "Type", "Modified"});
  slv1_->setColumnWidth(0, 160);
  slv1_->setColumnWidth(1, 60);
  slv1_->setColumnWidth(3, 120);
  slv1_->header()->setSectionsClickable(true);
  QObject::connect(slv1_->header(), &QHeaderView::sectionClicked, this,
                   [this](int column) { Guarded([this, column] { SLV1ColumnClick(column); }); });
  QObject::connect(slv1_, &QTreeWidget::itemSelectionChanged, this,
                   [this] { Guarded([this] { SLV1Change(); }); });
  auto* bottomLayout = new QVBoxLayout(leftBottom_);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->addWidget(slv1_);

  rightMain_ = new TPreviewPane(splitter1_);
  rightMain_->OnResize = [this] { Guarded([this] { RightMainResize(); }); };
  rightMain_->OnZoomChange = [this] { ShowZoomInStatus(); };
  setCentralWidget(central);

  auto* sb = statusBar();
  sb->setObjectName("SB1");
  // The panels are used by position: the first carries the lamp and the third the file count that
  // ShowRows writes. A change of order here has to be followed there.
  const int widths[5] = {25, 60, 80, 250, 50};
  for (int i = 0; i < 5; ++i) {
    panels_[i] = new QLabel(sb);
    panels_[i]->setObjectName(QString("SB1Panel%1").arg(i));
    panels_[i]->setFixedWidth(widths[i]);
    if (i < 3) panels_[i]->setAlignment(Qt::AlignCenter);
    sb->addWidget(panels_[i]);
  }
  led_ = new TALed(panels_[0]);
}

// Builds the menu bar, both context menus and the zoom keys. Menus and submenus are made when the
// first row that names them comes up, so the order of the table is the order on screen. The object
// names matter too: later code finds several actions by them.
void TForm1::BuildMenus() {
  // The command table: where each command sits and what it does. Commands whose windows do not
  // exist yet have no action and stay disabled.
  struct Command {
    const char* menu;     // top-level menu, "list" for the list/pane menu, "tree" for the tree's
    const char* submenu;  // or nullptr
    const char* caption;
    const char* name;
    QKeySequence key;
    std::function<void()> run;
  };
  // Goes back to column 0 before reading the folder again. The reset belongs to this command, as
  // RefreshList by itself keeps the chosen column; the other parts of sort_ are left as they are.
  auto refresh = [this] {
    sort_.column = 0;
    RefreshList();
  };
  const Command commands[] = {
      {"&File", nullptr, "Move files...", "Movefiles1", {}, [this] { ShowMover(); }},
      {"&File", "Edit File", "In Orvella", "InOrvella1", {}, [this] { EditInOrvella(); }},
      {"&File",
       "Edit File",
       "In External Editor",
       "InExternalEditor1",
       {},
       [this] { EditInExternalEditor(); }},
      {"&File", nullptr, "Rename File...", "RenameFile1", {}, [this] { RenameSelectedFile(); }},
      {"&File", nullptr, "Delete File", "DeleteFile1", {}, [this] { DeleteSelectedFiles(); }},
      {"&File",
       nullptr,
       "File Attributes...",
       "FileAttributes1",
       {},
       [this] { EditFileAttributes(); }},
      {"&File",
       nullptr,
       "Search Files...",
       "SearchFiles1",
       QKeySequence(Qt::Key_F3),
       [this] { ShowSearch(); }},
      {"&File",
       nullptr,
       "Printer Setup",
       "PrinterSetup1",
       {},
       [this] { RunPrinterSetup(ApplicationPrinter()); }},
      {"&File",
       nullptr,
       "Print Directory Listings",
       "PrintDirectoryListings1",
       {},
       [this] { PrintDirectoryListings(); }},
      {"&File", nullptr, "Set Preferences...", "SetPreferences1", {}, [this] { SetPreferences(); }},
      {"&File", nullptr, "Set Color...", "SetColor1", {}, [this] { ChooseBackgroundColor(); }},
      {"&File", nullptr, "Quit", "Quit1", {}, [this] { close(); }},
      {"&Edit",
       nullptr,
       "Open Orvella Editor",
       "OpenOrvellaEditor1",
       {},
       [this] { EditInOrvella(); }},
      {"&Edit",
       nullptr,
       "Open External Editor",
       "OpenExternalEditor1",
       {},
       [this] { EditInExternalEditor(); }},
      {"&Edit",
       nullptr,
       "Copy to clipboard",
       "Copytoclipboard1",
       {},
       [this] { CopyShownPicture(); }},
      {"&Bookmarks", nullptr, "Add Bookmark", "AddBookmark1", {}, [this] { AddBookmark(); }},
      {"&Bookmarks",
       nullptr,
       "Edit Bookmarks...",
       "EditBookmarks1",
       {},
       [this] { EditBookmarks(); }},
      {"&Tools", nullptr, "OrvMover", "OrvMover1", {}, [this] { ShowMover(); }},
      {"&Tools", nullptr, "OrvEditor", "OrvEditor1", {}, [this] { ShowEditor(); }},
      {"&Tools", nullptr, "OrvAlbums", "OrvAlbums1", {}, [this] { ShowAlbums(); }},
      {"&Tools", nullptr, "OrvConverter", "OrvConverter1", {}, [this] { ShowConverter(); }},
      {"&Tools", nullptr, "OrvSearch", "OrvSearch1", {}, [this] { ShowSearch(); }},
      {"&Tools",
       nullptr,
       "Thumbnail Explorer",
       "ThumbnailExplorer1",
       {},
       [this] { ShowThumbnails(); }},
      {"&Tools",
       nullptr,
       "ThumbOrv Creator",
       "ThumbOrvCreator1",
       {},
       [this] { ShowContactSheet(); }},
      {"&Help", nullptr, "Contents", "Contents1", QKeySequence(Qt::Key_F1), [this] { ShowHelp(); }},
      {"&Help", nullptr, "Search For Help On...", "SearchforHelpOn1", {}, [this] { SearchHelp(); }},
      {"&Help",
       nullptr,
       "How To Use Help...",
       "HowToUseHelp1",
       {},
       [this] { ShowHelp("using-help.html"); }},
      {"&Help",
       "Contacting us...",
       "Go to our web site",
       "Gotoourwebsite1",
       {},
       [this] { OpenUrl(QUrl(QString::fromStdString(Setting("Web Site")))); }},
      {"&Help",
       "Contacting us...",
       "email us",
       "emailus1",
       {},
       [this] { OpenUrl(QUrl("mailto:" + QString::fromStdString(Setting("Email")))); }},
      {"&Help",
       nullptr,
       "About Orvella",
       "AboutOrvella1",
       {},
       [this] {
         TfAbout about(this, ORV_FILE_VERSION, ORV_LEGAL_NOTICE);
         about.exec();
       }},
      {"list", nullptr, "Zoom In (+)", "ZoomIn1", QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
       [this] { FitToPane(); }},
      {"list", nullptr, "Zoom Out (-)", "ZoomOut1",
       QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), [this] { ZoomOut(); }},
      {"list", nullptr, "Edit with Orvella...", "EditwithOrvella1", QKeySequence(Qt::Key_F8),
       [this] { EditInOrvella(); }},
      {"list", nullptr, "Full Screen (F11)", "FullScreen1", QKeySequence(Qt::Key_F11),
       [this] { ShowFullScreen(); }},
      {"list",
       nullptr,
       "Edit with External Editor...",
       "EditwithExternalEditor1",
       {},
       [this] { EditInExternalEditor(); }},
      {"list", nullptr, "Convert with OrvConverter...", "ConvertwithOrvConverter1", {},
       [this] { ConvertInOrvConverter(); }},
      {"list", nullptr, "View All Files", "ViewAllFiles1", {}, nullptr},
      {"list", nullptr, "Refresh List (F5)", "Update1", QKeySequence(Qt::Key_F5), refresh},
      {"list", nullptr, "Rename File (F2)", "RenameFile2", QKeySequence(Qt::Key_F2),
       [this] { RenameSelectedFile(); }},
      {"list", nullptr, "Delete Files (Del)", "DeleteFiles1", QKeySequence(Qt::Key_Delete),
       [this] { DeleteSelectedFiles(); }},
      {"list",
       nullptr,
       "Image Properties...",
       "ImageProperties1",
       {},
       [this] { ShowImageProperties(); }},
      {"list",
       nullptr,
       "File Attributes...",
       "FileAttributes2",
       {},
       [this] { EditFileAttributes(); }},
      {"list",
       "Set As Wallpaper",
       "Centered",
       "Centered1",
       {},
       [this] { SetWallpaper(TWallpaperPlacement::Centered); }},
      {"list",
       "Set As Wallpaper",
       "Tiled",
       "Tiled1",
       {},
       [this] { SetWallpaper(TWallpaperPlacement::Tiled); }},
      {"list",
       "Set As Wallpaper",
       "Stretched",
       "Stretched1",
       {},
       [this] { SetWallpaper(TWallpaperPlacement::Stretched); }},
      {"list",
       nullptr,
       "Remove Wallpaper",
       "RemoveWallpaper1",
       {},
       [this] { SetWallpaper(TWallpaperPlacement::Removed); }},
      {"tree", nullptr, "Add Folder...", "AddFolder1", {}, [this] { AddFolder(); }},
      {"tree", nullptr, "Delete Folder", "DeleteFolder1", {}, [this] { DeleteFolder(); }},
      {"tree",
       nullptr,
       "Refresh",
       "Refresh1",
       {},
       [this] {
         QApplication::setOverrideCursor(Qt::WaitCursor);
         // The model does nothing when given the root path it already has, so the path is emptied
         // first and then set again.
         treeModel_->setRootPath(QString());
         treeModel_->setRootPath(QDir::rootPath());
         QApplication::restoreOverrideCursor();
       }},
  };
  // The preview's zoom keys, wherever the focus is in the window.
  const std::pair<QKeySequence, std::function<void()>> zoomKeys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ResetZoom(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_1), [this] { ZoomToActualSize(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomBySteps(1); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomBySteps(1); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomBySteps(-1); }},
  };
  // These actions sit in no menu; adding them to the window is what makes their shortcuts work.
  // Ctrl with the equals key is listed as well because on many keyboards the plus sign is Shift on
  // that key.
  for (const auto& [key, run] : zoomKeys) {
    auto* a = new QAction(this);
    a->setShortcut(key);
    addAction(a);
    // The init-capture copies the function, which is needed because zoomKeys is a local array and
    // is gone by the time a key is pressed.
    QObject::connect(a, &QAction::triggered, this, [this, run = run] { Guarded(run); });
  }
  auto* popup1 = new QMenu(this);
  popup1->setObjectName("PopupMenu1");
  auto* popup2 = new QMenu(this);
  popup2->setObjectName("PopupMenu2");
  // The two context menus are entered beforehand, so that rows marked "list" or "tree" find a menu
  // and never create one in the menu bar.
  std::map<std::string, QMenu*> menus = {{"list", popup1}, {"tree", popup2}};
  for (const Command& c : commands) {
    // A reference to the map's own pointer: an unknown name gives a null entry, which is then
    // filled in place. It stays valid when the submenu lookup below adds another entry, because a
    // std::map does not move its elements.
    QMenu*& top = menus[c.menu];
    if (top == nullptr) top = menuBar()->addMenu(c.menu);
    QMenu* target = top;
    if (c.submenu != nullptr) {
      // The key joins both names, such as "&File/Edit File", so submenus with the same caption
      // under different menus stay apart.
      QMenu*& sub = menus[std::string(c.menu) + "/" + c.submenu];
      if (sub == nullptr) sub = top->addMenu(c.submenu);
      target = sub;
    }
    QAction* a = target->addAction(c.caption);
    a->setObjectName(c.name);
    if (!c.key.isEmpty()) {
      a->setShortcut(c.key);
      addAction(a);  // the window sees keys before its controls
    }
    // This row has no run function and would be disabled by the last branch, so it has to be
    // caught first. It listens to toggled and not to triggered, so that a tick set by code counts
    // as well.
    if (std::string_view(c.name) == "ViewAllFiles1") {
      viewAllFiles_ = a;
      a->setCheckable(true);
      QObject::connect(a, &QAction::toggled, this,
                       [this](bool on) { Guarded([this, on] { SetViewAllFiles(on); }); });
    } else if (c.run) {
      // Marks the actions that the context menu may switch on and off. Those without a command
      // lack the mark and so are not enabled by accident when the menu closes.
      a->setProperty("works", true);
      QObject::connect(a, &QAction::triggered, this, [this, run = c.run] { Guarded(run); });
    } else {
      a->setEnabled(false);
    }
  }
  // The list's menu enables the commands for one file only when exactly one is selected, and
  // the deletion when any is; the keys and the other menus keep them enabled (the commands
  // check the selection themselves).
  QObject::connect(popup1, &QMenu::aboutToShow, this, [this] {
    const qsizetype selected = slv1_->selectedItems().size();
    for (const char* name : kOneFileCommands)
      if (auto* a = findChild<QAction*>(name); a && a->property("works").toBool())
        a->setEnabled(selected == 1);
    findChild<QAction*>("DeleteFiles1")->setEnabled(selected >= 1);
  });
  // The shortcuts belong to the same actions, and Qt ignores the shortcut of a disabled action.
  // Without this step, opening the menu with no file selected would leave F2 and F8 dead after it
  // closed.
  QObject::connect(popup1, &QMenu::aboutToHide, this, [this] {
    for (QAction* a : findChildren<QAction*>())
      if (a->property("works").toBool()) a->setEnabled(true);
  });
  // Hidden in the menu; the command itself works.
  findChild<QAction*>("SearchforHelpOn1")->setVisible(false);
  // The key has to be the exact menu text of the table, ampersand included; any other text would
  // yield a null entry.
  bookmarksMenu_ = menus["&Bookmarks"];
  bookmarksMenu_->setObjectName("Bookmarks1");
  // With no action to insert before, the separator goes to the end, below the two fixed commands.
  bookmarksMenu_->insertSeparator(nullptr);
  slv1_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in the widget's own coordinates and popup wants screen coordinates, hence
  // the mapping. The list and the preview share one menu, so a command chosen over the picture
  // works on the list's selection rules too.
  QObject::connect(slv1_, &QWidget::customContextMenuRequested, this,
                   [this, popup1](const QPoint& at) { popup1->popup(slv1_->mapToGlobal(at)); });
  stv1_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(stv1_, &QWidget::customContextMenuRequested, this,
                   [this, popup2](const QPoint& at) { popup2->popup(stv1_->mapToGlobal(at)); });
  rightMain_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(
      rightMain_, &QWidget::customContextMenuRequested, this,
      [this, popup1](const QPoint& at) { popup1->popup(rightMain_->mapToGlobal(at)); });
}

// An empty string means that no folder is selected. Callers must test for it before they build a
// path from it.
std::string TForm1::TreeFolder() const {
  const QModelIndex current = stv1_->currentIndex();
  return current.isValid() ? treeModel_->filePath(current).toStdString() : std::string();
}

// Runs a command and shows what it throws as a message. A command may have set the wait cursor
// before it failed, so one level of it is taken back before the box opens; if none is set, Qt
// ignores the call.
void TForm1::Guarded(const std::function<void()>& command) {
  RunGuarded(command, [this](const QString& message) {
    QApplication::restoreOverrideCursor();
    ShowMessage(message);
  });
}

// Makes a folder the tree's current one and gets it listed. A path the model does not know is
// passed over without a message, and the old folder stays.
void TForm1::SelectFolder(const std::string& folder) {
  const QModelIndex index = treeModel_->index(QString::fromStdString(folder));
  if (!index.isValid()) return;
  // Set before the selection changes, because the model may report loaded folders from then on and
  // the follow handler checks this deadline.
  followSelection_.setRemainingTime(2000);
  stv1_->scrollTo(index);
  // Qt reports no change when the current index is set to itself, so a folder that is already
  // selected has to be listed directly. On this path a read error reaches the caller; on the other
  // the tree's handler swallows it.
  if (stv1_->currentIndex() == index)
    RefreshList();
  else
    stv1_->setCurrentIndex(index);  // the tree's change lists the folder
}

void TForm1::FillFileList() {
  const std::string folder = TreeFolder();
  if (folder.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The rows are replaced only when the listing succeeds. On an error the old rows,
    // lastGoodFolder_ and the mover's folder all stay as they were, and the exception goes on to
    // the caller once the cursor is back.
    rows_ = ListFolder(folder, fileMask_, ViewAllFiles());
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  // closeEvent stores this folder when the tree has no selection at that moment.
  lastGoodFolder_ = folder;
  if (mover_ != nullptr) mover_->MainFolderChanged(folder);
}

void TForm1::RefreshList() {
  // Comes first because it can raise: the remembered name and the visible list are then still
  // untouched.
  FillFileList();
  // A file of the same name in another folder is another file: let the selection show it.
  lastShownName_.clear();
  ShowRows(false);
}

// The same files in a new order, so the selection is kept and the folder is not read again.
// RefreshList, by contrast, drops the selection.
void TForm1::SortList() {
  ShowRows(true);
}

void TForm1::ShowRows(bool keepSelection) {
  // Sorted in place, so rows_ is in the order handed to the list.
  SortRows(rows_, sort_);
  slv1_->SetRows(rows_, keepSelection);
  panels_[2]->setText(QString::number(rows_.size()) + " files");
}

// The tick of the menu action is the only record of this state; there is no separate flag to keep
// in step.
bool TForm1::ViewAllFiles() const {
  return viewAllFiles_->isChecked();
}

void TForm1::SetViewAllFiles(bool on) {
  if (SetCheckedOnce(viewAllFiles_, on)) return;
  auto caption = [this](bool all) {
    slv1_->headerItem()->setText(0, all ? "Name (All)" : "Name (Images)");
  };
  caption(on);
  // Kept for the error path, since the column has to be reset before RefreshList sorts by it.
  const int column = sort_.column;
  sort_.column = 0;
  try {
    RefreshList();
  } catch (...) {
    // The list stays as it was, and so do the tick and the caption that describe it.
    const QSignalBlocker block(viewAllFiles_);
    // With signals on, this change would call SetViewAllFiles again from inside the handler and
    // read the folder once more.
    viewAllFiles_->setChecked(!on);
    caption(!on);
    sort_.column = column;
    // Passed on after the state is put back, so that Guarded can still tell the user why the
    // folder could not be listed.
    throw;
  }
}

void TForm1::SLV1ColumnClick(int column) {
  ClickColumn(sort_, column);
  SortList();
}

// Only turns the stored types into the mask. The list shows the effect at the next FillFileList,
// so a caller that wants it at once has to refresh as well.
void TForm1::ApplyFileTypes() {
  fileMask_ = FileMaskFromTypes(Setting("FileTypes"));
}

// Handles the lines another start of the program hands over. Lines from which OpenMacroPath gets
// no path are ignored; otherwise a missing path gives a message, a folder is selected in the tree,
// and a file goes to the preview without a change of folder here.
void TForm1::OrvellaDdeServerExecuteMacro(const std::vector<std::string>& lines) {
  const auto path = OpenMacroPath(lines);
  if (!path) return;
  std::error_code ec;
  // The form with an error code does not raise, so a path that cannot be looked up is treated as
  // one that is not there.
  if (!std::filesystem::exists(*path, ec)) {
    // Another start handed over a file that is not there: say so rather than show nothing.
    ShowMessage(QString::fromStdString("Cannot open file " + *path));
    return;
  }
  if (std::filesystem::is_directory(*path, ec)) {
    SelectFolder(*path);  // a folder handed over is listed, as at a start
    return;
  }
  ShowPreview(*path);
}

// Drops are moved into the tree's folder, so there has to be one and it must still exist on disk.
// It is asked at the drag, at the drop and again before the move, as the folder can vanish in
// between.
bool TForm1::CanTakeDrops() const {
  std::error_code ec;
  const std::string folder = TreeFolder();
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// Checks only that the drag carries URLs; whether any of them names a local file is decided in
// dropEvent.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Files dragged from our own list already live in the tree's folder.
  if (event->mimeData()->hasUrls() && event->source() != slv1_ && CanTakeDrops())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  // Links to web pages and other remote addresses are left out, and a drop with nothing else in it
  // is refused.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  if (event->source() == slv1_ || paths.empty() || !CanTakeDrops()) {
    event->ignore();
    return;
  }
  // The files are moved: the source must not keep them as if they had been copied.
  event->setDropAction(Qt::MoveAction);
  event->accept();
  Guarded([&] { HandleDroppedFiles(paths); });
}

bool TForm1::HandleDroppedFiles(const std::vector<std::string>& paths) {
  // Without a folder the files would land wherever the program happens to run.
  if (!CanTakeDrops()) return false;
  // If the move raises, the cursor is not put back here; Guarded does that for dropEvent, and any
  // other caller has to do the same.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QList<QTreeWidgetItem*> selected = slv1_->selectedItems();
  // Read before the move, as the refresh below drops the selection. With several files selected,
  // the first in the selection counts.
  const std::string before = selected.isEmpty() ? "" : selected.first()->text(0).toStdString();
  const TDropResult result = MoveDroppedFiles(paths, TreeFolder(), before);
  QApplication::restoreOverrideCursor();
  for (const std::string& message : result.messages)
    ShowMessage(QString::fromStdString(message));
  // Goes back to the default order, direction included, and must come before the refresh that
  // sorts by it.
  sort_ = TSortState{};
  RefreshList();
  const QString target = QString::fromStdString(result.targetName);
  // Selects and previews the first row whose name begins with the target, whatever the case: "cat"
  // finds "Cat.jpg", or "catalog.png" if that row comes earlier. An empty target fits any name and
  // so picks the first row.
  for (int i = 0; i < slv1_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = slv1_->topLevelItem(i);
    if (!item->text(0).startsWith(target, Qt::CaseInsensitive)) continue;
    slv1_->clearSelection();
    item->setSelected(true);
    slv1_->scrollToItem(item);
    ShowPreview(AddBackslash(TreeFolder()) + item->text(0).toStdString());
    break;
  }
  // Says that the drop was taken up, not that each file was moved; single failures have been
  // reported as messages above.
  return true;
}

void TForm1::ShowHelp(const std::string& page, const std::string& anchor) {
  const std::string file = FindHelpPage(page);
  if (file.empty()) {
    ShowMessage("The help pages (" + QString::fromStdString(page) + ") are not installed.");
    return;
  }
  // The anchor is set as a fragment and not appended to the path, where fromLocalFile would treat
  // its "#" as part of the file name.
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
  if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
  if (!OpenUrl(url)) ShowMessage("Cannot open " + url.toString());
}

// Offers the topics found in the help index and opens the chosen one. When there are none,
// ShowHelp is left to open the page or report that it is not installed.
void TForm1::SearchHelp() {
  const std::string file = FindHelpPage("index.html");
  std::string html;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::vector<THelpTopic> topics = HelpTopics(html);
  if (topics.empty()) {
    ShowHelp();  // says what is missing
    return;
  }
  QStringList titles;
  for (const THelpTopic& t : topics)
    titles << QString::fromStdString(t.title);
  const QString chosen = ChooseHelpTopic(titles);
  if (chosen.isEmpty()) return;
  // The chooser's field can be edited, so the answer may be a few typed words instead of a listed
  // title. It is therefore matched against the topics again, and the first hit is opened.
  const std::vector<THelpTopic> found = MatchingTopics(topics, chosen.toStdString());
  if (found.empty()) {
    ShowMessage("No help topic matches \"" + chosen + "\"");
    return;
  }
  ShowHelp("index.html", found.front().anchor);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The window sees the number pad's + and - before its controls: some keyboard set-ups never
  // turn them into the menu's shortcuts, and the list would take them for itself.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only the number pad is handled here; plus and minus from the main keys go on to the focused
    // control. Keys meant for dialogs and tool windows have been sorted out by the window test
    // above.
    if (key->modifiers() & Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Plus) {
        Guarded([this] { FitToPane(); });
        // Returning true ends the event, so the focused control does not act on the same key as
        // well.
        return true;
      }
      if (key->key() == Qt::Key_Minus) {
        Guarded([this] { ZoomOut(); });
        return true;
      }
    }
  }
  // A double-click on the picture shows it full screen.
  if (event->type() == QEvent::MouseButtonDblClick &&
      watched == rightMain_->PGImage1()->PicBox()) {
    Guarded([this] { ShowFullScreen(); });
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Puts the window at its stored place, adjusted to fit the screen. It runs in the constructor, at
// the first show and perhaps once more after the frame arrives, so it has to give a sound result
// with and without a frame.
void TForm1::PlaceStoredGeometry() {
  const TWindowRect stored{IntSetting("Left"), IntSetting("Top"), IntSetting("Width"),
                           IntSetting("Height")};
  const TWindowRect fallback{0, 0, std::stoi(SettingDefault("Width")),
                             std::stoi(SettingDefault("Height"))};
  // No screen holds the stored corner when, for example, a second monitor has been unplugged; the
  // primary screen is used then. With no screen at all only the default size is applied.
  const QScreen* screen = QGuiApplication::screenAt(QPoint(stored.left, stored.top));
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    resize(fallback.width, fallback.height);
    return;
  }
  // The frame, once the window system has given the window one, has to fit as well.
  const QRect frame = frameGeometry(), inner = geometry();
  // Shrinks the free area by the frame's borders. With a 30 pixel title bar and 4 pixels on the
  // other sides, 1920 x 1080 becomes 1912 x 1046 starting at (4, 30). Before the window is framed
  // the differences are zero and nothing changes.
  const QRect free = screen->availableGeometry().adjusted(
      inner.left() - frame.left(), inner.top() - frame.top(), inner.right() - frame.right(),
      inner.bottom() - frame.bottom());
  const TWindowRect r =
      PlaceOnScreen(stored, {free.left(), free.top(), free.width(), free.height()}, fallback);
  // Once framed, the rectangle is meant for the client area, which is what setGeometry takes;
  // move, used below, places the corner of the frame.
  if (frame != inner) {
    setGeometry(r.left, r.top, r.width, r.height);
    return;
  }
  // Not framed yet: the position names the frame's corner, so that a window manager puts the
  // title bar, not the client area, there (see also showEvent).
  resize(r.width, r.height);
  move(r.left, r.top);
}

bool TForm1::ShowArgument(const std::string& argument) {
  namespace fs = std::filesystem;
  if (argument.empty()) return false;
  std::error_code ec;
  // Makes the path absolute and resolves dots by text alone: "photos/../cat.jpg" started in
  // "/home" becomes "/home/cat.jpg". The parent folder needed below can then be read off even from
  // a bare file name.
  const fs::path given = fs::absolute(argument, ec).lexically_normal();
  if (ec) return false;
  if (IsReadableFolder(given.string())) {
    SelectFolder(given.string());  // a folder: list it
    return true;
  }
  // A file that is not there is reported once its folder is listed; one that cannot even be
  // looked up is not.
  const fs::file_type type = fs::status(given, ec).type();
  if ((ec && type != fs::file_type::not_found) || !IsReadableFolder(given.parent_path().string()))
    return false;
  // The folder comes before the preview, because listing it clears lastShownName_ and the
  // selection.
  SelectFolder(given.parent_path().string());
  ShowPreview(AddBackslash(TreeFolder()) + given.filename().string());
  return true;
}

void TForm1::ShowStartFolder() {
  // Only a single argument is looked at. With none, with several, or with one that cannot be
  // shown, the stored folder is used.
  if (arguments_.size() == 1 && ShowArgument(arguments_[0])) return;
  // A stored folder that is gone or cannot be read falls back to the home folder.
  std::string folder = ExpandDefaultFolder(Setting("Directory"));
  if (!IsReadableFolder(folder)) folder = QDir::homePath().toStdString();
  // If even the home folder cannot be read, nothing is selected and the list stays empty.
  if (IsReadableFolder(folder)) SelectFolder(folder);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!restoredSplit_) {
    // Now the splitters have their real size, so the stored sizes hold to the pixel.
    restoredSplit_ = true;
    const int leftWidth = IntSetting("LeftWidth"), leftHeight = IntSetting("LeftHeight");
    // The second pane gets what is left: a stored 300 in a width of 1000 gives 300 and 700. A
    // stored 1200 would leave -200, so the limit of 1 keeps the size positive.
    splitter1_->setSizes({leftWidth, std::max(1, splitter1_->width() - leftWidth)});
    splitter2_->setSizes({leftHeight, std::max(1, splitter2_->height() - leftHeight)});
  }
  // A window gets further show events, for instance after being hidden, and those must not move it
  // or list the start folder again.
  if (shownOnce_) return;
  shownOnce_ = true;
  PlaceStoredGeometry();  // again, in case the frame is known already
  // A window manager frames the window a moment after it shows; then the frame has to fit too.
  if (frameGeometry() == geometry())
    QTimer::singleShot(kFrameWait, this, [this] {
      // Acts only if a frame has appeared by now and sticks out of the screen, so a window that
      // already fits is not moved. The timer is bound to this window and does not fire once it is
      // destroyed.
      if (frameGeometry() != geometry() &&
          !screen()->availableGeometry().contains(frameGeometry()))
        PlaceStoredGeometry();
    });
  // Has to come before the start folder, whose listing already filters by this mask.
  ApplyFileTypes();
  Guarded([this] { ShowStartFolder(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  slv1_->clearSelection();
  // Stopped before the tool windows and viewers go, so that no tick steps the show while they are
  // being closed.
  timer1_->stop();
  CloseToolWindows();  // the program ends with its main window
  rightMain_->HideViewers();
  // An error while writing gives a message and skips the settings that would follow, but the
  // window closes all the same.
  Guarded([this] {
    WriteSetting("LeftWidth", std::to_string(splitter1_->sizes().value(0)));
    WriteSetting("LeftHeight", std::to_string(splitter2_->sizes().value(0)));
    WriteSetting("Seconds", std::to_string(seconds_->value()));
    // Without a selected folder the last one listed keeps the next start in place.
    const std::string folder = TreeFolder().empty() ? lastGoodFolder_ : TreeFolder();
    if (!folder.empty()) WriteSetting("Directory", folder);
    const QRect g = geometry();
    WriteSetting("Left", std::to_string(g.left()));
    WriteSetting("Top", std::to_string(g.top()));
    WriteSetting("Width", std::to_string(g.width()));
    WriteSetting("Height", std::to_string(g.height()));
    // Written only after a change in this session; otherwise a stored -1, meaning no colour
    // chosen, would be replaced by the palette's present colour.
    if (colorChanged_) {
      const QColor c = rightMain_->palette().color(QPalette::Window);
      // Red goes into the lowest byte, as the constructor expects: red 16, green 32 and blue 48
      // give 16 + 8192 + 3145728 = 3153936.
      WriteSetting("BG Color", std::to_string(c.red() | (c.green() << 8) | (c.blue() << 16)));
    }
  });
  QMainWindow::closeEvent(event);
}

}  // namespace orv
