#include "ui-backup/wizard/page-mask.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include "component/quil-button.h"
#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"

namespace {

// Pixmap ids of the frame's pieces: corners, then edges.
constexpr int kTopLeft = 1, kTop = 2, kTopRight = 3, kRight = 4, kBottomRight = 5, kBottom = 6, kBottomLeft = 7,
              kLeft = 8;
constexpr int kHelpPicture = 18;
constexpr int kFramePx = 22;  // corner side and edge thickness

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

QString ScaledStyle(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

}  // namespace

PageMaskPanel::PageMaskPanel(QWidget* parent)
    : QFrame(parent),
      text_(new QLabel(this)),
      picture_(new QLabel(this)),
      ok_button_(new QuilButton(Text("btn_ok"), QuilButton::kBlue)),
      filtered_(parent != nullptr ? parent->window() : nullptr) {
  setObjectName(QStringLiteral("mask_panel"));
  setFixedSize(Scaled(620), Scaled(380));

  text_->setText(ScaledStyle(QStringLiteral("<div style='line-height: 16px;'>%1</div>").arg(Text("wizard_welcome_help"))));
  text_->setWordWrap(true);
  text_->setOpenExternalLinks(false);
  text_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  text_->setFocusPolicy(Qt::StrongFocus);
  text_->setStyleSheet(ScaledStyle(QStringLiteral("QLabel { font-size : 12px; color: #505a64; }")));
  picture_->setPixmap(UIResourceManager::getInstance()->getPixmap(kHelpPicture));
  ok_button_->setFocusPolicy(Qt::StrongFocus);

  auto* buttons = new QHBoxLayout;
  buttons->setAlignment(Qt::AlignJustify);
  buttons->addWidget(ok_button_);
  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignCenter);
  const int margin = Scaled(20);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(0);
  layout->addWidget(text_);
  layout->addSpacing(Scaled(26));
  layout->addWidget(picture_);
  layout->addSpacing(Scaled(36));
  layout->addLayout(buttons);

  connect(ok_button_, &QPushButton::clicked, this, &PageMaskPanel::buttonClick);
  if (filtered_ != nullptr) filtered_->installEventFilter(this);
}

PageMaskPanel::~PageMaskPanel() {
  // The window outlives the panel (it is an ancestor); the filter goes
  // with the panel all the same.
  if (filtered_ != nullptr) filtered_->removeEventFilter(this);
}

bool PageMaskPanel::eventFilter(QObject* watched, QEvent* event) {
  // Shown: the mask over the window is up (whether or not the window is
  // on the screen right now).
  if (watched != filtered_ || !isVisibleTo(filtered_)) return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) ok_button_->click();
      return true;
    }
    case QEvent::Hide:
      // The window was closed or hidden by the program (not minimized): the
      // help's loop must not outlive it.
      if (!event->spontaneous()) Q_EMIT buttonClick();
      return false;
    default:
      return QFrame::eventFilter(watched, event);
  }
}

void PageMaskPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  ok_button_->setDefault(true);
  text_->setFocus(Qt::OtherFocusReason);
}

void PageMaskPanel::hideEvent(QHideEvent* event) {
  ok_button_->setDefault(false);
  QFrame::hideEvent(event);
}

void PageMaskPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  UIResourceManager* look = UIResourceManager::getInstance();
  const int f = Scaled(kFramePx);
  const int w = width(), h = height();
  QPainter painter(this);
  auto draw = [&](int id, const QRect& target) {
    const QPixmap piece = look->getPixmap(id);
    if (piece.isNull() || target.width() <= 0 || target.height() <= 0) return;
    painter.drawPixmap(target, piece);  // stretched, aspect ratio ignored
  };
  draw(kTopLeft, QRect(0, 0, f, f));
  draw(kTop, QRect(f, 0, w - 2 * f, f));
  draw(kTopRight, QRect(w - f, 0, f, f));
  draw(kLeft, QRect(0, f, f, h - 2 * f));
  draw(kRight, QRect(w - f, f, f, h - 2 * f));
  draw(kBottomLeft, QRect(0, h - f, f, f));
  draw(kBottom, QRect(f, h - f, w - 2 * f, f));
  draw(kBottomRight, QRect(w - f, h - f, f, f));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRect(QRect(f, f, w - 2 * f, h - 2 * f));
}

PageMask::PageMask(QWidget* parent) : QFrame(parent), panel_(nullptr) {
  setFixedSize(Scaled(620), Scaled(420));
  move(0, 0);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 0, 20));
  setPalette(palette);
  setAutoFillBackground(true);
  panel_ = new PageMaskPanel(this);
  panel_->move(0, Scaled(20));
  connect(panel_, &PageMaskPanel::buttonClick, this, &PageMask::buttonClick);
  hide();
}
