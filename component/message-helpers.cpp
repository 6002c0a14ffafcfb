/*
 * Each public function takes one of two routes by its parent: ShowSheet for a window to cover,
 * ShowBox for none. ShowBox dresses a QMessageBox through BoxPictureStyle and sheet_look, so that
 * it carries the sheets' pictures and button look. On both routes the dialog lives on the stack
 * and exec() runs a nested event loop, so the caller's code resumes only once the dialog has
 * closed.
 */
#include "component/message-helpers.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QMessageBox>
#include <QProxyStyle>
#include <QWidget>

#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "component/sheet-look.h"

namespace {

constexpr int kInformationSheet = 1;
constexpr int kUpgradeSheet = 4;
// The same style id that QuilButton::styleIdOfType gives for kBlue.
constexpr int kStyleOkButton = 7;

// The default picture means "leave the type's own": setPicture() is called for a warning or an
// error only, so the upgrade sheet keeps whatever picture its type brings.
void ShowSheet(int type, const QString& text, QWidget* parent,
               QuilMessageSheet::Picture picture = QuilMessageSheet::Picture::kInformation) {
  QuilMessageSheet sheet(type, text, parent);
  if (picture != QuilMessageSheet::Picture::kInformation) sheet.setPicture(picture);
  // The mask covers the parent's whole top-level window, however deep the parent sits in it, with
  // black at alpha 20 of 255 (about 8%). It has to be made before exec(), which blocks.
  QuilMask::create(&sheet, parent->window(), QColor(0, 0, 0, 20));
  (void)sheet.exec();
}

// The box's picture is the sheets' own, at the screen's scale: the
// style's stands at its 96-DPI 32 pixels beside text that takes the scale.
class BoxPictureStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_MessageBoxIconSize) return sheet_look::Scaled(kBoxPictureSide);
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
  // Every other standard icon and metric falls through to the base style, so just the box's
  // picture changes.
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    switch (which) {
      case SP_MessageBoxInformation: return QIcon(sheet_look::MessagePictureOf(sheet_look::MessagePicture::kInformation));
      case SP_MessageBoxWarning: return QIcon(sheet_look::MessagePictureOf(sheet_look::MessagePicture::kWarning));
      case SP_MessageBoxCritical: return QIcon(sheet_look::MessagePictureOf(sheet_look::MessagePicture::kError));
      case SP_MessageBoxQuestion: return QIcon(sheet_look::MessagePictureOf(sheet_look::MessagePicture::kQuestion));
      default: return QProxyStyle::standardIcon(which, option, widget);
    }
  }

 private:
  static constexpr int kBoxPictureSide = 42;  // the sheets' picture at 96 DPI
};

void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  // setStyle() takes no ownership, and locals are destroyed in reverse order, so the style must
  // stay declared before the box.
  BoxPictureStyle style;  // outlives the box
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
  box.setStyle(&style);
  // setIcon() looks the picture up through the box's style, hence NoIcon in the constructor and
  // this call after setStyle().
  box.setIcon(icon);
  box.setStyleSheet(sheet_look::ScaledStyle("QMessageBox { background-color: white; }"));
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
    ok->setText(sheet_look::Text("btn_ok"));
    // Our buttons carry no picture, as on the sheets: the desktop's icon
    // for OK, which some themes put on dialog buttons, stood over the text
    // inside the style's padding.
    ok->setIcon(QIcon());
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
