// SPDX-License-Identifier: GPL-3.0-or-later
// Event sounds of the desktop's sound theme (freedesktop naming, e.g.
// "screen-capture"), played through the desktop's event-sound library.
//
// Play() only queues the request and returns at once: connecting to the
// sound server and starting the sound happen on a worker thread of the
// object's own, so a caller on the user-interface thread is never held up.
// Where no sound can be played (no server, no theme, no sound card) the
// request is dropped silently.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace snapvane {

class TEventSound {
 public:
  TEventSound();
  ~TEventSound();
  TEventSound(const TEventSound&) = delete;
  TEventSound& operator=(const TEventSound&) = delete;

  // Queues the theme's sound for eventId, with a description for the
  // sound server's stream list.
  void Play(const std::string& eventId, const std::string& description);

  // Waits (at most timeoutMs) until every queued request has been handed to
  // the sound library; true when it got there. Started()/Failures() then
  // count the requests that started a sound and those that could not.
  bool WaitIdle(int timeoutMs);
  int Started() const;
  int Failures() const;

 private:
  struct TRequest {
    std::string eventId;
    std::string description;
  };
  void Run(std::stop_token stop);

  mutable std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::condition_variable m_idle;
  std::deque<TRequest> m_queue;
  bool m_busy = false;
  int m_started = 0;
  int m_failures = 0;
  std::jthread m_worker;  // started with the first request
};

}  // namespace snapvane
