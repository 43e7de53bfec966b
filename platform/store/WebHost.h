#pragma once

#include <QString>

namespace tavo {

// The default web service host of the security settings and of the Server option row of a
// new store. A neutral placeholder; TAVOSMS_WEBHOST=<host[:port]> replaces it at run time.
inline constexpr char kDefaultWebHost[] = "sms.example.net";

// kDefaultWebHost, or $TAVOSMS_WEBHOST when set.
QString defaultWebHost();
// Encrypted mode's service base: "https://" + defaultWebHost() + "/SMSService".
QString secureServiceBase();
// Plain mode's service base: "http://" + defaultWebHost() + "/UnSecService".
QString plainServiceBase();

}  // namespace tavo
