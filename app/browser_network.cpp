/*
 * Ties a web page's proxy-credential and certificate-error signals to the platform layer. The
 * user's answer comes from a process-wide prompt guarded by g_promptMutex, with the Qt dialog from
 * ProxyLoginDialog used whenever none is set. Credentials the user types also go to
 * platform::SetProxyCredentials. Certificate chains the engine doubts are checked with
 * platform::CheckCertificateChain against the request's host.
 */
#include "app/browser_network.h"

#include "app/qt_text.h"
#include "platform/proxy.h"
#include "platform/trust.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSslCertificate>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

#include <memory>
#include <mutex>

namespace app {
namespace {

// Guards g_prompt between SetProxyLoginPrompt and CurrentPrompt.
std::mutex g_promptMutex;
ProxyLoginPrompt g_prompt;

ProxyLoginPrompt CurrentPrompt() {
  std::lock_guard lock(g_promptMutex);
  // Returns a copy, so the prompt, which may be a modal dialog, runs with the mutex released. An
  // empty prompt falls back to the dialog.
  return g_prompt ? g_prompt : ProxyLoginDialog();
}

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // Built from the byte count rather than a terminating zero.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

ProxyLoginPrompt ProxyLoginDialog() {
  return [](QWidget* owner, const QString& proxyHost) -> std::optional<ProxyLogin> {
    // The dialog lives on the stack and every widget below is its child, so all are destroyed when
    // the lambda returns.
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("ProxyLoginDialog"));
    dialog.setWindowTitle(FromSource("代理服务器登录"));
    auto* layout = new QFormLayout(&dialog);
    auto* text = new QLabel(&dialog);
    // The host comes from the network: shown as plain text, never as markup.
    text->setTextFormat(Qt::PlainText);
    text->setText(FromSource("代理服务器 %1 需要用户名和密码").arg(proxyHost));
    layout->addRow(text);
    auto* user = new QLineEdit(&dialog);
    user->setObjectName(QStringLiteral("ProxyUser"));
    user->setAccessibleName(FromSource("用户名"));
    layout->addRow(FromSource("用户名："), user);
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("ProxyPassword"));
    password->setAccessibleName(FromSource("密码"));
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(FromSource("密码："), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(FromSource("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(FromSource("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // Cancel, or closing the dialog, gives nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ProxyLogin{user->text(), password->text()};
  };
}

void SetProxyLoginPrompt(ProxyLoginPrompt prompt) {
  std::lock_guard lock(g_promptMutex);
  g_prompt = std::move(prompt);
}

void ShareProxyAndTrust(QWebEnginePage* page, QWidget* owner) {
  // The proxies already answered from their address: asked again, those
  // credentials were wrong, and the user is asked instead.
  auto answered = std::make_shared<QSet<QString>>();
  // Becomes null if the owner is destroyed, and the dialog then opens without a parent.
  QPointer<QWidget> ownerWindow(owner);
  QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                   [answered, ownerWindow](const QUrl& requestUrl, QAuthenticator* authenticator,
                                           const QString& proxyHost) {
                     const platform::ProxyRoute route = platform::SystemProxyFor(Utf8(requestUrl.toString()));
                     if (!route.user.empty() && !answered->contains(proxyHost)) {
                       answered->insert(proxyHost);
                       authenticator->setUser(QString::fromStdString(route.user));
                       authenticator->setPassword(QString::fromStdString(route.password));
                       return;
                     }
                     const std::optional<ProxyLogin> login = CurrentPrompt()(ownerWindow.data(), proxyHost);
                     if (!login) {
                       // A null authenticator leaves the page with its error.
                       *authenticator = QAuthenticator();
                       return;
                     }
                     authenticator->setUser(login->user);
                     authenticator->setPassword(login->password);
                     // The program's own requests use the same for the rest of the run.
                     platform::SetProxyCredentials(Utf8(login->user), Utf8(login->password));
                   });
  QObject::connect(page, &QWebEnginePage::certificateError, page, [](const QWebEngineCertificateError& error) {
    // The engine keeps a store of its own; what the system's store trusts is
    // trusted here too, and nothing else.
    std::vector<platform::ByteBuffer> chain;
    // Each certificate is converted to DER bytes, kept in the order the engine gives the chain.
    for (const QSslCertificate& certificate : error.certificateChain()) {
      const QByteArray der = certificate.toDer();
      chain.emplace_back(der.begin(), der.end());
    }
    QWebEngineCertificateError decided = error;
    // A non-overridable error is always rejected; an overridable one is accepted only when the
    // platform check returns Failure::None for the URL's host.
    if (error.isOverridable() &&
        platform::CheckCertificateChain(chain, Utf8(error.url().host())) == platform::transfer::Failure::None) {
      decided.acceptCertificate();
    } else {
      decided.rejectCertificate();
    }
  });
}

} // namespace app
