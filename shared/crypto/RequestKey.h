#pragma once

// The request key: the one key text the SMS service shares with both programs. It keys DES
// and RC4 when requests are sealed, and RC4 on the UDP links. This is its only home; it is
// never written to a log, a trace or the screen.

#include <string_view>

namespace tavo {

inline constexpr std::string_view kRequestKey = "KcrTdwPu";

}  // namespace tavo
