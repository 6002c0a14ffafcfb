#include "component/quil-mask.h"

#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

#include "component/quil-sheet.h"
#include "lib/log.h"

namespace {
constexpr const char* kComponent = "ui_component";
}  // namespace

class QuilMaskPrivate : public QObject {
 public:
  explicit QuilMaskPrivate(QuilMask* owner) : QObject(owner), mask(owner) {}

  QColor colour{0, 0, 0, 20};
  QuilMask* const mask;
  // Held and watched, owned by the caller (or by the window, for a sheet
  // kept for reuse).
  QPointer<QWidget> sheet;
  // The same sheet for the child-removed test only: a sheet being
  // destroyed has cleared `sheet` before it leaves the mask.
  const QObject* sheet_identity = nullptr;
};

QuilMask::QuilMask(QWidget* sheet, QWidget* parent, const QColor& colour)
    : QFrame(parent), d_(new QuilMaskPrivate(this)) {
  d_->colour = colour;
  hide();
  auto* box = new QHBoxLayout(this);
  box->addWidget(sheet);

  QPalette palette = this->palette();
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(colour));
  setPalette(palette);
  setAutoFillBackground(true);

  d_->sheet = sheet;
  d_->sheet_identity = sheet;
  if (parent != nullptr) setFixedSize(parent->size());
  sheet->installEventFilter(this);
}

QuilMask::~QuilMask() {
  // The window is going away with the sheet still waiting in its exec():
  // deleting the sheet would pull it from under that frame. Unparent it
  // instead; the hide ends its loop with 0 and its owner deletes it.
  auto* sheet = dynamic_cast<QuilSheet*>(d_->sheet.data());
  if (sheet != nullptr && sheet->isInExec()) {
    d_->sheet = nullptr;
    d_->sheet_identity = nullptr;
    sheet->removeEventFilter(this);
    sheet->setParent(nullptr);
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "QuilMask is desctructed\n");
}

QWidget* QuilMask::create(QWidget* sheet, QWidget* window, const QColor& colour) {
  if (sheet == nullptr) return nullptr;
  if (window == nullptr) window = sheet->parentWidget();
  if (window == nullptr) return nullptr;
  LK_LOG(Logger::L_DEBUG, kComponent, "QuilMask is constructed\n");
  new QuilMask(sheet, window, colour);  // owned by the window, ends itself
  return sheet;
}

QColor QuilMask::colour() const { return d_->colour; }

bool QuilMask::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d_->sheet) {
    if (event->type() == QEvent::ShowToParent) {
      raise();
      show();
    } else if (event->type() == QEvent::HideToParent) {
      hide();
    }
  }
  return QFrame::eventFilter(watched, event);
}

void QuilMask::childEvent(QChildEvent* event) {
  if (event->type() == QEvent::ChildRemoved && event->child() == d_->sheet_identity) {
    d_->sheet_identity = nullptr;
    deleteLater();
  }
  QFrame::childEvent(event);
}
