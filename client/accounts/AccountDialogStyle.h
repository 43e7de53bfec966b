#pragma once

// The look every account dialog shares: a fixed tool dialog in the windows' blue, and
// password boxes that show "*".

#include <QString>

class QDialog;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tavo {

void StyleAccountDialog(QDialog& dialog, const QString& objectName, const QString& caption);
QLineEdit* NewPasswordBox(QWidget* parent, int maxLength, const QString& objectName);
// The window's OK (the default button) and Cancel (which closes it) under its body.
void LayOutAccountDialog(QDialog& dialog, QLayout* body, QPushButton* ok, QPushButton* cancel);

}  // namespace tavo
