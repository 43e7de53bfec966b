#pragma once

// Pieces the certificate windows (re-install, security settings) share.

#include "client/shell/login/CertWindowDeps.h"

#include <QString>

class QDialog;

namespace tavo {

// The real boxes, the service client's certificate check and the program's end.
CertWindowDeps LiveCertWindowDeps();

// Name, title, a small tool window with only a close box, and the dialogs' background colour.
void StyleCertDialog(QDialog& dialog, const QString& objectName, const QString& title);

}  // namespace tavo
