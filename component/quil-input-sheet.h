// A sheet that asks for one line of text: a prompt, a line edit, OK and a
// second button labelled Cancel. Run like QuilMessageSheet (results 1024,
// 8388608, 0 and -1 as there); text() then holds what was typed. Keys the
// line edit takes stay there; Return, Enter and Escape, which it passes
// on, reach the window's filter and end the sheet. Tab follows the
// window's normal focus chain. GUI thread only.
#pragma once

#include <QDialogButtonBox>
#include <QString>

#include "component/quil-sheet.h"

class QAbstractButton;
class QuilInputSheetPrivate;

class QuilInputSheet : public QuilSheet {
  Q_OBJECT

 public:
  QuilInputSheet(const QString& prompt, QWidget* parent = nullptr);
  explicit QuilInputSheet(QWidget* parent = nullptr);
  ~QuilInputSheet() override;

  void setMessage(const QString& prompt);
  QString text() const;
  QAbstractButton* button(QDialogButtonBox::StandardButton which) const;

  int exec();


 public Q_SLOTS:
  void done(int ret);
  void quit() { done(0); }
  void buttonClick(QAbstractButton* which);

 Q_SIGNALS:
  void finished(int ret);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class QuilInputSheetPrivate;
  QuilInputSheetPrivate* d_;  // a QObject child of the sheet
};
