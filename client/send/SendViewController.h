#pragma once

// The phone-style preview without widgets: it asks the service for the split rules of the
// compose page's text with its own keyword check, then shows the text part by part as the
// recipient will receive it. Its check is its own, so it never replaces the compose page's;
// closing the window drops a check still in flight.

#include "client/send/KeywordClient.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavo {

class IPrompter;

inline const QString kPreviewLoadingText = QStringLiteral("正在加载中，请稍后");
inline const QString kPreviewFewFieldsText = QStringLiteral("网络出错，请稍后再试..");
inline const QString kPreviewBadModeText = QStringLiteral("网络出错，请稍后再试.");

class SendViewController : public QObject {
    Q_OBJECT
public:
    // The compose page's text and whether its signature box is ticked, as they are now.
    struct ComposeState {
        QString text;
        bool signatureBox = false;
    };
    struct Deps {
        IPrompter& prompter;
        KeywordClientFactory makeClient;
        std::function<ComposeState()> compose;
        // "D=<hex>" of a request text; default: the request sealing.
        std::function<QString(const QString&)> seal;
    };

    explicit SendViewController(Deps deps, QObject* parent = nullptr);
    ~SendViewController() override;

    // ---- What the window shows -------------------------------------------------------------
    QString screen() const { return m_screen; }
    QString pageLabel() const { return m_pageLabel; }  // "k/n" between "第" and "条"
    bool indicatorVisible() const { return m_indicatorVisible; }
    bool spinnerVisible() const { return m_spinnerVisible; }
    bool spinnerEnabled() const { return m_spinnerEnabled; }
    QStringList parts() const { return m_parts; }
    int page() const { return m_page; }
    bool loading() const { return m_keywordTimer.isActive(); }
    // True once "立即发送" closed the window; SendVeiwSms reads and resets it.
    bool confirmed() const { return m_confirmed; }
    bool takeConfirmed() {
        const bool c = m_confirmed;
        m_confirmed = false;
        return c;
    }

    // ---- Events -------------------------------------------------------------------------------
    void Form_Load();
    void Tmrload_Timer();
    void TmrKeyWord_Timer();
    void xmlKeyWord_RevStateFinish(const QString& recState);
    void UpClick();
    void DownClick();
    void xpSend_Click();
    void xpEnd_Click();
    // The window closed (any way): timers stop and the check in flight is dropped.
    void Form_Unload();

    // The preview's fixed-length splitter, which no command calls: one element up to 69
    // characters, else numbered parts of 60 (with isTil only counted, 4 characters more). It
    // never asks: with isClew and two or more parts it enables the page spinner instead. The
    // result is false for a text of 70 characters or more, true otherwise.
    bool SplitPages(const QString& SmCt, QStringList& arsmCt, bool isClew, bool isTil);

    // Time limits (tests shorten or lengthen them).
    void setKeywordWaitMs(int ms) { m_keywordTimer.setInterval(ms); }
    void setAnimationMs(int ms) { m_loadTimer.setInterval(ms); }

signals:
    void screenChanged(const QString& text);
    void pageLabelChanged(const QString& label);
    void indicatorVisibleChanged(bool visible);
    void spinnerVisibleChanged(bool visible);
    void spinnerEnabledChanged(bool enabled);
    void closeRequested();

private:
    QString textToShow() const;
    void setScreen(const QString& s);
    void setPageLabel(const QString& s);
    void setIndicatorVisible(bool v);
    void setSpinnerVisible(bool v);
    void setSpinnerEnabled(bool v);
    void showPage(int index);
    void stopTimers();

    Deps m_deps;
    std::unique_ptr<IKeywordClient> m_client;
    QTimer m_loadTimer;
    QTimer m_keywordTimer;
    QString m_screen = kPreviewLoadingText + QLatin1Char('\n');
    QString m_pageLabel = QStringLiteral("1/1");
    bool m_indicatorVisible = true;
    bool m_spinnerVisible = false;
    bool m_spinnerEnabled = true;
    QStringList m_parts;
    int m_page = 0;
    bool m_confirmed = false;
};

}  // namespace tavo
