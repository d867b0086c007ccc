/*
 * Shows the contact sheet settings in a four-page window and converts between its controls and a
 * TContactSheetOptions. The constructor sets the default hooks for messages, the file dialog and
 * the colour choice, then builds the pages, which fill the control pointers. Options() and
 * SetOptions() go through those same pointers, so a setting added to a page needs a line in both.
 * The hooks are read at the moment of use, so one replaced after construction takes effect. The
 * size is the one number in a plain edit: CheckSize corrects it when the edit loses focus, and
 * Options() checks it again.
 */
#include "tools/ui/contact_sheet_options.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/data_folders.h"
#include "ui/guarded.h"
#include "ui/pg_file_dialog.h"
#include "ui/typed_digits.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// fromStdString decodes UTF-8, the counterpart of the toStdString calls in Options(), so names and
// paths beyond ASCII survive the round trip.
QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

QColor ToQColor(TColor c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// An edit with its up-down as one spin box: the box carries the up-down's name, its edit the
// edit's.
QSpinBox* UpDown(const char* editName, const char* upDownName, int low, int high, int step,
                 int value, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(upDownName);
  // The range must come before the value: a new QSpinBox runs from 0 to 99 and would cut a larger
  // start value down to 99.
  box->setRange(low, high);
  box->setSingleStep(step);
  box->setValue(value);
  // QSpinBox keeps its line edit as a child and offers lineEdit() to subclasses only, so the edit
  // is looked up among the children.
  if (auto* edit = box->findChild<QLineEdit*>()) edit->setObjectName(editName);
  return box;
}

QCheckBox* CheckBox(const char* name, const char* caption, bool on, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(on);
  return box;
}

QLineEdit* Edit(const char* name, const std::string& text, QWidget* parent) {
  auto* edit = new QLineEdit(Text(text), parent);
  edit->setObjectName(name);
  return edit;
}

QFontComboBox* FontList(const char* name, const std::string& family, QWidget* parent) {
  auto* list = new QFontComboBox(parent);
  list->setObjectName(name);
  // Only the family matters here; size and colour have controls of their own beside the list.
  list->setCurrentFont(QFont(Text(family)));
  return list;
}

}  // namespace

// --- Colour button ---

TSheetColorButton::TSheetColorButton(const QString& caption, TColor color, QWidget* parent)
    : QPushButton(caption, parent), color_(color) {
  // The initialiser only stores the colour; this call also masks it and paints the button.
  SetColor(color);
  connect(this, &QPushButton::clicked, this, [this] {
    // Without a hook a click does nothing, and an empty result (a cancelled choice) keeps the
    // present colour.
    if (!PickColor) return;
    if (const std::optional<TColor> chosen = PickColor(color_)) SetColor(*chosen);
  });
}

void TSheetColorButton::SetColor(TColor color) {
  // Keeps the three colour bytes and drops the top one: 0xFF102030 is stored as 0x102030.
  color_ = color & 0xFFFFFF;
  const QColor c = ToQColor(color_);
  // The caption stays readable on dark and light colours alike.
  const QString ink = c.lightness() < 128 ? "white" : "black";
  setStyleSheet(QString("background-color: %1; color: %2; border: 1px solid gray; padding: 3px;")
                    .arg(c.name(), ink));
}

// --- Options window ---

TfrmThumbOrvOptions::TfrmThumbOrvOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("frmThumbOrvOptions");
  setWindowTitle("ThumbOrv Options");
  // On top but not modal: the other windows stay usable while this one remains in view. Changing a
  // window flag hides a window already shown, so it is done here, before the first show.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  ShowMessage = [this](const QString& text) {
    QMessageBox::information(this, windowTitle(), text);
  };
  RunFileDialog = [](TPGOpenDialog& d) { return d.Execute(); };
  PickColor = [this](TColor start) -> std::optional<TColor> {
    const QColor c =
        QColorDialog::getColor(ToQColor(start), this, QString(), QColorDialog::DontUseNativeDialog);
    // QColorDialog gives an invalid colour when the user cancels; passing it on as nullopt keeps
    // it from being taken for a real choice.
    if (!c.isValid()) return std::nullopt;
    return RGB(static_cast<uint32_t>(c.red()), static_cast<uint32_t>(c.green()),
               static_cast<uint32_t>(c.blue()));
  };
  // One dialog, owned by the window, serves every browse.
  openDialog_ = new TPGOpenDialog(this);
  openDialog_->setObjectName("PGOpenDialog1");

  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  // Each page builder also sets the member pointers that Options() and SetOptions() use without a
  // null check, so all four have to run before either is called. addTab makes the tab widget the
  // page's parent.
  pages_->addTab(BasicPage(), "Basic");
  pages_->addTab(BackgroundPage(), "Background");
  pages_->addTab(BorderPage(), "Border FX");
  pages_->addTab(TitlePage(), "Title/Footer");
  layout->addWidget(pages_);
}

