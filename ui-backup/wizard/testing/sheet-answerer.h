// Test helper of the wizard's tests: answers the sheets that open over a
// window as a user would, from a script, and records what each said.
//
// Every few milliseconds (a timer of the GUI thread, so it runs inside the
// sheets' own loops) it looks for a question, warning or input sheet that
// runs over the window and has not been answered, records its text and
// answers it with the next step of the script: a button, Escape, a hide
// (the sheet released without an answer), or text typed into an input
// sheet and OK. Wait sheets (no buttons) are recorded as they show (an
// application event filter, so that a short wait is not missed), never
// answered. A sheet that finds the script empty is answered with OK and
// recorded as unexpected.
//
// GUI thread only; one answerer per window at a time.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtTest/QtTest>

#include "component/quil-input-sheet.h"
#include "component/quil-message-sheet.h"

namespace wizard_testing {

class SheetAnswerer : public QObject {
 public:
  enum Answer {
    kOk,        // the OK button
    kSecond,    // the second button ("Cancel", or what the caller set)
    kEscape,    // Escape sent to the window
    kHide,      // the sheet hidden: ended without an answer
    kType,      // input sheets: `text` typed, then OK
  };
  struct Step {
    Answer answer;
    QString text;
  };

  explicit SheetAnswerer(QWidget* window) : window_(window) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &SheetAnswerer::look);
    timer_.start();
    qApp->installEventFilter(this);
  }
  ~SheetAnswerer() override { qApp->removeEventFilter(this); }

  void add(Answer answer, const QString& text = QString()) { script_.append({answer, text}); }

  // The texts of the sheets answered, in order (input sheets: their
  // prompt), and of the wait sheets seen.
  QStringList answered;
  // The answered sheets' button texts, "OK text|second text" each.
  QStringList buttons;
  QStringList waits;
  // Sheets that came after the script ran out.
  int unexpected = 0;
  // Steps still waiting for a sheet.
  int pending() const { return script_.size(); }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !window_.isNull()) {
      auto* sheet = qobject_cast<QuilMessageSheet*>(watched);
      if (sheet != nullptr && window_->isAncestorOf(sheet) && sheet->button(QDialogButtonBox::Ok) == nullptr &&
          sheet->button(QDialogButtonBox::Discard) == nullptr) {
        waits << TextOf(sheet);
      }
    }
    return QObject::eventFilter(watched, event);
  }

  static QString TextOf(QWidget* sheet) {
    QString text;
    for (QLabel* label : sheet->findChildren<QLabel*>()) text += label->text() + "\n";
    return text;
  }

  void look() {
    if (window_.isNull()) return;
    for (QuilMessageSheet* sheet : window_->findChildren<QuilMessageSheet*>()) {
      if (!sheet->isVisible() || !sheet->isInExec() || sheet->property("answered").toBool()) continue;
      if (sheet->button(QDialogButtonBox::Ok) == nullptr && sheet->button(QDialogButtonBox::Discard) == nullptr) {
        continue;  // a wait sheet, recorded as it showed
      }
      sheet->setProperty("answered", true);
      answered << TextOf(sheet);
      answer(sheet, sheet->button(QDialogButtonBox::Ok), sheet->button(QDialogButtonBox::Discard), nullptr);
      return;
    }
    for (QuilInputSheet* sheet : window_->findChildren<QuilInputSheet*>()) {
      if (!sheet->isVisible() || !sheet->isInExec() || sheet->property("answered").toBool()) continue;
      sheet->setProperty("answered", true);
      answered << TextOf(sheet);
      answer(sheet, sheet->button(QDialogButtonBox::Ok), sheet->button(QDialogButtonBox::Discard),
             sheet->findChild<QLineEdit*>());
      return;
    }
  }

  void answer(QWidget* sheet, QAbstractButton* ok, QAbstractButton* second, QLineEdit* edit) {
    buttons << (ok != nullptr ? ok->text() : QString()) + "|" + (second != nullptr ? second->text() : QString());
    Step step{kOk, QString()};
    if (script_.isEmpty()) {
      ++unexpected;
    } else {
      step = script_.takeFirst();
    }
    switch (step.answer) {
      case kOk:
        if (ok != nullptr) ok->click();
        break;
      case kSecond:
        if (second != nullptr) second->click();
        break;
      case kEscape:
        // To the window, where the sheet's filter takes its keys.
        QTest::keyClick(window_.data(), Qt::Key_Escape);
        break;
      case kHide:
        sheet->hide();
        break;
      case kType:
        if (edit != nullptr) edit->setText(step.text);
        if (ok != nullptr) ok->click();
        break;
    }
  }

  QPointer<QWidget> window_;
  QTimer timer_;
  QList<Step> script_;
};

}  // namespace wizard_testing
