// SPDX-License-Identifier: GPL-3.0-or-later
// TEventSound on libcanberra: one context for the object's lifetime (a
// context that goes away takes its sounds with it), used only by the worker.
#include <canberra.h>

#include <chrono>

#include "platform/eventsound.h"

namespace snapvane {

// Plays event sounds on one background thread, so callers do not wait for libcanberra. Play()
// queues a request and wakes Run(), which takes requests in order and counts each as started or
// failed. The queue, the busy flag and both counters are shared under m_mutex, while the canberra
// context is local to Run().
TEventSound::TEventSound() = default;

TEventSound::~TEventSound() {
  if (m_worker.joinable()) {
    m_worker.request_stop();
    m_wake.notify_all();
    m_worker.join();
  }
}

void TEventSound::Play(const std::string& eventId, const std::string& description) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back({eventId, description});
  // The thread starts with the first sound; an object that plays none has no worker to join.
  if (!m_worker.joinable()) m_worker = std::jthread([this](std::stop_token stop) { Run(stop); });
  m_wake.notify_one();
}

bool TEventSound::WaitIdle(int timeoutMs) {
  std::unique_lock lock(m_mutex);
  // An empty queue is not enough: the request being played has already left it, and only m_busy
  // still shows it.
  return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return m_queue.empty() && !m_busy; });
}

int TEventSound::Started() const {
  std::lock_guard lock(m_mutex);
  return m_started;
}

int TEventSound::Failures() const {
  std::lock_guard lock(m_mutex);
  return m_failures;
}

void TEventSound::Run(std::stop_token stop) {
  ca_context* context = nullptr;
  bool contextFailed = false;
  for (;;) {
    TRequest request;
    {
      std::unique_lock lock(m_mutex);
      m_busy = false;
      m_idle.notify_all();
      // After a stop request this still returns true while requests are queued, so they are handed
      // to canberra before the loop ends.
      if (!m_wake.wait(lock, stop, [this] { return !m_queue.empty(); })) break;
      request = std::move(m_queue.front());
      m_queue.pop_front();
      m_busy = true;
    }
    if (!context && !contextFailed) {
      if (ca_context_create(&context) != CA_SUCCESS) {
        context = nullptr;
        // Creation is tried once; after a failure each further request counts in m_failures.
        contextFailed = true;
      } else {
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Snapvane", CA_PROP_APPLICATION_ID,
                                "org.snapvane.Snapvane", nullptr);
      }
    }
    const int result = context
                           ? ca_context_play(context, 0, CA_PROP_EVENT_ID, request.eventId.c_str(),
                                             CA_PROP_EVENT_DESCRIPTION, request.description.c_str(), nullptr)
                           : CA_ERROR_NOTAVAILABLE;
    // The lock is not held during ca_context_play, so Play() can queue meanwhile. Counting comes
    // before m_busy is cleared at the top of the loop, so counters read after a successful
    // WaitIdle() include the last request.
    std::lock_guard lock(m_mutex);
    ++(result == CA_SUCCESS ? m_started : m_failures);
  }
  if (context) ca_context_destroy(context);
  std::lock_guard lock(m_mutex);
  m_busy = false;
  m_idle.notify_all();
}

}  // namespace snapvane
