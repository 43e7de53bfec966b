#pragma once

// The certificate of our certificate authority and the check that it is in place.
//
// "CA Zorv.cer" ships in the program folder; installing it copies it into the per-user
// config folder. Our own HTTPS requests trust it (in addition to the system's CAs) by
// adding it to their QSslConfiguration; nothing else on the computer is changed, and a
// TLS error is never ignored.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace tavo {

class IUrlFetcher;

// File name of the CA certificate, in the program folder and in the config folder.
inline constexpr char kCaCertFileName[] = "CA Zorv.cer";

// The certificate check host and the texts both check pages carry.
inline constexpr char kCertCheckHttpHost[] = "cert.example.net:80";
inline constexpr char kCertCheckHttpsHost[] = "cert.example.net:443";
inline constexpr char kCertCheckPath[] = "/SMSService/";
inline constexpr char kCertCheckHttpPage[] = "HttpCheck.htm";
inline constexpr char kCertCheckHttpsPage[] = "HttpsCheck.htm";
// Marker 1: the name of the issuer's SMS system; marker 2: "certificate check web page".
inline const QString kCertMarkerSystem = QStringLiteral("Zorv短信系统");
inline const QString kCertMarkerPage = QStringLiteral("证书检测网页");

// The plain and the secure check page. The hosts are TAVOSMS_CERTHOST=<host:httpport>,
// <host:httpsport> when set, else the built-in ones.
QString CertCheckHttpUrl();
QString CertCheckHttpsUrl();

// Where the installed copy of the CA certificate lives: the per-user config folder.
QString InstalledCaPath();

// The CA certificates our requests trust besides the system's: the installed copy of
// "CA Zorv.cer" and, when TAVOSMS_CAFILE names one, that file (PEM or DER). Unreadable
// files add nothing.
QList<QSslCertificate> OwnCaCertificates();

// The TLS configuration of our requests: the default one with OwnCaCertificates() added.
QSslConfiguration ServiceSslConfiguration();

// True when the plain check page carries both markers and then the secure page, fetched
// with ServiceSslConfiguration(), carries them too. No HTTPS request is made when the
// plain page lacks a marker. Any failure gives false. clsAccess::CerCheck calls this.
bool CerCheck(IUrlFetcher& fetcher);

// True when text holds both marker texts (case-significant).
bool HasCertMarkers(const QString& text);

}  // namespace tavo
