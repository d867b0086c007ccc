/*
 * Shows the settings window of one filter and computes its live preview on worker threads. The
 * component holds the values and the filter, and SetParams keeps the two in step. The form writes
 * control changes straight into the component, so OK has nothing left to copy and Cancel makes
 * Execute restore the saved values. One worker scales the picture once; after each pause in the
 * changes another filters that scaled copy, and finished work returns as queued calls on the
 * window's thread. StopThreads has to join both before the form goes, because they use its pointer
 * and the caller's picture.
 */
#include "editing/ui/filter_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/pg_image.h"

namespace orv {

namespace {

constexpr int kPreviewSide = 140;
constexpr int kPreviewPauseMs = 100;

}  // namespace

// --- The component ---

TFilterDialog::TFilterDialog(TFilterDialogKind kind, QWidget* owner)
    : kind_(kind), owner_(owner), filter_(MakeDialogFilter(kind)) {
  RunForm = [](TFilterDialogForm& form) { return form.exec(); };
  // Going through SetParams rather than assigning params_ also sets up the filter, which the
  // initializer list has already made.
  SetParams(DefaultFilterParams(kind));
}

TFilterDialog::~TFilterDialog() = default;

void TFilterDialog::SetParams(TFilterParams params) {
  // Each shown slider's value is passed back through the free function, which brings it into
  // range; values of hidden sliders stay as given. The orv:: is needed because the member
  // SetSlider hides the free one.
  for (int i = 0; i < 3; ++i)
    if (FilterDialogSpec(kind_).sliders[i].shown)
      orv::SetSlider(params, kind_, i, params.sliders[static_cast<size_t>(i)]);
  params_ = params;
  SetUpDialogFilter(kind_, params_, *filter_);
}

// The index must be 0 to 2; it is not checked here. The change goes through SetParams, so the
// filter follows it.
void TFilterDialog::SetSlider(int index, int value) {
  TFilterParams p = params_;
  p.sliders[static_cast<size_t>(index)] = value;
  SetParams(p);
}

bool TFilterDialog::Execute(const TPixelGraphic* image) {
  // The form changes params_ while it is open, so the copy for Cancel has to be taken before the
  // form runs.
  const TFilterParams saved = params_;
  // Without a preview in the spec the form gets no picture, and then it creates no preview view,
  // timer or thread.
  TFilterDialogForm form(*this, FilterDialogSpec(kind_).preview ? image : nullptr, owner_);
  const bool ok = RunForm(form) == QDialog::Accepted;
  if (!ok) SetParams(saved);
  return ok;
}

// --- The window ---

TFilterDialogForm::TFilterDialogForm(TFilterDialog& dialog, const TPixelGraphic* image,
                                     QWidget* parent)
    : QDialog(parent), dialog_(dialog), image_(image) {
  const TFilterDialogKind kind = dialog.Kind();
  const TFilterDialogSpec& spec = FilterDialogSpec(kind);
  setObjectName("FilterDialogForm");
  setWindowTitle(spec.title);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  QFont small = font();
  small.setPointSize(8);
  setFont(small);

  auto* controls = new QGridLayout;
  int row = 0;
  for (int i = 0; i < 3; ++i) {
    const TSliderSpec& s = spec.sliders[i];
    // The pointers of a hidden slider stay null, and the later loops test for that.
    if (!s.shown) continue;
    controls->addWidget(new QLabel(s.name, this), row, 0);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString("Slider%1").arg(i + 1));
    slider->setRange(s.minimum, s.maximum);
    slider->setTickInterval(s.tick);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setMinimumWidth(220);
    // The value is set before the signal is connected, so filling in the controls does not call
    // ControlsChanged on a half-built window.
    slider->setValue(dialog.Params().sliders[static_cast<size_t>(i)]);
    controls->addWidget(slider, row, 1);
    auto* value = new QLabel(this);
    value->setObjectName(QString("Value%1").arg(i + 1));
    value->setMinimumWidth(48);
    controls->addWidget(value, row, 2);
    auto* scale = new QHBoxLayout;
    for (int k = 0; k < 3; ++k) {
      auto* text = new QLabel(s.scale[k], this);
      text->setAlignment(k == 0 ? Qt::AlignLeft : k == 1 ? Qt::AlignHCenter : Qt::AlignRight);
      scale->addWidget(text);
    }
    controls->addLayout(scale, row + 1, 1);
    sliders_[i] = slider;
    values_[i] = value;
    connect(slider, &QSlider::valueChanged, this, [this] { ControlsChanged(); });
    // Each slider takes two grid rows, one for itself and one for the scale texts under it.
    row += 2;
  }
  if (spec.checkBox != nullptr) {
    auto* box = new QCheckBox(spec.checkBox, this);
    box->setObjectName("CheckBox");
    box->setChecked(dialog.Params().check);
    controls->addWidget(box, row++, 1);
    check_ = box;
    connect(box, &QCheckBox::toggled, this, [this] { ControlsChanged(); });
  }
  if (spec.radios[0] != nullptr) {
    auto* pair = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    QRadioButton* buttons[2];
    for (int k = 0; k < 2; ++k) {
      buttons[k] = new QRadioButton(spec.radios[k], this);
      buttons[k]->setObjectName(QString("Radio%1").arg(k + 1));
      group->addButton(buttons[k]);
      pair->addWidget(buttons[k]);
    }
    buttons[dialog.Params().secondRadio ? 1 : 0]->setChecked(true);
    // The group allows one checked button at a time, so the second button's state alone tells
    // which is chosen.
    secondRadio_ = buttons[1];
    if (spec.radioGroup != nullptr) controls->addWidget(new QLabel(spec.radioGroup, this), row, 0);
    controls->addLayout(pair, row++, 1);
    // buttonClicked reports clicks but not setChecked, so checking a radio from code does not
    // reach the component.
    connect(group, &QButtonGroup::buttonClicked, this, [this] { ControlsChanged(); });
  }

