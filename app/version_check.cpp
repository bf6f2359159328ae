/*
 * Asks the maker's endpoint for the latest version and opens the maker's pages. CheckForUpdate
 * shows the text between "##v" and "##" of the reply as the latest version and writes a verdict
 * beside it. StartUpdateCheck runs that check on a worker with its button disabled, and the worker
 * enables the button again when the check ends.
 */
#include "app/version_check.h"

#include "platform/codepage.h"
#include "web/object_request.h"
#include "web/text.h"

namespace app {

void CheckForUpdate(model::Window& window, const catalogue::Configuration& config) {
  const platform::Text current = window.ui.标签_banben.GetText();
  int status = 0;
  const platform::Text body = web::BodyText(
      web::ObjectRequest(config.UpdateCheckUrl, 0, {}, nullptr, nullptr, nullptr, nullptr, &status));
  const platform::Text latest = web::GetMiddleText(body, "##v", "##");
  window.ui.标签_zxbanben.SetText(latest);
  // Without a reply there is nothing to compare; saying nothing would read
  // as a check that found no news.
  if (status != 200 || latest.empty()) {
    // Status stays 0 when no reply set it, which reads as no connection.
    window.ui.标签_banbenjieguo.SetText(status == 0 ? "无法连接作者网站"_gbk : "未读到最新版本号"_gbk);
    return;
  }
  if (latest == current) {
    window.ui.标签_banbenjieguo.SetText("是最新版，有问题联系客服"_gbk);
    return;
  }
  // Unequal texts are compared as numbers after full-width digits become half-width; only a latest
  // number larger by more than the tiny margin sets a verdict, so an older one leaves the label as
  // it was.
  const double latestNumber = web::TextToInt(web::FullWidthToHalfWidth(latest));
  const double currentNumber = web::TextToInt(web::FullWidthToHalfWidth(current));
  if (latestNumber - currentNumber > 0.0000001) window.ui.标签_banbenjieguo.SetText("有新版，联系客服获取最新版"_gbk);
}

void StartUpdateCheck(model::Window& window, const catalogue::Configuration& config) {
  const model::Button& button = window.ui.按钮_checknew;
  // A disabled button means a check is still running, so the click starts none.
  if (!button.IsEnabled()) return;
  button.SetEnabled(false);
  window.workers.Reap();
  window.workers.Start([&window, &config] {
    CheckForUpdate(window, config);
    window.ui.按钮_checknew.SetEnabled(true);
  });
}

void OpenMakerPage(const Shell& shell, const catalogue::Configuration& config) {
  ShellOpen(shell, config.MakerPageUrl);
}

void OpenSupportChat(const Shell& shell, const catalogue::Configuration& config) {
  ShellOpen(shell, config.SupportChatUrl);
}

} // namespace app
