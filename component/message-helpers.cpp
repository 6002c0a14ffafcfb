#include "component/message-helpers.h"

#include <QAbstractButton>
#include <QColor>
#include <QMessageBox>
#include <QWidget>

#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "component/sheet-look.h"

namespace {

constexpr int kInformationSheet = 1;
constexpr int kUpgradeSheet = 4;
constexpr int kStyleOkButton = 7;

void ShowSheet(int type, const QString& text, QWidget* parent,
               QuilMessageSheet::Picture picture = QuilMessageSheet::Picture::kInformation) {
  QuilMessageSheet sheet(type, text, parent);
  if (picture != QuilMessageSheet::Picture::kInformation) sheet.setPicture(picture);
  QuilMask::create(&sheet, parent->window(), QColor(0, 0, 0, 20));
  (void)sheet.exec();
}

void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.setStyleSheet(sheet_look::ScaledStyle("QMessageBox { background-color: white; }"));
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
    ok->setText(sheet_look::Text("btn_ok"));
    ok->setStyleSheet(sheet_look::ButtonStyle(kStyleOkButton, 0));
  }
  (void)box.exec();
}

}  // namespace

void showInformationMessage(const QString& title, const QString& text, QWidget* parent) {
  if (parent != nullptr) return ShowSheet(kInformationSheet, text, parent);
  ShowBox(QMessageBox::Information, title, text);
}

void showWarningMessage(const QString& title, const QString& text, QWidget* parent) {
  if (parent != nullptr) return ShowSheet(kInformationSheet, text, parent, QuilMessageSheet::Picture::kWarning);
  ShowBox(QMessageBox::Warning, title, text);
}

void showErrorMessage(const QString& title, const QString& text, QWidget* parent) {
  if (parent != nullptr) return ShowSheet(kInformationSheet, text, parent, QuilMessageSheet::Picture::kError);
  ShowBox(QMessageBox::Critical, title, text);
}

void showUpgradeMessage(const QString& title, const QString& text, QWidget* parent) {
  if (parent != nullptr) return ShowSheet(kUpgradeSheet, text, parent);
  ShowBox(QMessageBox::Warning, title, text);
}
