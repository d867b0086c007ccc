#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/settings_store.h"
#include "ui/pg_image.h"

namespace orv {

namespace {

constexpr const char* kVersionCaption = "Orvella 7.5";

std::string Setting(const std::string& name) {
  return ReadSetting(name, SettingDefault(name));
}
int IntSetting(const std::string& name) {
  return ReadIntSetting(name, std::stoi(SettingDefault(name)));
}

// The modified time as the list shows it: short date and long time, without the time at
// exactly midnight.
QString ModifiedText(std::filesystem::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const QDateTime when = QDateTime::fromSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
  const QLocale locale;
  QString text = locale.toString(when.date(), QLocale::ShortFormat);
  if (when.time() != QTime(0, 0)) text += " " + locale.toString(when.time(), QLocale::LongFormat);
  return text;
}

}  // namespace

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

TForm1::TForm1(const std::vector<std::string>& arguments) : arguments_(arguments) {
  setObjectName("Form1");
  setWindowTitle(QString(kVersionCaption) + " by Marrowfield Software");
  BuildLayout();
  BuildMenus();
  setGeometry(IntSetting("Left"), IntSetting("Top"), IntSetting("Width"), IntSetting("Height"));
  leftMain_->resize(IntSetting("LeftWidth"), leftMain_->height());
  splitter1_->setSizes({IntSetting("LeftWidth"), std::max(1, width() - IntSetting("LeftWidth"))});
  splitter2_->setSizes(
      {IntSetting("LeftHeight"), std::max(1, height() - IntSetting("LeftHeight"))});
  seconds_->setValue(std::clamp(IntSetting("Seconds"), 1, 60));
  const int bg = IntSetting("BG Color");
  if (bg != -1) {
    QPalette pal = rightMain_->palette();
    pal.setColor(QPalette::Window, QColor(bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF));
    rightMain_->setPalette(pal);
  }
}

TForm1::~TForm1() = default;

void TForm1::BuildLayout() {
  auto* toolBar = addToolBar("ToolBar1");
  toolBar->setObjectName("ToolBar1");
  toolBar->setMovable(false);
  struct Button {
    const char* name;
    const char* hint;
  };
  const Button buttons[] = {{"PreviousImageButton", "Previous Image"},
                            {"NextImageButton", "Next Image"}};
  for (const Button& b : buttons) {
    QAction* a = toolBar->addAction(b.hint);
    a->setObjectName(b.name);
    a->setToolTip(b.hint);
    a->setEnabled(false);  // the slide show comes with its own window work
  }
  toolBar->addSeparator();
  seconds_ = new QSpinBox(toolBar);
  seconds_->setObjectName("UpDown1");
  seconds_->setRange(1, 60);
  seconds_->setValue(4);
  seconds_->setWrapping(false);
  auto* secondsText = new QLineEdit(toolBar);
  secondsText->setObjectName("Seconds");
  secondsText->setReadOnly(true);
  secondsText->setFixedWidth(24);
  secondsText->setText("4");
  QObject::connect(seconds_, &QSpinBox::valueChanged, secondsText,
                   [secondsText](int v) { secondsText->setText(QString::number(v)); });
  toolBar->addWidget(secondsText);
  toolBar->addWidget(seconds_);
  const Button tools[] = {{"OrvellaBtn", "Run a Orvella"},
                          {"MoveButton", "OrvMover"},
                          {"tbAcquire", "Image Editor / Acquire Images from Twain Device"},
                          {"tbPhotoAlbum", "OrvAlbums"},
                          {"ToolButton1", "OrvConverter"},
                          {"SearchButton", "Search Engine"},
                          {"tbThumbOrv", "Thumbnail Explorer"},
                          {"ToolButton5", "ThumbOrv Creator"},
                          {"SetColor", "Set Background Color"},
                          {"AutoZoom", "Auto Zoom"},
                          {"CopyClipButton", "Copy To Clipboard"}};
  for (const Button& b : tools) {
    QAction* a = toolBar->addAction(b.hint);
    a->setObjectName(b.name);
    a->setToolTip(b.hint);
    a->setEnabled(false);  // their windows do not exist yet
  }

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
  auto* topLayout = new QVBoxLayout(leftTop_);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(stv1_);
  QObject::connect(stv1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex&, const QModelIndex&) {
                     try {
                       RefreshList();
                     } catch (...) {
                       // The list keeps what it holds when the folder cannot be read.
                     }
                   });

  slv1_ = new QTreeWidget(leftBottom_);
  slv1_->setObjectName("SLV1");
  slv1_->setRootIsDecorated(false);
  slv1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  slv1_->setHeaderLabels({"Name (Images)", "Size (KB)", "Type", "Modified"});
  slv1_->setColumnWidth(0, 160);
  slv1_->setColumnWidth(1, 60);
  slv1_->setColumnWidth(3, 120);
  slv1_->header()->setSectionsClickable(true);
  QObject::connect(slv1_->header(), &QHeaderView::sectionClicked, this,
                   [this](int column) { SLV1ColumnClick(column); });
  auto* bottomLayout = new QVBoxLayout(leftBottom_);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->addWidget(slv1_);