TfrmThumbOrvOptions::~TfrmThumbOrvOptions() = default;

TSheetColorButton* TfrmThumbOrvOptions::ColorButton(const char* name, const QString& caption,
                                                    TColor color, QWidget* parent) {
  auto* button = new TSheetColorButton(caption, color, parent);
  button->setObjectName(name);
  // Through the window's hook as it is when clicked, so a test's replacement counts.
  button->PickColor = [this](TColor start) {
    // An empty window hook counts as a cancelled choice, where calling it would throw
    // std::bad_function_call.
    return PickColor ? PickColor(start) : std::optional<TColor>();
  };
  return button;
}

QWidget* TfrmThumbOrvOptions::BasicPage() {
  // The start values come from a default-constructed options value, here and on the other pages,
  // so a changed default needs no edit in this window.
  const TContactSheetOptions d;
  auto* page = new QWidget(this);
  page->setObjectName("tsBasic");
  auto* form = new QFormLayout(page);
  eSize_ = Edit("eSize", std::to_string(d.size), page);
  eSize_->setToolTip("ThumbOrv Size (pixels)");
  AcceptTypedDigitsOnly(eSize_, true);
  // Sends the edit's events through eventFilter first, which is how leaving the field leads to
  // CheckSize.
  eSize_->installEventFilter(this);
  form->addRow("ThumbOrv Size", eSize_);
  udCols_ = UpDown("eCols", "udCols", kMinSheetColumns, kMaxSheetColumns, 1, d.columns, page);
  form->addRow("Columns", udCols_);
  udHSpace_ = UpDown("eHSpace", "udHSpace", kMinSheetHSpace, kMaxSheetSpace, kSheetSpaceStep,
                     d.hSpace, page);
  form->addRow("Horizontal Spacing", udHSpace_);
  udVSpace_ = UpDown("eVSpace", "udVSpace", kMinSheetVSpace, kMaxSheetSpace, kSheetSpaceStep,
                     d.vSpace, page);
  form->addRow("Vertical Spacing", udVSpace_);
  bgColor_ = ColorButton("cbtnBGColor", "Background Color", d.backgroundColor, page);
  fontColor_ = ColorButton("cbtnFontColor", "Text Color", d.textColor, page);
  auto* colors = new QHBoxLayout;
  colors->addWidget(bgColor_);
  colors->addWidget(fontColor_);
  form->addRow(colors);
  fileNames_ = CheckBox("cbIncFileNames", "Include Filenames", d.includeFileNames, page);
  form->addRow(fileNames_);
  autoSharpen_ = CheckBox("cbAutoSharpen", "Auto Sharpen", d.autoSharpen, page);
  form->addRow(autoSharpen_);
  sharpening_ = new QSlider(Qt::Horizontal, page);
  sharpening_->setObjectName("tbSharpeningFactor");
  // Range before value here too, since a slider also clamps what it is given.
  sharpening_->setRange(kMinSharpening, kMaxSharpening);
  sharpening_->setValue(d.sharpeningFactor);
  auto* slider = new QHBoxLayout;
  slider->addWidget(new QLabel("Min", page));
  slider->addWidget(sharpening_, 1);
  slider->addWidget(new QLabel("Max", page));
  form->addRow("Sharpening Factor", slider);
  connect(autoSharpen_, &QCheckBox::toggled, sharpening_, &QWidget::setEnabled);
  // toggled fires only on a change, and the box got its start state before the connection, so the
  // slider's first state is set by hand. Later changes, including those from SetOptions(), arrive
  // through the signal.
  sharpening_->setEnabled(autoSharpen_->isChecked());
  return page;
}

QWidget* TfrmThumbOrvOptions::BackgroundPage() {
  const TContactSheetOptions d;
  auto* page = new QWidget(this);
  page->setObjectName("tsBackground");
  auto* layout = new QVBoxLayout(page);
  useBGImage_ = CheckBox("cbUseBGImage", "Use Image for Background", d.useBackgroundImage, page);
  layout->addWidget(useBGImage_);
  layout->addWidget(new QLabel("Image File for Background", page));
  auto* row = new QHBoxLayout;
  eBGImage_ = Edit("eBGImage", d.backgroundImage, page);
  row->addWidget(eBGImage_, 1);
  auto* browse = new QPushButton("...", page);
  browse->setObjectName("btnBGImage");
  connect(browse, &QPushButton::clicked, this,
          [this] { RunGuarded([this] { ChooseBackgroundImage(); }, ShowMessage); });
  row->addWidget(browse);
  layout->addLayout(row);
  layout->addStretch();
  return page;
}

