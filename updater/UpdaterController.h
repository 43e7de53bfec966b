#pragma once

// The updater's run (the logic of its window): compares Tavo.ver with the service's component
// versions, downloads every newer component's files, inflates and installs them, starts the
// client with "/Run", records the new versions and ends. Every way out starts the client except
// three: no service host answers, the desktop session ends, or the window goes other than by
// the user.

#include "client/protocol/UpdateRun.h"

namespace tavo::nimbrel {

class UpdaterController final : public UpdateRun {
    Q_OBJECT
public:
    using Deps = UpdateRun::Deps;
    explicit UpdaterController(Deps deps, QObject* parent = nullptr);

    // The window's load.
    void Form_Load();

protected:
    QString programTitle() const override;
    FetchChoice choose(const QList<ServerFileRow>& rows) override;
    void nothingToFetch(bool newer) override;
    void guardExpired() override;
    DownloadOptions downloadOptions() override;
    void downloadFailed() override;
    void installAll() override;
    // A partly downloaded file stays (the next run continues it); the client starts.
    void cancelConfirmed() override;

private:
    void startClientAndEnd(const QString& procedure);
};

}  // namespace tavo::nimbrel
