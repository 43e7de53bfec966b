#pragma once

// What the two certificate windows' controllers (re-install, security settings) are given.

#include <functional>

namespace tavo {

class IPrompter;

struct CertWindowDeps {
    IPrompter* prompter = nullptr;
    std::function<bool()> cerCheck;    // the service client's certificate check
    std::function<void()> endProgram;  // the certificate file is missing
};

}  // namespace tavo
