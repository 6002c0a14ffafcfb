// Test helper of the explorer's end-to-end cases: the way a user reaches a
// folder in the real window, over a real controller: the first listing
// (sigInit, as the timeline sends it), then a click on each folder of the
// path in the folder tree, each answered before the next.
//
// GUI thread only. Every click is posted to the event loop: a counted
// request runs the window's waiting sheet inside the slot that counts it,
// so a test never sends one from its own frame.
#pragma once

#include <QPoint>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest/QtTest>

#include "ui-backup/explorer/explorer.h"
#include "ui-backup/explorer/restore-explorer.h"
#include "ui-backup/explorer/tree-widget.h"
#include "ui-backup/global-connecter.h"

namespace explorer_testing {

// The window lists the root, then shows `path` (folders below the task's
// root, "/"-separated) as the current folder of its tree and table.
inline void WalkTree(RestoreExplorer* window, const QString& path, int ceiling_ms) {
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  QSignalSpy listed(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer);
  QTimer::singleShot(0, [hub] { Q_EMIT hub->sigInit(0, 86400, 86400, true); });
  QTRY_VERIFY_WITH_TIMEOUT(listed.size() == 1 && window->pendingRequests() == 0, ceiling_ms);
  TreeWidget* tree = window->explorer()->tree();
  QString at;
  for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
    at = at.isEmpty() ? part : at + "/" + part;
    QTRY_VERIFY2_WITH_TIMEOUT(tree->findItemByPath(at) != nullptr && window->pendingRequests() == 0,
                              qPrintable(at), ceiling_ms);
    QTreeWidgetItem* item = tree->findItemByPath(at);
    tree->scrollToItem(item);
    const QPoint point = tree->visualItemRect(item).center();
    QTimer::singleShot(0, [tree, point] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, point); });
    QTRY_VERIFY2_WITH_TIMEOUT(tree->itemPath() == at && window->pendingRequests() == 0, qPrintable(at), ceiling_ms);
  }
}

}  // namespace explorer_testing
