// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/effectspreview.h"

#include <QMetaObject>
#include <QSize>
#include <algorithm>
#include <exception>

#include "imaging/resample.h"

namespace snapvane {

// Computes reduced-size previews on one worker thread. Request stores a numbered job in a single
// slot under the mutex and wakes Run, which takes the job with the current source, reuses or
// rebuilds the reduced copy, calls the job's function outside the lock and queues Done to the
// engine's own thread. Stop and Run meet through the busy flag.
QSize PreviewSize(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return {0, 0};
  if (boxWidth < 1) boxWidth = 1;
  if (boxHeight < 1) boxHeight = 1;
  if (sourceWidth <= boxWidth && sourceHeight <= boxHeight) return {sourceWidth, sourceHeight};
  // The tighter side decides: 4000 x 3000 in a 400 x 200 box gives min(0.1, 0.0667), so 267 x 200.
  const double scale =
      std::min(static_cast<double>(boxWidth) / sourceWidth, static_cast<double>(boxHeight) / sourceHeight);
  // Rounding can reach 0 for thin pictures (1000 x 1 in 100 x 100 gives 100 x 0), hence the lower
  // bound of 1.
  return {std::clamp(static_cast<int>(sourceWidth * scale + 0.5), 1, boxWidth),
          std::clamp(static_cast<int>(sourceHeight * scale + 0.5), 1, boxHeight)};
}

void MakePreviewCopy(const TBitmap& source, QSize size, TBitmap& copy) {
  if (size.width() == source.Width() && size.height() == source.Height()) {
    CopyBitmap(source, copy);
    return;
  }
  copy = TBitmap(size.width(), size.height(), TPixelFormat::pf24bit);
  // A triangle filter averages the pixels each preview pixel covers; a
  // source too small for the filter path is stretched instead.
  if (source.Width() >= 2 || source.Height() >= 2)
    FilterResampleBitmap(source, copy, rfTriangle);
  else
    StretchBitmap(source, copy);
}

TPreviewEngine::TPreviewEngine(QObject* parent) : QObject(parent) {
  m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TPreviewEngine::~TPreviewEngine() {
  m_thread.request_stop();
  m_wake.notify_all();
  m_thread.join();
}

void TPreviewEngine::SetSource(std::shared_ptr<const TBitmap> source) {
  const std::lock_guard lock(m_mutex);
  m_source = std::move(source);
}

quint64 TPreviewEngine::Request(QSize size, TPreviewFn fn) {
  {
    const std::lock_guard lock(m_mutex);
    m_job = TJob{++m_requested, size, std::move(fn)};
    m_hasJob = true;
  }
  m_wake.notify_all();
  return m_requested;
}

// A Done for work already finished can still arrive after this returns.
void TPreviewEngine::Stop() {
  std::unique_lock lock(m_mutex);
  m_hasJob = false;
  m_job = {};
  m_idle.wait(lock, [this] { return !m_busy; });
}

void TPreviewEngine::Run(std::stop_token stop) {
  for (;;) {
    TJob job;
    std::shared_ptr<const TBitmap> source;
    {
      std::unique_lock lock(m_mutex);
      // False only when a stop is requested with no job waiting; a waiting job is still run first.
      if (!m_wake.wait(lock, stop, [this] { return m_hasJob; })) return;
      job = std::move(m_job);
      m_job = {};
      m_hasJob = false;
      // Set under the same lock that empties the slot, so Stop never sees a taken job as idle.
      m_busy = true;
      source = m_source;
    }
    std::shared_ptr<const TBitmap> input;
    std::shared_ptr<TPreviewOutput> out;
    if (source && job.fn) {
      out = std::make_shared<TPreviewOutput>();
      try {
        // Sources are compared by pointer; holding m_copySource keeps its address from being
        // reused.
        if (m_copySource != source || m_copySize != job.size) {
          auto copy = std::make_shared<TBitmap>();
          MakePreviewCopy(*source, job.size, *copy);
          // Replaced only once the copy is complete, so a throw leaves the old cache matching its
          // keys.
          m_copy = std::move(copy);
          m_copySource = source;
          m_copySize = job.size;
        }
        input = m_copy;
        job.fn(*input, *out);
      } catch (const std::exception&) {
        // A preview that cannot be computed (no memory for a transform)
        // shows an empty result; the request still counts as answered.
        *out = TPreviewOutput{};
      }
    }
    {
      const std::lock_guard lock(m_mutex);
      m_busy = false;
    }
    m_idle.notify_all();
    // Without a source or function, the request gets no Done.
    if (!out) continue;
    // Queued to the user-interface thread; dropped if the engine is gone.
    QMetaObject::invokeMethod(
        this,
        [this, number = job.number, input, out = std::shared_ptr<const TPreviewOutput>(out)] {
          emit Done(number, input, out);
        },
        Qt::QueuedConnection);
  }
}

}  // namespace snapvane
