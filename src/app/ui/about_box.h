#pragma once
// TfAbout: the about box with its scrolling credits; Ctrl+Q held down shows the version.
#include <QDialog>

class QLabel;
class QTimer;

namespace orv {

class TfAbout : public QDialog {
 public:
  // `fileVersion` and `legalNotice` are the program's version facts.
  TfAbout(QWidget* parent, const QString& fileVersion, const QString& legalNotice);

  QLabel* Credits() const { return credits_; }
  QLabel* VersionLine() const { return version_; }
  // One tick of the scrolling credits (every 60 ms while shown).
  void Tick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QLabel* credits_;
  QLabel* version_;
  QLabel* animation_;
  QTimer* timer_;
  bool frame_ = false;
};

}  // namespace orv
