#pragma once

#include "catalogue/session.h"
#include "platform/types.h"
#include "platform/workers.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace model {

using platform::Text;

// The state that handlers and workers share. Every item is read and written
// under one lock; readers get copies.
class AppState {
public:
  // The session runs go with: the Browser cookie (the page's document
  // cookie, taken when a listing starts), which a run's replies add to.
  catalogue::Session Session() const { return m_session; }
  Text BrowserCookie() const { return m_session.Cookie(); }
  void SetBrowserCookie(const Text& value) { m_session.SetCookie(value); }

  // The save box's text as typed (UTF-8), kept by the window as it changes,
  // so that a run reads it as each album starts without reaching a control.
  std::string SaveBoxText() const;
  void SetSaveBoxText(const std::string& utf8);

  Text Entry() const { return Get(m_entry); }
  void SetEntry(const Text& value) { Set(m_entry, value); }

  Text AccountName() const { return Get(m_accountName); }
  void SetAccountName(const Text& value) { Set(m_accountName, value); }

  Text PickerStartFolder() const { return Get(m_pickerStartFolder); }
  void SetPickerStartFolder(const Text& value) { Set(m_pickerStartFolder, value); }

  // Where albums go when the save box is empty (UTF-8): the folder the box
  // started with. Empty: the program's folder.
  std::string DefaultSaveFolder() const;
  void SetDefaultSaveFolder(const std::string& utf8);

  // The status label's text while a download is paused, given back on continue.
  Text StatusBeforePause() const { return Get(m_statusBeforePause); }
  void SetStatusBeforePause(const Text& value) { Set(m_statusBeforePause, value); }

  // The Worker handle: the pause gate of the latest download run.
  std::shared_ptr<platform::PauseGate> WorkerHandle() const;
  void SetWorkerHandle(std::shared_ptr<platform::PauseGate> gate);

  // At most one album-list run or download run at a time: a listing clears
  // and refills the rows a download reads. False when either is going.
  bool TryBeginAlbumFetch();
  void EndAlbumFetch();
  bool TryBeginDownload();
  void EndDownload();
  bool AlbumFetchRunning() const;
  bool DownloadRunning() const;

  // Releases the shared texts, as at program end.
  void Release();

private:
  Text Get(const Text& item) const;
  // Sets running when neither a listing nor a download runs.
  bool TryBegin(bool& running);
  void Set(Text& item, const Text& value);

  mutable std::mutex m_mutex;
  catalogue::Session m_session;
  std::string m_saveBoxText;
  Text m_entry;
  Text m_accountName;
  Text m_pickerStartFolder;
  Text m_statusBeforePause;
  std::string m_defaultSaveFolder;
  std::shared_ptr<platform::PauseGate> m_workerHandle;
  bool m_albumFetchRunning = false;
  bool m_downloadRunning = false;
};

} // namespace model
