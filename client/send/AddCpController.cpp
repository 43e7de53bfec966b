#include "client/send/AddCpController.h"

#include "client/common/TextHelpers.h"
#include "client/send/CardDirectory.h"
#include "client/send/RecipientController.h"
#include "platform/core/Prompter.h"

namespace tavo {

QString AddCpController::digitsOnly(const QString& text) {
    return DigitsOnly(text);
}

bool AddCpController::lineCompleted(const QString& boxText) {
    QString text = boxText;
    text.remove(QLatin1Char('\r'));
    // An empty box stands for one blank, which is too short.
    if (text.isEmpty()) text = QStringLiteral(" ");
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
    if (last.isEmpty()) return true;
    if (last.size() <= 3) {
        m_deps.prompter.message(kAddCpTooShortText, kProgramTitle, MsgIcon::Warning);
        return false;
    }
    if (last.size() > 11) {
        m_deps.prompter.message(kAddCpTooLongText, kProgramTitle, MsgIcon::Warning);
        return false;
    }
    // The number is looked up as a value, so whatever it holds it is simply some card or none.
    const std::optional<CardInfo> card = m_deps.cards.find(last);
    if (card && !card->mayReceive()) {
        m_deps.prompter.message(kBarredNumberText, kProgramTitle, MsgIcon::None);
        return false;
    }
    return true;
}

bool AddCpController::okClicked(const QString& boxText) {
    if (!lineCompleted(boxText)) return false;
    if (!boxText.isEmpty()) m_revCode = boxText;
    m_confirmed = true;
    return true;
}

}  // namespace tavo
