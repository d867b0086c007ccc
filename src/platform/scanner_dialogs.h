#pragma once
// The scanner's windows: the device list ("Select Source"), the scan settings that stand in for
// a TWAIN source's own interface, and the progress of a scan. They know nothing of SANE: the
// scanner layer fills them with plain descriptions and reads the choices back.
#include <QDialog>
#include <QProgressDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace orv {

struct TScannerDevice {
  std::string name;  // what opens it, e.g. "test:0"
  std::string vendor;
  std::string model;
  std::string type;
};

// One setting of the scan settings dialog, named as the backend names it ("mode", "resolution",
// "tl-x", ...). A choice among texts when `choices` is not empty, a choice among numbers when
// `values` is not empty, else a number in [min, max].
struct TScanOption {
  std::string name;
  std::string title;
  std::string unit;  // shown after numbers ("dpi", "mm", ...)
  std::vector<std::string> choices;
  std::string text;
  std::vector<double> values;
  double min = 0;
  double max = 0;
  double step = 0;  // 0: any value
  int decimals = 0;
  double value = 0;
};

// The device list; the item of `current` is selected when listed, else the first one. Object
// names: the dialog "ScannerSourceDialog", the list "devices" (each item's Qt::UserRole holds
// the device name).
class TScannerSourceDialog : public QDialog {
 public:
  TScannerSourceDialog(QWidget* parent, const std::vector<TScannerDevice>& devices,
                       const std::string& current);
  // The selected device's name, empty when none is selected.
  std::string SelectedDevice() const;

 private:
  QListWidget* list_;
};

// The scan settings. Object names: the dialog "ScannerOptionsDialog", each setting's widget the
// option's name (a QComboBox for choices and number lists, a QDoubleSpinBox for ranges).
class TScannerOptionsDialog : public QDialog {
 public:
  TScannerOptionsDialog(QWidget* parent, const QString& deviceTitle,
                        std::vector<TScanOption> options);
  // The options with the values the widgets hold now.
  std::vector<TScanOption> Options() const;

 private:
  std::vector<TScanOption> options_;
  std::vector<QWidget*> editors_;
};

// The progress of a scan with its Cancel button; object name "ScannerProgressDialog".
class TScanProgressDialog : public QProgressDialog {
 public:
  explicit TScanProgressDialog(QWidget* parent);
};

// Called with each scanner dialog once it is on screen, so that a test can fill it in and accept
// or cancel it: the device list and the settings from inside their own event loop, the progress
// dialog just before the scan starts. Returns the previous hook; an empty one removes it.
using TScannerDialogHook = std::function<void(QDialog& dialog)>;
TScannerDialogHook SetScannerDialogHook(TScannerDialogHook hook);

// Shows `dialog` to the hook now (for a dialog already on screen whose loop runs elsewhere).
void CallScannerDialogHook(QDialog& dialog);

// Runs a modal dialog (with the hook) and returns its result.
int ExecScannerDialog(QDialog& dialog);

}  // namespace orv
