#pragma once

// The start-up update check of the client (the logic of frmUpdate): asks the service for the
// component versions; when the updater's own component is newer it downloads that component,
// copies its files into the program folder, records its version and starts the updater;
// when only other components are newer it starts the updater at once; otherwise, or when the
// service does not answer in time, it hands over to the login window.

#include "client/protocol/UpdateRun.h"

#include <functional>

namespace tavo {

class UpdateController final : public UpdateRun {
    Q_OBJECT
public:
    struct Deps {
        UpdateRun::Deps run;
        std::function<bool()> isOnline;
        std::function<void(const QString&)> setServerUrl;  // the chosen base becomes gServerUrl
        std::function<void()> showLogin;
        // Set by the user's cancel; it outlives the window for the rest of the run.
        bool& cancelFlag;
    };

    explicit UpdateController(Deps deps, QObject* parent = nullptr);

    // The window's load.
    void Form_Load();

signals:
    // The window unloads: the run handed over to the login window or ended.
    void unloadRequested();

protected:
    QString programTitle() const override;
    FetchChoice choose(const QList<ServerFileRow>& rows) override;
    void nothingToFetch(bool newer) override;
    void guardExpired() override;
    DownloadOptions downloadOptions() override;
    void downloadFailed() override;
    void installAll() override;
    // A download under way stops after its current chunk and keeps its partial file; the
    // login window follows.
    void cancelConfirmed() override;

private:
    void handOver();
    void startUpdaterAndEnd(const QString& procedure);

    std::function<bool()> m_isOnline;
    std::function<void(const QString&)> m_setServerUrl;
    std::function<void()> m_showLogin;
    bool& m_cancelFlag;
};

}  // namespace tavo
