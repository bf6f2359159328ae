#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWebEnginePage;
class QWidget;

// The browser's side of the proxy and the trusted store, so that the page
// and the program's own requests agree: a proxy's request for credentials is
// answered (from the proxy's address, or by asking the user) and the answer
// serves the download layer too; a certificate the browser engine doubts is
// judged by the same store libcurl trusts (platform/trust.h).
namespace app {

struct ProxyLogin {
  QString user;
  QString password;
};

// Asks for the proxy's user name and password; nullopt when cancelled.
using ProxyLoginPrompt = std::function<std::optional<ProxyLogin>(QWidget* owner, const QString& proxyHost)>;

// A Chinese dialog owned by owner.
ProxyLoginPrompt ProxyLoginDialog();
// Tests answer in place of the dialog; an empty prompt restores it.
void SetProxyLoginPrompt(ProxyLoginPrompt prompt);

// Connects page's proxyAuthenticationRequired and certificateError.
void ShareProxyAndTrust(QWebEnginePage* page, QWidget* owner);

} // namespace app
