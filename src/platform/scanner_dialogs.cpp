/*
 * Builds the Qt windows for picking a scanner, editing its settings and showing a running scan,
 * and runs them with an optional hook. The constructors turn plain descriptions into widgets;
 * SelectedDevice and Options read the user's choices back out of those widgets, so the dialog must
 * still exist when they are called. The hook sits in one static shared by the free functions at
 * the end: ExecScannerDialog queues it into the dialog's own event loop, while
 * CallScannerDialogHook runs it at once.
 */
#include "platform/scanner_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orv {

namespace {

TScannerDialogHook& DialogHook() {
  static TScannerDialogHook hook;
  return hook;
}

// Vendor "A", model "B1", type "flatbed" and name "test:0" give "A B1 (flatbed) - test:0".
// Trimming removes the stray space left when vendor or model is empty.
QString DeviceText(const TScannerDevice& d) {
  QString text = QString::fromStdString(d.vendor + " " + d.model).trimmed();
  if (!d.type.empty()) text += QStringLiteral(" (%1)").arg(QString::fromStdString(d.type));
  return text + QStringLiteral(" - ") + QString::fromStdString(d.name);
}

QString NumberText(double v, int decimals, const std::string& unit) {
  QString text = QString::number(v, 'f', decimals);
  return unit.empty() ? text : text + ' ' + QString::fromStdString(unit);
}

}  // namespace

TScannerSourceDialog::TScannerSourceDialog(QWidget* parent,
                                           const std::vector<TScannerDevice>& devices,
                                           const std::string& current)
    : QDialog(parent), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("ScannerSourceDialog"));
  setWindowTitle(tr("Select Source"));
  list_->setObjectName(QStringLiteral("devices"));
  for (const TScannerDevice& d : devices) {
    auto* item = new QListWidgetItem(DeviceText(d), list_);
    // The label is only for reading; the device name travels as item data, which SelectedDevice
    // returns unchanged.
    item->setData(Qt::UserRole, QString::fromStdString(d.name));
    if (d.name == current) list_->setCurrentItem(item);
  }
  if (list_->currentItem() == nullptr && list_->count() > 0) list_->setCurrentRow(0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("Select"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(devices.empty() ? tr("No scanners were found.") : tr("Sources:"), this));
  layout->addWidget(list_);
  layout->addWidget(buttons);

  const auto updateOk = [this, buttons] {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(list_->currentItem() != nullptr);
  };
  // The first selection was made before the signal is connected, so the button state is set once
  // by hand. With an empty list no item is current and the button stays disabled.
  updateOk();
  connect(list_, &QListWidget::currentItemChanged, this, updateOk);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::string TScannerSourceDialog::SelectedDevice() const {
  const QListWidgetItem* item = list_->currentItem();
  return item != nullptr ? item->data(Qt::UserRole).toString().toStdString() : std::string();
}

TScannerOptionsDialog::TScannerOptionsDialog(QWidget* parent, const QString& deviceTitle,
                                             std::vector<TScanOption> options)
    : QDialog(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("ScannerOptionsDialog"));
  setWindowTitle(tr("Scan - %1").arg(deviceTitle));
  auto* form = new QFormLayout;
  // The parameter has been moved from, so the loop reads the member. Each option adds exactly one
  // editor in the same order, which lets Options() pair the two vectors by index.
  for (const TScanOption& o : options_) {
    QWidget* editor;
    if (!o.choices.empty() || !o.values.empty()) {
      auto* box = new QComboBox(this);
      for (const std::string& c : o.choices)
        box->addItem(QString::fromStdString(c));
      // The number goes in as item data beside its label, so it can be found and read back without
      // parsing text such as "300 dpi".
      for (double v : o.values)
        box->addItem(NumberText(v, o.decimals, o.unit), v);
      const int at = o.choices.empty()
                         ? box->findData(o.value)
                         : box->findText(QString::fromStdString(o.text), Qt::MatchExactly);
      // A current value missing from the list gives -1; the first entry is then selected instead
      // of none.
      box->setCurrentIndex(std::max(at, 0));
      editor = box;
    } else {
      auto* spin = new QDoubleSpinBox(this);
      // Decimals come first because the spin box rounds its range and value to them. The range
      // must precede the value: under the default maximum of 99.99 a value of 300 would be cut
      // down.
      spin->setDecimals(o.decimals);
      spin->setRange(o.min, o.max);
      if (o.step > 0) spin->setSingleStep(o.step);
      if (!o.unit.empty()) spin->setSuffix(' ' + QString::fromStdString(o.unit));
      spin->setValue(o.value);
      editor = spin;
    }
    editor->setObjectName(QString::fromStdString(o.name));
    editors_.push_back(editor);
    form->addRow(QString::fromStdString(o.title.empty() ? o.name : o.title) + ':', editor);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("Scan"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Works on a copy, so options_ keeps the values the dialog was opened with and the call can be
// repeated.
std::vector<TScanOption> TScannerOptionsDialog::Options() const {
  std::vector<TScanOption> result = options_;
  for (size_t i = 0; i < result.size(); ++i) {
    TScanOption& o = result[i];
    if (auto* box = qobject_cast<QComboBox*>(editors_[i])) {
      if (!o.choices.empty())
        o.text = box->currentText().toStdString();
      else if (box->currentIndex() >= 0)
        o.value = box->currentData().toDouble();
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editors_[i])) {
      // Steps are counted from the minimum, not from zero: with min 50, step 100 and 180 entered,
      // 1.3 steps round to 1 and the result is 150. The clamp keeps a rounded-up value from
      // passing the maximum.
      o.value = spin->value();
      // The spin box rounds to its decimals; a backend with steps wants a value on a step.
      if (o.step > 0)
        o.value = std::clamp(o.min + std::round((o.value - o.min) / o.step) * o.step, o.min, o.max);
    }
  }
  return result;
}

// Minimum and maximum are both 0, which makes Qt show a busy indicator instead of a percentage.
// Auto close and auto reset are off, so reaching the maximum does not hide the dialog, and a
// minimum duration of 0 drops Qt's usual delay before showing it.
TScanProgressDialog::TScanProgressDialog(QWidget* parent)
    : QProgressDialog(tr("Scanning..."), tr("Cancel"), 0, 0, parent) {
  setObjectName(QStringLiteral("ScannerProgressDialog"));
  setWindowTitle(tr("Scanning"));
  setWindowModality(Qt::ApplicationModal);
  setAutoClose(false);
  setAutoReset(false);
  setMinimumDuration(0);
}

TScannerDialogHook SetScannerDialogHook(TScannerDialogHook hook) {
  return std::exchange(DialogHook(), std::move(hook));
}

void CallScannerDialogHook(QDialog& dialog) {
  try {
    // The hook is copied before the call, so it stays alive even if it installs another hook while
    // running.
    if (const TScannerDialogHook hook = DialogHook()) hook(dialog);
  } catch (...) {
    dialog.reject();  // a failing hook must not leave the dialog waiting for a user
  }
}

// The dialog is also the timer's context object, so a queued hook call is dropped if the dialog is
// destroyed first.
int ExecScannerDialog(QDialog& dialog) {
  // Queued, so the hook runs inside the dialog's own event loop.
  if (DialogHook()) QTimer::singleShot(0, &dialog, [&dialog] { CallScannerDialogHook(dialog); });
  return dialog.exec();
}

}  // namespace orv
