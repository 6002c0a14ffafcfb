#include "component/quil-input-sheet.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "component/message-label.h"
#include "component/sheet-look.h"

namespace {

const char kSheetStyle[] = "QWidget { background-color: transparent;  font-size: 12px; color: #505a64; }";
const char kPromptTemplate[] = "<p style='line-height: 20px;'>%1</p>";
const char kLineEditStyle[] =
    "QLineEdit { border: 1px solid #C8D2DC; color: #505A64; background: #FFFFFF; font-size: 12px; }"
    "QLineEdit:hover { border: 1px solid #B4BEC8; color: #505A64; background: #FFFFFF; font-size: 12px; }"
    "QLineEdit:focus { border: 1px solid #0086E6; color: #505A64; background: #FFFFFF; font-size: 12px; }"
    "QLineEdit:disabled { border: 1px solid #C8D2DC; color: #96A0AA; background: #F6F8FA; font-size: 12px; }";

constexpr int kStyleOkButton = 7;
constexpr int kStyleCancelButton = 8;
constexpr double kButtonMargin = 4.0;
constexpr int kLineEditHeight = 28;

}  // namespace

class QuilInputSheetPrivate : public QObject {
 public:
  explicit QuilInputSheetPrivate(QuilInputSheet* owner)
      : QObject(owner),
        sheet(owner),
        promptLabel(new MessageLabel(owner)),
        lineEdit(new QLineEdit(owner)),
        buttonBox(new QDialogButtonBox(owner)) {}

  void layOut();

  QuilInputSheet* const sheet;
  MessageLabel* const promptLabel;
  QLineEdit* const lineEdit;
  QDialogButtonBox* const buttonBox;
};

void QuilInputSheetPrivate::layOut() {
  delete sheet->layout();
  auto* box = new QVBoxLayout(sheet);
  const int margin = sheet_look::Scaled(10);
  box->setContentsMargins(margin, margin, margin, margin);
  box->setSpacing(0);
  lineEdit->setFixedHeight(sheet_look::Scaled(kLineEditHeight));
  lineEdit->setStyleSheet(sheet_look::ScaledStyle(kLineEditStyle));
  box->addWidget(promptLabel);
  box->addSpacing(sheet_look::Scaled(8));
  box->addWidget(lineEdit);
  if (!buttonBox->buttons().isEmpty()) {
    box->addSpacing(sheet_look::Scaled(24));
    box->addWidget(buttonBox);
  }
  sheet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
  const QWidget* parent = sheet->parentWidget();
  sheet->setFixedWidth(sheetWidthFor(parent != nullptr ? parent->width() : 0, sheet_look::Scale()));
  sheet->updateGeometry();
  sheet->adjustSize();
}

QuilInputSheet::QuilInputSheet(const QString& prompt, QWidget* parent) : QuilInputSheet(parent) { setMessage(prompt); }

QuilInputSheet::QuilInputSheet(QWidget* parent) : QuilSheet(parent), d_(new QuilInputSheetPrivate(this)) {
  QPushButton* ok = d_->buttonBox->addButton(QDialogButtonBox::Ok);
  ok->setText(sheet_look::Text("btn_ok"));
  ok->setIcon(QIcon());  // no style's button icon: the sheet's buttons are text only
  ok->setDefault(true);
  ok->setStyleSheet(sheet_look::ButtonStyle(kStyleOkButton, kButtonMargin));
  QPushButton* discard = d_->buttonBox->addButton(QDialogButtonBox::Discard);
  discard->setText(sheet_look::Text("btn_cancel"));
  discard->setIcon(QIcon());
  discard->setStyleSheet(sheet_look::ButtonStyle(kStyleCancelButton, kButtonMargin));
  setStyleSheet(sheet_look::ScaledStyle(kSheetStyle));
  connect(d_->buttonBox, &QDialogButtonBox::clicked, this, &QuilInputSheet::buttonClick);
  d_->layOut();
}

QuilInputSheet::~QuilInputSheet() = default;

void QuilInputSheet::setMessage(const QString& prompt) {
  d_->promptLabel->setText(sheet_look::ScaledStyle(QString::fromLatin1(kPromptTemplate).arg(prompt)));
  d_->promptLabel->setWordWrap(true);
  d_->promptLabel->setAlignment(Qt::AlignTop);
  d_->promptLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
  d_->layOut();
}

QString QuilInputSheet::text() const { return d_->lineEdit->text(); }

QAbstractButton* QuilInputSheet::button(QDialogButtonBox::StandardButton which) const {
  return d_->buttonBox->button(which);
}

int QuilInputSheet::exec() {
  return runLoop([this] {
    setFocus(Qt::OtherFocusReason);
    d_->lineEdit->setFocus(Qt::OtherFocusReason);
  });
}

void QuilInputSheet::done(int ret) {
  endLoop(ret);
  Q_EMIT finished(ret);
}

void QuilInputSheet::buttonClick(QAbstractButton* which) { done(d_->buttonBox->standardButton(which)); }

bool QuilInputSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    event->ignore();
    return true;
  }
  if (watched != filteredWindow() || event->type() != QEvent::KeyPress) {
    return QuilSheet::eventFilter(watched, event);
  }
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Escape:
      if (QAbstractButton* discard = button(QDialogButtonBox::Discard)) discard->click();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (QAbstractButton* ok = button(QDialogButtonBox::Ok)) ok->click();
      break;
    default:
      break;
  }
  return true;
}

void QuilInputSheet::hideEvent(QHideEvent* event) {
  hiddenWhileRunning();
  QuilSheet::hideEvent(event);
}