  rightMain_ = new QWidget(splitter1_);
  rightMain_->setObjectName("RightMain");
  rightMain_->setAutoFillBackground(true);
  pgImage1_ = new TPGImage(rightMain_);
  pgImage1_->setObjectName("PGImage1");
  pgImage1_->setFrameShape(QFrame::NoFrame);
  pgImage1_->SetAutoSize(true);
  pgImage1_->SetStretch(TStretch::sAlwaysKAR);
  pgImage1_->SetShowHourGlass(false);
  pgImage1_->SetUseThread(false);
  pgImage1_->SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  pgImage1_->move(4, 4);
  pgImage1_->hide();
  setCentralWidget(central);

  auto* sb = statusBar();
  sb->setObjectName("SB1");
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

void TForm1::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  QAction* quit = file->addAction("Quit");
  quit->setObjectName("Quit1");
  QObject::connect(quit, &QAction::triggered, this, &QWidget::close);
  auto* popup = new QMenu(this);
  popup->setObjectName("PopupMenu1");
  viewAllFiles_ = popup->addAction("View All Files");
  viewAllFiles_->setObjectName("ViewAllFiles1");
  viewAllFiles_->setCheckable(true);
  QObject::connect(viewAllFiles_, &QAction::toggled, this,
                   [this](bool on) { SetViewAllFiles(on); });
  QAction* refresh = popup->addAction("Refresh List (F5)");
  refresh->setObjectName("Update1");
  refresh->setShortcut(Qt::Key_F5);
  addAction(refresh);
  QObject::connect(refresh, &QAction::triggered, this, [this] {
    sort_.column = 0;
    RefreshList();
  });
  slv1_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(slv1_, &QWidget::customContextMenuRequested, this,
                   [this, popup](const QPoint& at) { popup->popup(slv1_->mapToGlobal(at)); });
}

std::string TForm1::TreeFolder() const {
  const QModelIndex current = stv1_->currentIndex();
  return current.isValid() ? treeModel_->filePath(current).toStdString() : std::string();
}

void TForm1::SelectFolder(const std::string& folder) {
  const QModelIndex index = treeModel_->index(QString::fromStdString(folder));
  if (!index.isValid()) return;
  stv1_->scrollTo(index);
  if (stv1_->currentIndex() == index)
    RefreshList();
  else
    stv1_->setCurrentIndex(index);  // the tree's change lists the folder
}

void TForm1::FillFileList() {
  const std::string folder = TreeFolder();
  if (folder.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  slv1_->setUpdatesEnabled(false);
  try {
    rows_ = ListFolder(folder, fileMask_, ViewAllFiles());
  } catch (...) {
    slv1_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    throw;
  }
  slv1_->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void TForm1::RefreshList() {
  FillFileList();
  SortRows(rows_, sort_);
  slv1_->setUpdatesEnabled(false);
  slv1_->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows_.size()));
  for (const TFileRow& r : rows_) {
    auto* item = new QTreeWidgetItem(
        {QString::fromStdString(r.name), QString::fromStdString(SizeText(r.size)),
         QString::fromStdString(TypeText(r.name)), ModifiedText(r.modified)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    items.push_back(item);
  }
  slv1_->addTopLevelItems(items);
  slv1_->setUpdatesEnabled(true);
  panels_[2]->setText(QString::number(rows_.size()) + " files");
}

bool TForm1::ViewAllFiles() const {
  return viewAllFiles_->isChecked();
}

void TForm1::SetViewAllFiles(bool on) {
  if (viewAllFiles_->isChecked() != on) {
    viewAllFiles_->setChecked(on);  // comes back here through the toggle
    return;
  }
  slv1_->headerItem()->setText(0, on ? "Name (All)" : "Name (Images)");
  sort_.column = 0;
  RefreshList();
}

void TForm1::SLV1ColumnClick(int column) {
  ClickColumn(sort_, column);
  RefreshList();
}

void TForm1::ApplyFileTypes() {
  fileMask_ = FileMaskFromTypes(Setting("FileTypes"));
}

void TForm1::OrvellaDdeServerExecuteMacro(const std::vector<std::string>& lines) {
  if (auto path = OpenMacroPath(lines)) ShowPreview(*path);
}

void TForm1::ShowPreview(const std::string& fileName) {
  currentFileName_ = fileName;
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  ApplyFileTypes();
  if (arguments_.size() == 1) {
    const std::filesystem::path file = std::filesystem::absolute(arguments_[0]);
    SelectFolder(file.parent_path().string());
    ShowPreview(AddBackslash(TreeFolder()) + file.filename().string());
  } else {
    const std::string folder = ExpandDefaultFolder(Setting("Directory"));
    if (std::filesystem::is_directory(folder)) SelectFolder(folder);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  slv1_->clearSelection();
  WriteSetting("LeftWidth", std::to_string(splitter1_->sizes().value(0)));
  WriteSetting("LeftHeight", std::to_string(splitter2_->sizes().value(0)));
  WriteSetting("Seconds", std::to_string(seconds_->value()));
  WriteSetting("Directory", TreeFolder());
  const QRect g = geometry();
  WriteSetting("Left", std::to_string(g.left()));
  WriteSetting("Top", std::to_string(g.top()));
  WriteSetting("Width", std::to_string(g.width()));
  WriteSetting("Height", std::to_string(g.height()));
  if (colorChanged_) {
    const QColor c = rightMain_->palette().color(QPalette::Window);
    WriteSetting("BG Color", std::to_string(c.red() | (c.green() << 8) | (c.blue() << 16)));
  }
  QMainWindow::closeEvent(event);
}

}  // namespace orv
