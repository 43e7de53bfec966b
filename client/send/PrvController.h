#pragma once

// The receive preview ("接收预览") without widgets: the compose text sent to one number the user
// types, part by part over the service's SendSMS page, each accepted or refused part kept as a
// send record.

#include <QString>

#include <functional>
#include <optional>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class IUrlFetcher;

inline const QString kPrvEmptyNumberText = QStringLiteral("预览号码不能为空");
inline const QString kPrvShortText = QStringLiteral("输入的手机号码要等于11位");
inline const QString kPrvLongText = QStringLiteral("输入的手机号码不能大于11位");
inline const QString kPrvNoQuotaText = QStringLiteral("您允许发送短信的条数为零，不能发送短信");
inline const QString kPrvSentText = QStringLiteral("接收预览发送成功");
inline const QString kPrvFailedText = QStringLiteral("短信发送失败");
inline const QString kPrvEmptyText = QStringLiteral("短信内容不能为空");
inline const QString kPrvNotLoggedInText = QStringLiteral("当前没有登录，不能发送接收预览");

// The text the preview window gets from the compose page: the text, with "(" signature ")"
// when the signature box is ticked. None, after the refusal box, for an empty text, when
// neither logged in nor offline, or for a text holding a character the service's code page
// cannot carry; emptyText tells the caller to put the focus on the text.
std::optional<QString> ReceivePreviewText(IPrompter& prompter, const QString& text, bool signatureBox,
                                          bool* emptyText = nullptr);

class PrvController {
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        // The service transport (the main window's); null: one of the run's own.
        IUrlFetcher* fetcher = nullptr;
        // Sends one part; default: clsAccess::SendSMS with gActiveID.
        std::function<qint32(const QString& phone, const QString& sms)> sendSMS = {};
    };

    explicit PrvController(Deps deps);
    ~PrvController();

    QString Content;  // the text to send, set before the window shows
    QString txtTil;   // the hidden salutation box
    bool isPhoneOK() const { return m_isPhoneOK; }

    // A key typed into the number box whose text is `text`: whether the key goes through.
    // Backspace passes; Enter or line feed checks the number; other keys pass when digits.
    bool txtPrv_KeyPress(const QString& text, int key);
    // "确定": true when the window closes.
    bool xpOK_Click(const QString& number);

private:
    Deps m_deps;
    bool m_isPhoneOK = false;
};

}  // namespace tavo
