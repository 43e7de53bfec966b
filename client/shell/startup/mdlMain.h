#pragma once

// The start-up of the client.

#include <QStringList>

namespace tavo {

// The command line that goes straight to the login window (the updater starts us with it).
inline const QString kRunArgument = QStringLiteral("/Run");
inline const QString kStoreMissingText = QStringLiteral("数据库文件StanDard.mdb没找到");
// The folder an interrupted update leaves behind in the program folder.
inline const QString kLeftoverUpdateFolder = QStringLiteral("在线升级");
// The lock file that keeps a second copy from running, in the program folder.
inline const QString kInstanceLockName = QStringLiteral("TavoSMS.lock");

// The first code of the client, run after the QApplication exists: one copy only, the
// local store must be there, the leftover download folder goes, then the login window (or,
// without "/Run", the start-up update check). arguments: the command line without the
// program name. Returns false when the program ends at once (ProgramExitCode() says how);
// otherwise the program goes on in its windows' events.
bool Main(const QStringList& arguments);

// Ends the program at once: every event loop returns, and a start-up still in Main ends
// as soon as Main returns.
void EndProgram(int exitCode = 0);
bool ProgramEnded();
int ProgramExitCode();

// Tests: releases the single-instance lock, drops a main window built ahead of a login that
// never came and forgets an earlier end.
void ResetStartupForTests();

}  // namespace tavo