QWidget* TfrmThumbOrvOptions::BorderPage() {
  const TContactSheetOptions d;
  auto* page = new QWidget(this);
  page->setObjectName("tsBorderFX");
  auto* layout = new QVBoxLayout(page);
  // The box does not disable the colour button: the border colour can be set, and Options()
  // returns it, while the border is off.
  addBorder_ = CheckBox("cbAddBorder", "Add Border", d.addBorder, page);
  borderColor_ = ColorButton("cbtnBorderColor", "Border Color", d.borderColor, page);
  auto* row = new QHBoxLayout;
  row->addWidget(addBorder_);
  row->addWidget(borderColor_);
  layout->addLayout(row);
  dropShadow_ = CheckBox("cbDropShadow", "Add Shadow", d.dropShadow, page);
  layout->addWidget(dropShadow_);
  bevel_ = CheckBox("cbBevel", "3D Bevel", d.bevel, page);
  layout->addWidget(bevel_);
  layout->addStretch();
  return page;
}

QWidget* TfrmThumbOrvOptions::TitlePage() {
  const TContactSheetOptions d;
  auto* page = new QWidget(this);
  page->setObjectName("tsTitleFooter");
  auto* layout = new QVBoxLayout(page);
  // The fields are references to the window's member pointers, so the assignments in the loop set
  // title_, footer_ and the others themselves. With plain pointers only the local copies would be
  // set.
  struct Line {
    QCheckBox*& include;
    QFontComboBox*& font;
    QSpinBox*& size;
    TSheetColorButton*& color;
    QLineEdit*& text;
  };
  // Row 0 is the title and row 1 the footer, as in the arrays below. Within a row the order is
  // check box, font list, size edit, size spin box, colour button, text edit; the loop picks them
  // by position.
  const char* names[2][6] = {
      {"cbTitle", "fcbTitle", "eTitleSize", "udTitleSize", "cbtnTitleColor", "eTitle"},
      {"cbFooter", "fcbFooter", "eFooterSize", "udFooterSize", "cbtnFooterColor", "eFooter"}};
  const char* captions[2] = {"Include Title", "Include Footer"};
  const bool on[2] = {d.includeTitle, d.includeFooter};
  const TSheetFont* fonts[2] = {&d.titleFont, &d.footerFont};
  const std::string* texts[2] = {&d.title, &d.footer};
  Line lines[2] = {{title_, titleFont_, udTitleSize_, titleColor_, eTitle_},
                   {footer_, footerFont_, udFooterSize_, footerColor_, eFooter_}};
  for (int i = 0; i < 2; ++i) {
    const char* const* n = names[i];
    lines[i].include = CheckBox(n[0], captions[i], on[i], page);
    lines[i].font = FontList(n[1], fonts[i]->name, page);
    lines[i].size =
        UpDown(n[2], n[3], kMinSheetFontSize, kMaxSheetFontSize, 1, fonts[i]->size, page);
    lines[i].color = ColorButton(n[4], "Color", fonts[i]->color, page);
    lines[i].text = Edit(n[5], *texts[i], page);
    auto* row = new QHBoxLayout;
    row->addWidget(lines[i].include);
    row->addWidget(lines[i].font, 1);
    row->addWidget(lines[i].size);
    row->addWidget(lines[i].color);
    layout->addLayout(row);
    layout->addWidget(lines[i].text);
  }
  layout->addStretch();
  return page;
}

// --- Reading and writing the settings ---

