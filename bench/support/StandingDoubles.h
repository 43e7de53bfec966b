#pragma once
// What a timer benchmark's work is given in place of a user and a clock: boxes answered at
// once, and a clock that stands still, so every run meets the same rows.

#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

#include <QDateTime>

namespace tavo::bench {

inline const QDateTime kStandingNow(QDate(2026, 7, 9), QTime(14, 21, 3));

class SilentPrompter final : public IPrompter {
public:
    MsgAnswer message(const QString&, const QString&, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
};

class StandingClock final : public IClock {
public:
    QDateTime now() const override { return kStandingNow; }
};

}  // namespace tavo::bench
