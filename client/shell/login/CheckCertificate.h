#pragma once

// The certificate of the encrypted mode: installing "CA Zorv.cer" for our own HTTPS requests
// and the check the login window runs when it opens in encrypted mode.

#include <QString>

#include <functional>

namespace tavo {

class IPrompter;

inline const QString kCertMissingText = QStringLiteral(
    "系统在安装目录下没有找到默认的数字证书文件CA Zorv.cer，无法安装电子数字证书，没有数字证书，服务器将无法接受您的认"
    "证,系统将无法使用，请与软件供应商联系。");

// The shipped certificate file in the program folder.
QString ShippedCaPath();
bool ShippedCaExists();

// Installs the shipped certificate: a copy in the per-user config folder, which our HTTPS
// requests trust. Nothing outside the program's own files changes. Returns when done; false
// when the copy could not be written (the following check then fails).
bool InstallCaCertificate();

// Settings written after every install of the certificate.
void MarkCertificateInstalled();

enum class CertCheckResult {
    Passed,      // the login may go on
    Failed,      // the login window ends the program (a message may have been shown)
    EndProgram,  // the certificate file is missing: the warning has been shown
};

struct CertificateCheckEnv {
    IPrompter* prompter = nullptr;
    // The service client's certificate check through the login window's fetcher.
    std::function<bool()> cerCheck;
    // Shows the re-install window modally and returns its isOK.
    std::function<bool()> showReinstall;
};

// The login window's certificate check: always passes in plain mode; in encrypted mode it
// needs a connection and the shipped file, then the check, or a successful re-install.
CertCheckResult CheckCertificate(const CertificateCheckEnv& env);

}  // namespace tavo