TContactSheetOptions TfrmThumbOrvOptions::Options() const {
  TContactSheetOptions o;
  // No control on these pages holds this setting: it is asked of RotatePhotos() at each call, and
  // SetOptions() leaves it out.
  o.upright = RotatePhotos();
  int size = 0;
  // The edit may still hold unchecked text, for example while it has the focus. Anything but a
  // whole number from kMinSheetCell to kMaxSheetCell, both included, silently becomes the default
  // size. WholeNumber comes first, so the range is tested only on a number it accepted.
  o.size = WholeNumber(eSize_->text(), size) && size >= kMinSheetCell && size <= kMaxSheetCell
               ? size
               : TContactSheetOptions{}.size;
  o.columns = udCols_->value();
  o.hSpace = udHSpace_->value();
  o.vSpace = udVSpace_->value();
  o.backgroundColor = bgColor_->Color();
  o.textColor = fontColor_->Color();
  o.includeFileNames = fileNames_->isChecked();
  o.autoSharpen = autoSharpen_->isChecked();
  o.sharpeningFactor = sharpening_->value();
  o.useBackgroundImage = useBGImage_->isChecked();
  o.backgroundImage = eBGImage_->text().toStdString();
  o.addBorder = addBorder_->isChecked();
  o.borderColor = borderColor_->Color();
  o.dropShadow = dropShadow_->isChecked();
  o.bevel = bevel_->isChecked();
  o.includeTitle = title_->isChecked();
  // The braces follow TSheetFont's order: name, size, colour.
  o.titleFont = {titleFont_->currentFont().family().toStdString(), udTitleSize_->value(),
                 titleColor_->Color()};
  o.title = eTitle_->text().toStdString();
  o.includeFooter = footer_->isChecked();
  o.footerFont = {footerFont_->currentFont().family().toStdString(), udFooterSize_->value(),
                  footerColor_->Color()};
  o.footer = eFooter_->text().toStdString();
  return o;
}

void TfrmThumbOrvOptions::SetOptions(const TContactSheetOptions& o) {
  // The size goes in as it is, even out of range, and is checked only by CheckSize or Options().
  // The spin boxes and the slider clamp instead: more columns than kMaxSheetColumns show as
  // kMaxSheetColumns.
  eSize_->setText(QString::number(o.size));
  udCols_->setValue(o.columns);
  udHSpace_->setValue(o.hSpace);
  udVSpace_->setValue(o.vSpace);
  bgColor_->SetColor(o.backgroundColor);
  fontColor_->SetColor(o.textColor);
  fileNames_->setChecked(o.includeFileNames);
  // When this changes the box, its toggled signal also enables or disables the sharpening slider.
  autoSharpen_->setChecked(o.autoSharpen);
  sharpening_->setValue(o.sharpeningFactor);
  useBGImage_->setChecked(o.useBackgroundImage);
  eBGImage_->setText(Text(o.backgroundImage));
  addBorder_->setChecked(o.addBorder);
  borderColor_->SetColor(o.borderColor);
  dropShadow_->setChecked(o.dropShadow);
  bevel_->setChecked(o.bevel);
  title_->setChecked(o.includeTitle);
  titleFont_->setCurrentFont(QFont(Text(o.titleFont.name)));
  udTitleSize_->setValue(o.titleFont.size);
  titleColor_->SetColor(o.titleFont.color);
  eTitle_->setText(Text(o.title));
  footer_->setChecked(o.includeFooter);
  footerFont_->setCurrentFont(QFont(Text(o.footerFont.name)));
  udFooterSize_->setValue(o.footerFont.size);
  footerColor_->SetColor(o.footerFont.color);
  eFooter_->setText(Text(o.footer));
}

// --- Commands ---

bool TfrmThumbOrvOptions::CheckSize() {
  // Returns true and leaves the text alone when the size is valid; otherwise reports it, restores
  // the default and brings the focus back.
  int size = 0;
  if (WholeNumber(eSize_->text(), size) && size >= kMinSheetCell && size <= kMaxSheetCell)
    return true;
  ShowMessage(QString("Invalid value. Enter a value between %1 and %2")
                  .arg(kMinSheetCell)
                  .arg(kMaxSheetCell));
  // The same default Options() falls back to, so the window shows the size that would be used.
  eSize_->setText(QString::number(TContactSheetOptions{}.size));
  // After the focus change under way, which would take it away again.
  QTimer::singleShot(0, eSize_, [edit = eSize_] { edit->setFocus(); });
  return false;
}

void TfrmThumbOrvOptions::ChooseBackgroundImage() {
  const std::string folder = FindDataFolder("backgrounds");
  // When no folder is found, the dialog's directory is left as it is.
  if (!folder.empty()) openDialog_->setDirectory(Text(folder));
  // A cancelled dialog leaves the path in the edit untouched.
  if (!RunFileDialog(*openDialog_)) return;
  // Only the path is filled in; whether the image is used still depends on the check box.
  eBGImage_->setText(Text(openDialog_->FileName()));
}

bool TfrmThumbOrvOptions::eventFilter(QObject* watched, QEvent* event) {
  // FocusOut also arrives when another window becomes active, so the check is not limited to
  // moving between fields.
  if (watched == eSize_ && event->type() == QEvent::FocusOut)
    RunGuarded([this] { CheckSize(); }, ShowMessage);
  // The event is passed on, not swallowed: returning true would keep it from the edit, which has
  // its own work to do on losing the focus.
  return QDialog::eventFilter(watched, event);
}

}  // namespace orv
