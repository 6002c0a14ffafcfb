/*
 * Builds the About box entirely in its constructor: texts come from the string table by row
 * number, while the logo and style sheets come from the shared resource manager. Nothing is
 * refreshed later, so the box keeps the texts it was made with.
 */
#include "ui-backup/about-window.h"

#include <QAbstractButton>
#include <QIcon>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"

namespace {

constexpr int kAppNameRow = 100;
constexpr int kTrayAboutRow = 155;
constexpr int kVersionRow = 203;
constexpr int kMsgAboutRow = 224;
constexpr int kLogoPixmap = 0;
constexpr int kOkButtonStyle = 7;
constexpr char kCopyrightYear[] = "2018";

}  // namespace

AboutWindow::AboutWindow(QWidget* parent) : QMessageBox(parent) {
  setObjectName(QStringLiteral("AboutWindow"));
  UIResourceManager* look = UIResourceManager::getInstance();
  // The two texts fill %1 and %2 in one call, then each number takes the lowest marker left,
  // ending in 4.2.8-4421.
  setText(QStringLiteral("<font size = 4 ><b>%1 %2 %3.%4.%5-%6 </b></font>")
              .arg(UiStringTable::get(kAppNameRow), UiStringTable::get(kVersionRow))
              .arg(kMajor)
              .arg(kMinor)
              .arg(kPatch)
              .arg(kBuild));
  const QPixmap logo = look->getPixmap(kLogoPixmap);
  setWindowIcon(QIcon(logo));
  setIconPixmap(logo);
  // CustomizeWindowHint turns off the default title bar hints, leaving just those listed here.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(UiStringTable::get(kTrayAboutRow) + " " + UiStringTable::get(kAppNameRow));
  setStyleSheet(look->scaleStyleSheet(QStringLiteral("color: #505A64; background-color: white;")));
  setInformativeText("<font size = 3 >" + UiStringTable::get(kMsgAboutRow).arg(kCopyrightYear) + "</font>");
  setStandardButtons(QMessageBox::Ok);
  // The button exists only once setStandardButtons has made it, so this must come after.
  button(QMessageBox::Ok)->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kOkButtonStyle, 0)));
  setModal(false);
}

AboutWindow::~AboutWindow() = default;
