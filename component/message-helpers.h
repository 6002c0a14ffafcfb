// The three messages the GUI shows without waiting for an answer. Given a
// parent widget they run a message sheet over a mask on the parent's
// window (the title is not shown); with a null parent they run a modal
// QMessageBox with the title. Each returns when the user has clicked OK.
// GUI thread only. The text is rich text: escape file and server names in
// it (QString::toHtmlEscaped).
#pragma once

#include <QString>

class QWidget;

// Type 1: the information picture and OK.
void showInformationMessage(const QString& title, const QString& text, QWidget* parent);
// Type 1 with the warning picture over a parent; a warning box without one.
void showWarningMessage(const QString& title, const QString& text, QWidget* parent);
// Type 1 with the error picture over a parent; an error box without one:
// for what failed (a server's refusal, a lost connection, a database).
void showErrorMessage(const QString& title, const QString& text, QWidget* parent);
// Type 4: OK reads "Upgrade" over a parent; a warning box with OK without
// one.
void showUpgradeMessage(const QString& title, const QString& text, QWidget* parent);
