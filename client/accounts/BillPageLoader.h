#pragma once

// Fetches the bill page for the window's browser view: an ordinary GET that follows
// redirects (never from https to http), and reports the address finally reached with the
// page's text. A new load replaces one still running, as a browser's navigation does.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavo {

class BillPageLoader : public QObject {
    Q_OBJECT
public:
    explicit BillPageLoader(QObject* parent = nullptr);
    ~BillPageLoader() override;

    void load(const QUrl& url);

    // The page's text by its declared character set (GBK family through the program's
    // codec, else UTF-8).
    static QString decodePage(const QByteArray& body, const QByteArray& contentType);

signals:
    // html: the page, or a short error page when nothing arrived.
    void loaded(const QUrl& reached, const QString& html);

private:
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* m_nam;
    QPointer<QNetworkReply> m_current;
};

}  // namespace tavo
