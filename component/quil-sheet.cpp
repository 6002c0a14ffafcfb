#include "component/quil-sheet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include "component/sheet-look.h"
#include "libui/ShAPI-win.h"

namespace {

// Pictures of the shadow, clockwise from the top-left corner.
enum ShadowPiece {
  kTopLeft = 1,
  kTop = 2,
  kTopRight = 3,
  kRight = 4,
  kBottomRight = 5,
  kBottom = 6,
  kBottomLeft = 7,
  kLeft = 8,
};

constexpr double kShadowWidth = 22.0;

}  // namespace

QuilSheet::QuilSheet(QWidget* parent)
    : QFrame(parent), shadowWidth_(static_cast<int>(kShadowWidth * sheet_look::Scale())) {
  hide();
  resetShadowMargins();
}

QuilSheet::~QuilSheet() {
  // Destroyed while it still filters its window: the window gets its Close
  // back.
  if (filteredWindow_ != nullptr) setWindowCloseRefused(false);
  releaseWindow();
}

int QuilSheet::runLoop(const std::function<void()>& focus) {
  show();
  setWindowCloseRefused(true);
  QWidget* window = this->window();
  if (filteredWindow_ != window) releaseWindow();
  filteredWindow_ = window;
  window->installEventFilter(this);
  focus();
  if (loop_ != nullptr) return -1;

  // endLoop() and a hide forget the loop; it is deleted once its exec()
  // has returned, also when a later run already made the next one.
  QPointer<QEventLoop> loop = new QEventLoop(this);
  loop_ = loop;
  ++execDepth_;
  const int ret = loop->exec();
  --execDepth_;
  delete loop.data();
  return ret;
}

void QuilSheet::endLoop(int ret) {
  if (loop_ != nullptr) {
    QCoreApplication::removePostedEvents(this);
    loop_->exit(ret);
    loop_ = nullptr;
  }
  releaseWindow();
  hide();
}

void QuilSheet::hiddenWhileRunning() {
  if (loop_ != nullptr) {
    loop_->exit(0);
    loop_ = nullptr;
  }
  releaseWindow();
  setWindowCloseRefused(false);
}

void QuilSheet::releaseWindow() {
  if (filteredWindow_ != nullptr) filteredWindow_->removeEventFilter(this);
  filteredWindow_ = nullptr;
}

void QuilSheet::resetShadowMargins() {
  // The shadow's width is scaled already: scaled again, the margins grew
  // past the shadow the sheet paints, a white band inside it at 192 DPI.
  setContentsMargins(shadowWidth_, shadowWidth_, shadowWidth_, shadowWidth_);
}

void QuilSheet::setWidget(QWidget* widget) {
  delete layout();
  auto* box = new QHBoxLayout(this);
  box->addWidget(widget, 0, Qt::AlignHCenter | Qt::AlignVCenter);
  updateGeometry();
  adjustSize();
}

void QuilSheet::paintEvent(QPaintEvent*) {
  const int b = shadowWidth_;
  const int w = width();
  const int h = height();
  QPainter painter(this);
  // Corners stretched into their squares; edges scaled to their strips
  // without smoothing, as the pieces are one-pixel gradients.
  const auto corner = [&](int id, int x, int y) { painter.drawPixmap(QRect(x, y, b, b), sheet_look::Picture(id)); };
  const auto edge = [&](int id, int x, int y, int strip_w, int strip_h) {
    const QPixmap piece = sheet_look::Picture(id);
    if (piece.isNull() || strip_w <= 0 || strip_h <= 0) return;
    painter.drawPixmap(x, y, piece.scaled(strip_w, strip_h, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  };
  corner(kTopLeft, 0, 0);
  corner(kTopRight, w - b, 0);
  corner(kBottomLeft, 0, h - b);
  corner(kBottomRight, w - b, h - b);
  edge(kLeft, 0, b, b, h - 2 * b);
  edge(kRight, w - b, b, b, h - 2 * b);
  edge(kTop, b, 0, w - 2 * b, b);
  edge(kBottom, b, h - b, w - 2 * b, b);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  // (b, b) to (w - 1 - b, h - 1 - b) inclusive.
  painter.drawRect(QRect(QPoint(b, b), QPoint(w - 1 - b, h - 1 - b)));
}

void QuilSheet::setWindowCloseRefused(bool refused) {
  closeGiveBackQueued_ = false;
  if (refused || isHidden()) {
    setCloseMenuEnabled(this, !refused);
    return;
  }
  // Hidden with an ancestor: the window is hiding or being destroyed and
  // walks its children right now, and giving the Close back removes one of
  // them. Give it back once that walk is over, unless the sheet runs again
  // first; a sheet gone meanwhile still gives it back.
  QPointer<QWidget> window = this->window();
  QPointer<QuilSheet> self = this;
  closeGiveBackQueued_ = true;
  QTimer::singleShot(0, window, [window, self] {
    if (self != nullptr) {
      if (!self->closeGiveBackQueued_) return;
      self->closeGiveBackQueued_ = false;
    }
    if (window != nullptr) setCloseMenuEnabled(window, true);
  });
}

void QuilSheet::showEvent(QShowEvent* event) {
  resetShadowMargins();
  QFrame::showEvent(event);
}

int sheetWidthFor(int parent_width, double scale) {
  int logical = 480;
  if (parent_width > 0 && scale > 0) {
    const double p = parent_width / scale;
    if (p < 520) logical = static_cast<int>(p - 40);
  }
  if (logical < 0) logical = 0;
  return static_cast<int>(scale * logical);
}
