/*
 * Implements the shared state's accessors under its one mutex: each read copies the item out under
 * the lock, each write replaces it under the lock, and the two run flags are checked and set
 * together so that a listing and a download exclude each other.
 */
#include "app/model/app_state.h"

namespace model {

std::string AppState::SaveBoxText() const {
  std::lock_guard lock(m_mutex);
  return m_saveBoxText;
}

void AppState::SetSaveBoxText(const std::string& utf8) {
  std::lock_guard lock(m_mutex);
  m_saveBoxText = utf8;
}

std::shared_ptr<platform::PauseGate> AppState::WorkerHandle() const {
  std::lock_guard lock(m_mutex);
  return m_workerHandle;
}

void AppState::SetWorkerHandle(std::shared_ptr<platform::PauseGate> gate) {
  std::lock_guard lock(m_mutex);
  m_workerHandle = std::move(gate);
}

// Both flags are tested and the chosen one set in one locked step, so two threads starting a
// listing and a download at once cannot both succeed; with a listing running, TryBeginDownload
// returns false and leaves both flags as they were.
bool AppState::TryBegin(bool& running) {
  std::lock_guard lock(m_mutex);
  if (m_albumFetchRunning || m_downloadRunning) return false;
  running = true;
  return true;
}

bool AppState::TryBeginAlbumFetch() { return TryBegin(m_albumFetchRunning); }

void AppState::EndAlbumFetch() {
  std::lock_guard lock(m_mutex);
  m_albumFetchRunning = false;
}

std::string AppState::DefaultSaveFolder() const {
  std::lock_guard lock(m_mutex);
  return m_defaultSaveFolder;
}

void AppState::SetDefaultSaveFolder(const std::string& utf8) {
  std::lock_guard lock(m_mutex);
  m_defaultSaveFolder = utf8;
}

bool AppState::TryBeginDownload() { return TryBegin(m_downloadRunning); }

void AppState::EndDownload() {
  std::lock_guard lock(m_mutex);
  m_downloadRunning = false;
}

bool AppState::AlbumFetchRunning() const {
  std::lock_guard lock(m_mutex);
  return m_albumFetchRunning;
}

bool AppState::DownloadRunning() const {
  std::lock_guard lock(m_mutex);
  return m_downloadRunning;
}

// Clears only the cookie, entry, account name and picker start folder; the save texts, the pause
// status, the worker handle and the run flags keep their values.
void AppState::Release() {
  std::lock_guard lock(m_mutex);
  m_session.SetCookie({});
  m_entry.clear();
  m_accountName.clear();
  m_pickerStartFolder.clear();
}

Text AppState::Get(const Text& item) const {
  std::lock_guard lock(m_mutex);
  return item;
}

void AppState::Set(Text& item, const Text& value) {
  std::lock_guard lock(m_mutex);
  item = value;
}

} // namespace model
