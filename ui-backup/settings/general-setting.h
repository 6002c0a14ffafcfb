// GeneralSetting: the settings window, made without a parent with a flag
// (0 from the control center and for the proxy page, 1 for the wizard).
// Its caller adds the pages it shows. While an unlink runs it waits for
// the hub's sigUnlinkSuccess.
//
// Main thread only. This form records the pages added; the pages
// themselves come with the settings' own work.
#pragma once

#include <QList>
#include <QWidget>

class QLabel;

class GeneralSetting : public QWidget {
  Q_OBJECT

 public:
  // The page numbers.
  static constexpr int kFilterPage = 0;
  static constexpr int kConnectionPage = 1;
  static constexpr int kProxyPage = 2;
  static constexpr int kOptionPage = 3;
  static constexpr int kFolderPage = 4;

  explicit GeneralSetting(int flag);
  ~GeneralSetting() override;

  void addFilterPage();
  void addConnectionPage();
  void addProxyPage();
  void addOptionPage();
  void addFolderPage();
  void setPageListHidden();

  int flag() const { return flag_; }
  // The pages added, in order.
  const QList<int>& pages() const { return pages_; }
  bool isPageListHidden() const { return page_list_hidden_; }

 public Q_SLOTS:
  void slotSyncRuleChanged();

 Q_SIGNALS:
  void sigUnlinkClient();

 private:
  void addPage(int page);

  const int flag_;
  QList<int> pages_;
  bool page_list_hidden_ = false;
  QLabel* pages_label_;  // child
};
