#include "component/quil-message-sheet.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "component/message-label.h"
#include "component/sheet-look.h"

namespace {

// Picture ids of the message types.
constexpr int kPictureLogo = 0;
constexpr int kPictureInformation = 30;
constexpr int kPictureQuestion = 31;

constexpr int kStyleOkButton = 7;
constexpr int kStyleCancelButton = 8;
constexpr double kButtonMargin = 4.0;

const char kWaitSheetStyle[] =
    "QWidget { background-color: transparent; vertical-align: middle;  font-size: 12px; color: #505a64;}";
const char kMessageSheetStyle[] = "QWidget { background-color: transparent;  font-size: 12px; color: #505a64; }";
const char kMessageTemplate[] = "<p style='line-height: 20px;'>%1</p>";

struct TypeLook {
  int picture;  // -1: none
  bool ok;
  bool discard;
  const char* ok_text_key;
};

TypeLook LookOf(int type) {
  switch (type) {
    case 0: return {kPictureLogo, false, false, nullptr};
    case 1: return {kPictureInformation, true, false, "btn_ok"};
    case 2: return {kPictureLogo, true, false, "btn_ok"};
    case 3: return {kPictureQuestion, true, true, "btn_ok"};
    case 4: return {kPictureInformation, true, false, "wizard_client_upgrade"};
    default: return {-1, false, false, nullptr};
  }
}

}  // namespace

class QuilMessageSheetPrivate : public QObject {
 public:
  explicit QuilMessageSheetPrivate(QuilMessageSheet* owner, int sheet_type)
      : QObject(owner),
        sheet(owner),
        textLabel(new MessageLabel(owner)),
        iconLabel(new QLabel(owner)),
        type(sheet_type),
        buttonBox(new QDialogButtonBox(owner)) {}

  void layOut();
  // Tab (forward) or Backtab from `from`, over the sheet's own widgets.
  void moveFocus(QWidget* from, bool forward);

  QuilMessageSheet* const sheet;
  MessageLabel* const textLabel;
  MessageLabel* detailLabel = nullptr;  // only with an informative text
  QLabel* const iconLabel;
  const int type;
  QDialogButtonBox* const buttonBox;

  // Rebuilt on every show.
  QList<QWidget*> focusRing;
  QWidget* firstFocus = nullptr;
  QWidget* lastFocus = nullptr;
};

void QuilMessageSheetPrivate::layOut() {
  delete sheet->layout();
  auto* outer = new QVBoxLayout(sheet);
  const int margin = sheet_look::Scaled(10);
  outer->setContentsMargins(margin, margin, margin, margin);
  outer->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  iconLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  column->addWidget(textLabel);
  if (detailLabel != nullptr) {
    column->addSpacing(sheet_look::Scaled(8));
    column->addWidget(detailLabel);
  }
  const bool has_picture = !iconLabel->pixmap(Qt::ReturnByValue).isNull();
  iconLabel->setVisible(has_picture);
  if (has_picture) {
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addSpacing(sheet_look::Scaled(20));
  }
  row->addLayout(column);
  outer->addLayout(row);
  if (!buttonBox->buttons().isEmpty()) {
    outer->addSpacing(sheet_look::Scaled(24));
    outer->addWidget(buttonBox);
  }

  sheet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
  // The labels measure their lines with the fonts of the sheet's style
  // sheet, which apply once they are polished, and at the sheet's width:
  // a height one kept from an earlier, wider layout would cut them.
  sheet->ensurePolished();
  for (MessageLabel* label : {textLabel, detailLabel}) {
    if (label != nullptr) label->setMaximumHeight(QWIDGETSIZE_MAX);
  }
  const QWidget* parent = sheet->parentWidget();
  const int width = sheetWidthFor(parent != nullptr ? parent->width() : 0, sheet_look::Scale());
  sheet->setFixedWidth(width);
  // The height the wrapped texts take at that width, inside the shadow's
  // margins that every show gives the sheet (its style sheet clears them
  // meanwhile): the size hint wraps them at a width of Qt's own choosing,
  // and the mask gives the sheet no more than the hint, so a longer text
  // at a larger scale was cut off.
  const int shadow = sheet->shadowWidth();
  sheet->setMinimumHeight(outer->hasHeightForWidth() ? outer->heightForWidth(width - 2 * shadow) + 2 * shadow : 0);
  sheet->updateGeometry();
  sheet->adjustSize();
}

