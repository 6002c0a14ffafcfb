#include "component/item-delegate.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>

#include "component/ui-resource-manager.h"

namespace {

// Written by every drawCheck and read by QuilTreeWidget::drawRow right
// after; both run on the GUI thread only.
QRect last_check_rect;

}  // namespace

const char ItemDelegate::kFolderNamePattern[] = R"(^[^\\/][^\\/]*)";

ItemDelegate::ItemDelegate(QObject* parent) : QItemDelegate(parent) {}

QRect ItemDelegate::lastCheckRect() { return last_check_rect; }

void ItemDelegate::forgetLastCheckRect() { last_check_rect = QRect(); }

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int height = static_cast<int>(28 * UIResourceManager::getInstance()->getScale());
  return QSize(QItemDelegate::sizeHint(option, index).width(), height);
}

void ItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line_edit = qobject_cast<QLineEdit*>(editor);
  if (line_edit == nullptr) {
    QItemDelegate::setEditorData(editor, index);
    return;
  }
  // The validator belongs to the editor and goes with it.
  line_edit->setValidator(
      new QRegExpValidator(QRegExp(QString::fromLatin1(kFolderNamePattern), Qt::CaseSensitive, QRegExp::RegExp),
                           line_edit));
  line_edit->setStyleSheet(
      UIResourceManager::getInstance()->scaleStyleSheet(QStringLiteral("QLineEdit { border: none; }")));
  line_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  // Filled first: setting the text drops a selection made before.
  QItemDelegate::setEditorData(editor, index);
  line_edit->selectAll();
}

bool ItemDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) Q_EMIT sigKeyPressed(key);
  }
  return QItemDelegate::eventFilter(object, event);
}

void ItemDelegate::drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                             Qt::CheckState state) const {
  last_check_rect = rect;
  QItemDelegate::drawCheck(painter, option, rect, state);
}
