#pragma once

// The send window's direct send over HTTP (`frmSend.SendDirect`), which no command of the
// window takes: the direct-send engine's button run, with the window's own fixed splitter.
//
// The window's splitter (`frmSend.SplitSM`) tells two kinds of text apart: one with a character
// that takes two bytes in the ANSI code page is one message up to 69 characters, else parts of
// 60 ending in "(待续)"; one of single-byte characters only is one message up to 140, else parts
// of 124 ending in " (Continue)". Parts are numbered "(k/n)"; the last has no ending.

#include "client/protocol/DirectSend.h"

#include <QString>
#include <QStringList>

namespace tavo {

class IPrompter;

QString SendWindowSplitQuestion(int n);

struct SendWindowSplit {
    QStringList parts;  // the numbered parts, or the text alone (isTil only counts)
    int count = 1;
    bool split = false;
};
// isTil counts with room for a salutation of 4 characters and leaves the text whole.
SendWindowSplit SendWindowSplitPlan(const QString& SmCt, bool isTil);
// The splitter with its question (isClew, two or more parts): false after Cancel.
bool SendWindowSplitSM(IPrompter& prompter, const QString& SmCt, QStringList& arsmCt, bool isClew, bool isTil);

// Runs the send window's direct send over the engine; deps.splitSM is set to the window's
// splitter, and online without titles the parts go one by one to the numbers in batches of
// up to 100 (`SendMessSMS(part, numbers)`), one record per part and number.
DirectSend::Result SendDirect(DirectSend::Deps deps, const DirectSendInput& in);

}  // namespace tavo
