// SPDX-License-Identifier: GPL-3.0-or-later
// Responsiveness of the effects dialog on a 3840 x 2160 page: xdotool (as
// another program) drags the Wave page's amplitude slider across its whole
// range while this program records
//   - the largest gap between two processed mouse moves on the slider, and
//   - the preview latency: from a change of the value to the result view
//     showing that change or a newer one (median, 90th percentile, largest).
// Prints the figures; the exit status is 1 when the largest gap exceeds
// 50 ms or the median latency 100 ms.
//   effects_dialog_drag [steps (200)] [ms between xdotool moves (8)]
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "app/effectsdialog.h"
#include "app/imageview.h"
#include "app/valueslider.h"
#include "imaging/imageproc.h"

using namespace snapvane;

namespace {

// QSlider's initStyleOption is protected; the using declaration makes it callable from
// HandleCentre. The struct adds no data.
struct SliderAccess : QSlider {
  using QSlider::initStyleOption;
};

QPoint HandleCentre(QSlider* slider) {
  QStyleOptionSlider opt;
  static_cast<SliderAccess*>(slider)->initStyleOption(&opt);
  // Asking the style for the handle's rectangle puts the press on the handle whatever the style or
  // value; a press on the groove would not start a drag. The result is in screen coordinates,
  // which xdotool's mousemove needs.
  const QRect handle =
      slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
  return slider->mapToGlobal(handle.center());
}

// processEvents returns early when the queue is empty, so the loop repeats until the full time has
// passed.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Notes when each mouse move reaches the target, before the target handles it. The filter returns
// false so the slider still gets the event and really moves. The clock is held by reference and
// must outlive the watch.
class MoveWatch : public QObject {
 public:
  MoveWatch(QObject* target, QElapsedTimer& clock) : m_target(target), m_clock(clock) {}
  std::vector<double> times;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_target && event->type() == QEvent::MouseMove)
      times.push_back(m_clock.nsecsElapsed() / 1e6);
    return false;
  }

 private:
  QObject* m_target;
  QElapsedTimer& m_clock;
};