  auto* body = new QHBoxLayout;
  body->addLayout(controls);
  if (image_ != nullptr) {
    preview_ = new TPGImage(this);
    preview_->setObjectName("PreviewImage");
    preview_->setFixedSize(kPreviewSide, kPreviewSide);
    preview_->SetStretch(TStretch::sAlwaysKAR);
    preview_->SetCenter(true);
    preview_->SetUseThread(false);
    body->addWidget(preview_);
  }
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(line);
  layout->addWidget(buttons);

  for (int i = 0; i < 3; ++i)
    if (values_[i] != nullptr)
      values_[i]->setText(QString::fromStdString(
          SliderValueText(dialog.Kind(), i, dialog.Params().sliders[static_cast<size_t>(i)])));

  // With no picture timer_ stays null, and ControlsChanged then stops once the values and labels
  // are updated.
  if (image_ == nullptr) return;
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(kPreviewPauseMs);
  connect(timer_, &QTimer::timeout, this, [this] { StartPreview(); });
  // The preview source, scaled to the view, is made on a worker; the window hears when it is
  // ready.
  int w = 0, h = 0;
  PreviewSourceSize(image_->Width(), image_->Height(), kPreviewSide, w, h);
  source_ = std::make_shared<TPixelGraphic>();
  sourceStop_ = std::make_shared<std::atomic<bool>>(false);
  // The worker shares ownership of the source and the stop flag, but the picture is only a plain
  // pointer. The caller must keep it alive and unchanged until StopThreads has joined this thread.
  sourceThread_ = std::thread([this, w, h, source = source_, stop = sourceStop_, image = image_] {
    bool ok = true;
    try {
      source->SetSize(w, h, TBitCount::bc24);
      // Raising the flag makes the copy abort at its next progress report, which keeps the join in
      // StopThreads short.
      source->OnProgress = [stop](TPixelGraphic&, int, int, bool& abort) { abort = *stop; };
      if (w > 0 && h > 0) source->CopyFrom(*image);
      source->OnProgress = nullptr;
    } catch (...) {
      // An exception leaving a thread function would end the program. After a failure sourceReady_
      // stays false, so the window simply shows no preview.
      ok = false;
    }
    if (ok && !*stop)
      QMetaObject::invokeMethod(
          this,
          [this] {
            // This runs on the window's thread, where StartPreview also reads the flag, so it
            // needs no lock. Starting the timer brings up the first preview without any control
            // being touched.
            sourceReady_ = true;
            timer_->start();
          },
          Qt::QueuedConnection);
  });
}

