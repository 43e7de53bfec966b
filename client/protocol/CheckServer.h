#pragma once

// The service reachability probe, and where the default service hosts come from.

#include <QString>
#include <QStringList>

namespace tavo {

class IUrlFetcher;

// What the service's "/index.asp" answers: one lower-case letter, nothing else.
inline constexpr char kProbeMarker[] = "t";

// The probe's time-out when none is given: 10 s.
inline constexpr int kProbeTimeoutMs = 10000;

// True when the service at baseAddress (scheme and host, no trailing "/") answers a POST
// of "<base>/index.asp" (Content-Type application/x-www-form-urlencoded, empty body) with
// exactly kProbeMarker, compared case-sensitively after reading the body as CP936; the
// HTTP status is not examined. False for any other body and for any failure, including
// the time-out. Never throws, logs nothing, shows nothing.
bool CheckServer(const QString& baseAddress, int timeoutMs = kProbeTimeoutMs);

// The same through a given fetcher (its own time-out applies).
bool CheckServer(const QString& baseAddress, IUrlFetcher& fetcher);

// The two default service hosts, in probing order: TAVOSMS_HOSTS=<host1>,<host2> when
// set (each "host" or "host:port"), else the built-in defaults.
QStringList DefaultServiceHosts();

// Built-in defaults of DefaultServiceHosts().
inline constexpr char kDefaultServiceHost1[] = "sms1.example.net";
inline constexpr char kDefaultServiceHost2[] = "sms2.example.net";

}  // namespace tavo
