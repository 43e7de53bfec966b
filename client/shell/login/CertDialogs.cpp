/*
 * LiveCertWindowDeps binds the app's prompter, a certificate check and EndProgram. StyleCertDialog
 * gives a dialog its name, title, tool-window flags and background colour.
 */
#include "client/shell/login/CertDialogs.h"

#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/startup/mdlMain.h"
#include "platform/gui/QtPrompter.h"

#include <QColor>
#include <QDialog>
#include <QPalette>

namespace tavo {

CertWindowDeps LiveCertWindowDeps() {
    CertWindowDeps deps;
    deps.prompter = &appPrompter();
    deps.cerCheck = [] {
        // A fetcher per check: its connections must not outlive an install that changed
        // which certificates are trusted.
        HttpSync inetCer;
        clsAccess access;
        return access.CerCheck(inetCer);
    };
    deps.endProgram = [] { EndProgram(); };
    // Each cerCheck call builds a new fetcher and access object; the lambdas capture nothing.
    return deps;
}

void StyleCertDialog(QDialog& dialog, const QString& objectName, const QString& title) {
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    // Replaces all window flags, so only the title and the close box remain.
    dialog.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, QColor(0xBF, 0xDB, 0xFF));
    dialog.setPalette(pal);
    dialog.setAutoFillBackground(true);
}

}  // namespace tavo