void QuilMessageSheetPrivate::moveFocus(QWidget* from, bool forward) {
  QWidget* next = from;
  do {
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
  } while (next != from && next->focusPolicy() == Qt::NoFocus);
  if (next != from && focusRing.contains(next)) {
    next->setFocus(Qt::TabFocusReason);
    return;
  }
  // Left the sheet (or found nothing else): wrap round inside it.
  QWidget* wrap = forward ? firstFocus : lastFocus;
  if (next == from && focusRing.contains(from)) wrap = from;
  if (wrap != nullptr) wrap->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void QuilMessageSheet::setPicture(Picture picture) {
  sheet_look::MessagePicture kind = sheet_look::MessagePicture::kInformation;
  switch (picture) {
    case Picture::kInformation: kind = sheet_look::MessagePicture::kInformation; break;
    case Picture::kQuestion: kind = sheet_look::MessagePicture::kQuestion; break;
    case Picture::kWarning: kind = sheet_look::MessagePicture::kWarning; break;
    case Picture::kError: kind = sheet_look::MessagePicture::kError; break;
  }
  d_->iconLabel->setPixmap(sheet_look::MessagePictureOf(kind));
  d_->layOut();
}

QuilMessageSheet::QuilMessageSheet(int type, const QString& text, QWidget* parent) : QuilMessageSheet(type, parent) {
  setMessage(text);
}

QuilMessageSheet::QuilMessageSheet(int type, QWidget* parent)
    : QuilSheet(parent), d_(new QuilMessageSheetPrivate(this, type)) {
  const TypeLook look = LookOf(type);
  if (look.picture == kPictureInformation) {
    d_->iconLabel->setPixmap(sheet_look::MessagePictureOf(sheet_look::MessagePicture::kInformation));
  } else if (look.picture == kPictureQuestion) {
    d_->iconLabel->setPixmap(sheet_look::MessagePictureOf(sheet_look::MessagePicture::kQuestion));
  } else if (look.picture >= 0) {
    d_->iconLabel->setPixmap(sheet_look::Picture(look.picture));
  }
  if (look.ok) {
    QPushButton* ok = d_->buttonBox->addButton(QDialogButtonBox::Ok);
    ok->setText(sheet_look::Text(look.ok_text_key));
    ok->setIcon(QIcon());  // no style's button icon: the sheet's buttons are text only
    ok->setDefault(true);
    ok->setStyleSheet(sheet_look::ButtonStyle(kStyleOkButton, kButtonMargin));
  }
  if (look.discard) {
    QPushButton* discard = d_->buttonBox->addButton(QDialogButtonBox::Discard);
    discard->setText(sheet_look::Text("btn_cancel"));
    discard->setIcon(QIcon());
    discard->setStyleSheet(sheet_look::ButtonStyle(kStyleCancelButton, kButtonMargin));
  }
  setStyleSheet(sheet_look::ScaledStyle(type == 0 ? kWaitSheetStyle : kMessageSheetStyle));
  connect(d_->buttonBox, &QDialogButtonBox::clicked, this, &QuilMessageSheet::buttonClick);
  d_->layOut();
  d_->textLabel->installEventFilter(this);
  for (QAbstractButton* b : d_->buttonBox->buttons()) b->installEventFilter(this);
}

QuilMessageSheet::~QuilMessageSheet() = default;

void QuilMessageSheet::setMessage(const QString& text) {
  d_->textLabel->setText(sheet_look::ScaledStyle(QString::fromLatin1(kMessageTemplate).arg(text)));
  d_->textLabel->setWordWrap(true);
  d_->textLabel->setAlignment(Qt::AlignTop);
  d_->textLabel->setFocusPolicy(Qt::StrongFocus);
  d_->textLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
  d_->layOut();
}

void QuilMessageSheet::setInformativeText(const QString& text) {
  if (!text.isEmpty()) {
    if (d_->detailLabel == nullptr) {
      d_->detailLabel = new MessageLabel(this);
      d_->detailLabel->setTextInteractionFlags(
          Qt::TextInteractionFlags(style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)) |
          Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
      d_->detailLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      d_->detailLabel->setOpenExternalLinks(true);
      d_->detailLabel->setWordWrap(true);
      d_->detailLabel->setFocusPolicy(Qt::StrongFocus);
      d_->detailLabel->installEventFilter(this);
    }
    d_->detailLabel->setText(text);
  } else if (d_->detailLabel != nullptr) {
    d_->detailLabel->hide();
    d_->detailLabel->deleteLater();
    d_->detailLabel = nullptr;
  }
  d_->layOut();
}

QAbstractButton* QuilMessageSheet::button(QDialogButtonBox::StandardButton which) const {
  return d_->buttonBox->button(which);
}

int QuilMessageSheet::exec() {
  return runLoop([this] { d_->textLabel->setFocus(Qt::TabFocusReason); });
}

void QuilMessageSheet::done(int ret) {
  endLoop(ret);
  Q_EMIT finished(ret);
}

void QuilMessageSheet::buttonClick(QAbstractButton* which) { done(d_->buttonBox->standardButton(which)); }

bool QuilMessageSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    event->ignore();
    return true;
  }
  if (event->type() != QEvent::KeyPress) return QuilSheet::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Escape:
      if (QAbstractButton* discard = button(QDialogButtonBox::Discard)) discard->click();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The focused Cancel button answers for itself: Tab to Cancel and
      // Space must not say yes.
      if (QAbstractButton* discard = button(QDialogButtonBox::Discard); discard != nullptr && watched == discard) {
        discard->click();
      } else if (QAbstractButton* ok = button(QDialogButtonBox::Ok)) {
        ok->click();
      }
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (auto* from = qobject_cast<QWidget*>(watched)) {
        d_->moveFocus(from, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      }
      break;
    default:
      break;
  }
  return true;
}

void QuilMessageSheet::showEvent(QShowEvent* event) {
  d_->buttonBox->setFocusPolicy(Qt::NoFocus);
  for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Discard}) {
    if (QAbstractButton* b = button(which)) b->setFocusPolicy(Qt::StrongFocus);
  }
  d_->focusRing = sheet_look::VisibleDescendants(this);
  d_->firstFocus = nullptr;
  d_->lastFocus = nullptr;
  for (QWidget* w : d_->focusRing) {
    if (w->focusPolicy() == Qt::NoFocus) continue;
    if (d_->firstFocus == nullptr) d_->firstFocus = w;
    d_->lastFocus = w;
  }
  QuilSheet::showEvent(event);
}

void QuilMessageSheet::hideEvent(QHideEvent* event) {
  hiddenWhileRunning();
  QuilSheet::hideEvent(event);
}