TFilterDialogForm::~TFilterDialogForm() {
  // This covers a form whose RunForm never reached done, since destroying a thread that is still
  // joinable ends the program.
  StopThreads();
}

void TFilterDialogForm::done(int result) {
  // Nothing may arrive after the window closes.
  StopThreads();
  QDialog::done(result);
}

// The flag is raised before the join so that the worker gives up early. The workers only queue
// calls and never wait for the window, so joining here cannot deadlock. A second call, as from
// done and then the destructor, finds nothing left to join.
void TFilterDialogForm::StopThreads() {
  if (timer_ != nullptr) timer_->stop();
  const auto stopAndWait = [](std::thread& worker, const std::shared_ptr<std::atomic<bool>>& stop) {
    if (stop) *stop = true;
    if (worker.joinable()) worker.join();
  };
  stopAndWait(sourceThread_, sourceStop_);
  stopAndWait(resultThread_, resultStop_);
}

void TFilterDialogForm::ControlsChanged() {
  // Starting from the present values keeps those that have no control in this window.
  TFilterParams p = dialog_.Params();
  for (int i = 0; i < 3; ++i)
    if (sliders_[i] != nullptr) p.sliders[static_cast<size_t>(i)] = sliders_[i]->value();
  if (check_ != nullptr) p.check = check_->isChecked();
  if (secondRadio_ != nullptr) p.secondRadio = secondRadio_->isChecked();
  dialog_.SetParams(p);
  // The labels read the values back from the component, so they show what SetParams made of the
  // slider positions.
  for (int i = 0; i < 3; ++i)
    if (values_[i] != nullptr)
      values_[i]->setText(QString::fromStdString(
          SliderValueText(dialog_.Kind(), i, dialog_.Params().sliders[static_cast<size_t>(i)])));
  if (timer_ == nullptr) return;
  if (resultStop_) *resultStop_ = true;  // a result for old values is not wanted any more
  // Starting a running timer begins its wait again: changes at 0, 60 and 120 ms lead to one
  // preview, at 220 ms.
  timer_->start();
}

void TFilterDialogForm::StartPreview() {
  // A change made before the source is ready is not lost, because the source's own call starts the
  // timer again.
  if (!sourceReady_) return;
  if (resultStop_) *resultStop_ = true;
  // Assigning to a thread that is still joinable ends the program, so the old worker is joined
  // before resultThread_ is reused.
  if (resultThread_.joinable()) resultThread_.join();
  // The worker gets a filter of its own, set up from the current values.
  std::shared_ptr<TPGFilter> filter = MakeDialogFilter(dialog_.Kind());
  SetUpDialogFilter(dialog_.Kind(), dialog_.Params(), *filter);
  // Each run gets a flag of its own. The old flag stays raised, so a result still waiting in the
  // event queue is recognised as outdated when it arrives.
  resultStop_ = std::make_shared<std::atomic<bool>>(false);
  resultThread_ = std::thread([this, filter, source = source_, stop = resultStop_] {
    // The shared holder keeps the lambda copyable, while the callback can still move the picture
    // out of it.
    auto result =
        std::make_shared<std::unique_ptr<TPixelGraphic>>(std::make_unique<TPixelGraphic>());
    bool ok = true;
    try {
      (*result)->SetSize(0, 0, TBitCount::bc24);
      (*result)->OnProgress = [stop](TPixelGraphic&, int, int, bool& abort) { abort = *stop; };
      ApplyFilter(**result, *filter, *source);
      (*result)->OnProgress = nullptr;
    } catch (...) {
      ok = false;
    }
    if (!ok || *stop) return;
    QMetaObject::invokeMethod(
        this,
        [this, result, stop] {
          // The flag is tested again because a control may have moved between queueing the result
          // and its arrival here.
          if (*stop) return;
          preview_->TakePixelGraphic(std::move(*result));
          ++previewsShown_;
        },
        Qt::QueuedConnection);
  });
}

}  // namespace orv
