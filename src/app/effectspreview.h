// SPDX-License-Identifier: GPL-3.0-or-later
// The effects dialog's preview worker: one thread that computes previews
// off the user-interface thread. A request that has not started yet is
// replaced by a newer one (dragging a slider never queues up work), and
// every finished preview comes back on the user-interface thread through
// Done, tagged with its request number.
#pragma once

#include <QObject>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "imaging/bitmap.h"

namespace snapvane {

// What a preview produces: the result view's picture and, for pages that
// show one, a picture of their own (the FFT page's spectrum).
struct TPreviewOutput {
  TBitmap result;
  TBitmap extra;
  int page = 0;  // bit of the page that asked for it
};
// Computes a preview of the input (the reduced copy of the dialog's source).
using TPreviewFn = std::function<void(const TBitmap& input, TPreviewOutput& out)>;

// The reduced copy of a source that previews work on: the source fitted into
// width x height, proportions kept, never enlarged (a source that fits is
// copied unchanged).
QSize PreviewSize(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight);
void MakePreviewCopy(const TBitmap& source, QSize size, TBitmap& copy);

class TPreviewEngine : public QObject {
  Q_OBJECT
 public:
  explicit TPreviewEngine(QObject* parent = nullptr);
  ~TPreviewEngine() override;

  // The full-resolution picture the reduced copies are made from.
  void SetSource(std::shared_ptr<const TBitmap> source);
  // Queues a preview of the source reduced to size; returns its number.
  // A request still waiting is dropped in favour of this one.
  quint64 Request(QSize size, TPreviewFn fn);
  quint64 LastRequest() const { return m_requested; }
  // Drops a waiting request and waits until the running one has finished;
  // nothing more is computed until the next Request.
  void Stop();

 signals:
  // input: the reduced copy the preview was computed from.
  void Done(quint64 number, std::shared_ptr<const TBitmap> input, std::shared_ptr<const TPreviewOutput> out);

 private:
  struct TJob {
    quint64 number = 0;
    QSize size;
    TPreviewFn fn;
  };
  void Run(std::stop_token stop);

  quint64 m_requested = 0;
  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::condition_variable m_idle;
  bool m_hasJob = false;
  bool m_busy = false;
  TJob m_job;
  std::shared_ptr<const TBitmap> m_source;
  // Cache of the reduced copy (worker thread only).
  std::shared_ptr<const TBitmap> m_copySource;
  std::shared_ptr<const TBitmap> m_copy;
  QSize m_copySize;
  std::jthread m_thread;
};

}  // namespace snapvane