// Takes the nearest rank of a sorted copy: for 10 values and p = 0.9 the index is 8.1 + 0.5, cut
// to 8, the ninth smallest. p = 1 gives the largest, and an empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  // Qt removes its own options from argc and argv here, so the positions read below count only
  // this program's arguments.
  QApplication app(argc, argv);
  // atoi gives 0 for text that is not a number, which the lower bound turns into 2 steps.
  const int steps = argc > 1 ? std::max(2, atoi(argv[1])) : 200;
  const int stepMs = argc > 2 ? std::max(1, atoi(argv[2])) : 8;

  TImageView view;
  TBitmap page(3840, 2160);
  for (int y = 0; y < page.Height(); ++y) {
    std::uint8_t* row = page.ScanLine(y);
    for (int x = 0; x < page.Width(); ++x) {
      // Two gradients and a checkerboard of 64-pixel squares (values 40 and 200) give the preview
      // both smooth areas and hard edges to work on.
      row[3 * x] = static_cast<std::uint8_t>(x * 255 / 3839);
      row[3 * x + 1] = static_cast<std::uint8_t>(((x / 64 + y / 64) % 2) * 160 + 40);
      row[3 * x + 2] = static_cast<std::uint8_t>(y * 255 / 2159);
    }
  }
  view.Bitmap() = std::move(page);
  TImageProc proc;
  proc.SetAttachedView(&view);

  // 0 means within the limits, 1 a limit exceeded, 2 no valid measurement.
  int status = 0;
  // The whole measurement runs inside this callback; both ways out call d.reject() to end the
  // dialog, and the outcome leaves through status.
  OpenEffectsDialog(proc, kEffectsMaskEffects, nullptr, [&](TEffectsDialog& d) {
    // Waits at most about 2 seconds for the window to be on screen, as the drag needs real screen
    // positions.
    for (int i = 0; i < 200 && !d.windowHandle()->isExposed(); ++i) Pump(10);
    d.SetActivePage(epWave);
    auto* wave = d.PageAs<TWavePage>(epWave);
    QSlider* slider = wave->Amplitude->Slider();
    wave->Amplitude->SetValue(0);
    Pump(400);  // placed by the window manager, first preview shown
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    // Request number to request time in ms, for changes not yet shown. The map's order lets the
    // handler below stop at the first newer request.
    std::map<quint64, double> asked;
    std::vector<double> latencies;
    QObject::connect(&d, &TEffectsDialog::PreviewRequested, &d,
                     [&](quint64 n) { asked[n] = clock.nsecsElapsed() / 1e6; });
    int shown = 0;
    QObject::connect(&d, &TEffectsDialog::PreviewShown, &d, [&](quint64 n) {
      const double now = clock.nsecsElapsed() / 1e6;
      ++shown;
      // A shown preview also answers the older requests it overtook: if 5, 6 and 7 were asked at
      // 100, 110 and 120 ms and 7 appears at 150, the latencies are 50, 40 and 30.
      for (auto it = asked.begin(); it != asked.end() && it->first <= n;) {
        latencies.push_back(now - it->second);
        it = asked.erase(it);
      }
    });
    MoveWatch watch(slider, clock);
    slider->installEventFilter(&watch);

    // Measured only after the value was set and the window placed, since either would move the
    // handle.
    const QPoint from = HandleCentre(slider);
    // Aims 10 pixels past the right edge so the slider reaches its end; while the button is held,
    // moves outside the widget still go to it.
    const QPoint to(slider->mapToGlobal(QPoint(slider->width() - 1, 0)).x() + 10, from.y());
    // All moves are chained into one xdotool call, so no process start falls between them.
    QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int i = 1; i <= steps; ++i) {
      // Multiplying before dividing keeps the rounding from adding up, and the last step lands
      // exactly on to.x().
      const int x = from.x() + (to.x() - from.x()) * i / steps;
      args << "sleep" << QString::number(stepMs / 1000.0, 'f', 3) << "mousemove" << QString::number(x)
           << QString::number(from.y());
    }
    args << "mouseup"
         << "1";
    QProcess xdotool;
    xdotool.start("xdotool", args);
    if (!xdotool.waitForStarted(5000)) {
      std::fprintf(stderr, "xdotool did not start\n");
      status = 2;
      d.reject();
      return;
    }
    // Events must be processed here or the dialog would not see the drag. The 1 ms wait lets
    // QProcess notice the exit and keeps the loop from spinning.
    while (xdotool.state() != QProcess::NotRunning) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      xdotool.waitForFinished(1);
    }
    // The last preview.
    QElapsedTimer settle;
    settle.start();
    // Lets the latency of the last change be counted, but gives up after 5 seconds.
    while (d.PreviewPending() && settle.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    slider->removeEventFilter(&watch);

    double gap = 0;
    for (std::size_t i = 1; i < watch.times.size(); ++i)
      gap = std::max(gap, watch.times[i] - watch.times[i - 1]);
    const double median = Percentile(latencies, 0.5);
    std::printf("page 3840 x 2160, preview %d x %d, amplitude %d..%d\n", d.PreviewSource().Width(),
                d.PreviewSource().Height(), 0, wave->Amplitude->Value());
    std::printf("xdotool: %d moves, %d ms apart; processed moves on the slider: %zu\n", steps, stepMs,
                watch.times.size());
    std::printf("largest gap between processed moves: %.1f ms (target <= 50)\n", gap);
    std::printf(
        "preview latency over %zu changes (%d previews shown): median %.1f ms (target <= 100), "
        "90%% %.1f ms, largest %.1f ms\n",
        latencies.size(), shown, median, Percentile(latencies, 0.9), Percentile(latencies, 1.0));
    // Tested before the limits: with no moves or previews, gap and median are 0 and would
    // otherwise pass.
    if (watch.times.size() < 2 || latencies.empty()) {
      std::fprintf(stderr, "the drag did not reach the slider\n");
      status = 2;
    } else if (gap > 50 || median > 100) {
      status = 1;
    }
    d.reject();
  });
  return status;
}
