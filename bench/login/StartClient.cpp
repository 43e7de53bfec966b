// The client program as it is shipped (the same run as its main()), with the start-up probe
// watching for the login window's first paint.

#include "bench/login/StartProbe.h"
#include "client/app/ClientMain.h"

namespace {
void probe() {
    tavo::bench::installStartProbe(QStringLiteral("frmLogin"));
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(probe)

int main(int argc, char** argv) {
    return tavo::RunClient(argc, argv);
}
