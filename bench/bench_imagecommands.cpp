// SPDX-License-Identifier: GPL-3.0-or-later
// The interactive path of Rotate... (30 degrees, antialiased) and Resize
// Image (Lanczos3 to half) on a 3840 x 2160 page of the real main window:
// from the click on the dialog's OK to the page view's first paint of the
// new picture. Beside them the same operations called directly on the
// same pixels. Counters: the longest stretch the window's thread went
// without running its event loop during the operation (ui_stall_ms; a
// 5 ms timer measures it) and the longest gap between paints of the
// progress bar (bar_gap_ms).
//   bench_imagecommands [--write-ppm FILE] [benchmark flags]   (needs a display)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>

#include "app/formmain.h"
#include "app/frmresres.h"
#include "app/frmrotate.h"
#include "bench_ppm.h"
#include "imaging/geometry.h"
#include "imaging/resample.h"

namespace {

using namespace snapvane;

constexpr int kW = 3840, kH = 2160;

// Window-like blocks of flat colour with text-like speckles.
TBitmap ScreenshotLike(int w, int h) {
  TBitmap b(w, h);
  b.Fill(RGB(235, 235, 235));
  for (int i = 0; i < 12; ++i) {
    const int x = (i * 347) % (w - 400), y = (i * 191) % (h - 300);
    b.FillRect(x, y, x + 400, y + 300, RGB(40 + i * 15, 90, 200 - i * 10));
    b.FillRect(x, y, x + 400, y + 24, RGB(20, 60, 140));
  }
  for (int y = 0; y < h; y += 3)
    for (int x = (y * 7) % 11; x < w; x += 13) b.SetPixel(x, y, RGB(10, 10, 10));
  return b;
}

const TBitmap& Source() {
  static const TBitmap s = ScreenshotLike(kW, kH);
  return s;
}

// Records the time of the first paint of a widget after Arm(), and the
// longest gap between paints meanwhile.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* w, std::function<bool()> ready = {}) : m_ready(std::move(ready)) {
    w->installEventFilter(this);
  }
  void Arm(const QElapsedTimer* clock) {
    m_clock = clock;
    m_painted = -1;
    m_last = clock->elapsed();
    m_gap = 0;
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && m_clock) {
      const qint64 now = m_clock->nsecsElapsed();
      m_gap = std::max(m_gap, now / 1000000 - m_last);
      m_last = now / 1000000;
      if (m_painted < 0 && (!m_ready || m_ready())) {
        m_painted = now;
        if (m_loop) m_loop->quit();
      }
    }
    return false;
  }
  // Runs the event loop until the paint came; its time in nanoseconds.
  qint64 Wait() {
    if (m_painted < 0) {
      QEventLoop loop;
      m_loop = &loop;
      QTimer::singleShot(10000, &loop, &QEventLoop::quit);
      loop.exec();
      m_loop = nullptr;
    }
    return m_painted;
  }
  qint64 Gap() const { return m_gap; }

 private:
  std::function<bool()> m_ready;
  const QElapsedTimer* m_clock = nullptr;
  qint64 m_painted = -1, m_last = 0, m_gap = 0;
  QEventLoop* m_loop = nullptr;
};

// The longest interval between ticks of a 5 ms timer: how long the
// window's thread was away from its event loop.
class TStallWatch {
 public:
  TStallWatch() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.elapsed();
      m_max = std::max(m_max, now - m_last);
      m_last = now;
    });
  }
  void Start() {
    m_clock.start();
    m_last = 0;
    m_max = 0;
    m_timer.start();
  }
  qint64 Stop() {
    m_timer.stop();
    return m_max;
  }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0, m_max = 0;
};

// The window's dialogs run modally as for a user; messages go to stderr.
class TBenchDialogs : public TMessageBoxDialogs {
 public:
  TBenchDialogs() : TMessageBoxDialogs(nullptr) {}
  void Inform(const QString& text) override { std::fprintf(stderr, "info: %s\n", qPrintable(text)); }
  void ShowError(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

struct TWindow {
  TWindow() {
    form = std::make_unique<TFormMain>(TSettingsStore({dir.filePath("softinit.ini").toStdString(), ""}));
    form->SetDialogs(&dialogs);
    form->CreateForm();
    form->resize(1024, 700);
    form->show();
    (void)QTest::qWaitForWindowExposed(form.get());
    page = form->CreatePage();
    page->View->show();
  }
  void Reset() {
    page->View->AssignImage(Source());
    form->RefreshCommands();
    QTest::qWait(20);
  }
  QTemporaryDir dir;
  TBenchDialogs dialogs;
  std::unique_ptr<TFormMain> form;
  TPage* page = nullptr;
};

// Made on first use, destroyed before the application object.
std::unique_ptr<TWindow> g_window;
TWindow& Window() {
  if (!g_window) g_window = std::make_unique<TWindow>();
  return *g_window;
}

// Calls f with the next modal dialog once it is on screen.
void WhenModal(std::function<void(QWidget*)> f) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    f(w);
  });
  timer->start();
}

// One run of a command through its dialog: setUp sets the dialog's
// controls, then OK is clicked; the time to the view's repaint.
void RunInteractive(benchmark::State& state, const char* command, int expectWidth,
                    const std::function<void(QWidget*)>& setUp) {
  TWindow& w = Window();
  TImageView* view = w.page->View;
  TPaintWatch pagePaint(view->viewport(), [&] { return view->Bitmap().Width() == expectWidth; });
  TPaintWatch barPaint(w.form->findChild<QProgressBar*>("ProgressBar1"));
  TStallWatch stall;
  double stallMax = 0, gapMax = 0;
  for (auto _ : state) {
    w.Reset();
    QElapsedTimer clock;
    qint64 t0 = 0;
    WhenModal([&](QWidget* dialog) {
      setUp(dialog);
      QTest::qWait(50);
      QPushButton* ok = dialog->findChild<QPushButton*>("btnOK");
      clock.start();
      pagePaint.Arm(&clock);
      barPaint.Arm(&clock);
      stall.Start();
      t0 = clock.nsecsElapsed();
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    w.form->Action(command)->trigger();
    const qint64 t1 = pagePaint.Wait();
    stallMax = std::max<double>(stallMax, static_cast<double>(stall.Stop()));
    gapMax = std::max<double>(gapMax, static_cast<double>(barPaint.Gap()));
    if (t1 < 0) {
      state.SkipWithError("the page was not repainted");
      break;
    }
    state.SetIterationTime(static_cast<double>(t1 - t0) / 1e9);
  }
  state.counters["ui_stall_ms"] = stallMax;
  state.counters["bar_gap_ms"] = gapMax;
}

void BM_GuiRotate30Antialiased(benchmark::State& state) {
  static const int width = [] {
    TBitmap b(kW, kH);
    RotateBitmap24(b, 30, false, kWhite);
    return b.Width();
  }();
  RunInteractive(state, "ImageRotate1", width, [](QWidget* d) {
    auto* r = static_cast<TfRotate*>(d);
    r->Edit1->setText("30");
    r->chkAntialiasing->click();
  });
}

void BM_GuiResampleHalfLanczos3(benchmark::State& state) {
  RunInteractive(state, "ImageResample1", kW / 2, [](QWidget* d) {
    auto* r = static_cast<TfResize*>(d);
    r->Edit1->setText(QString::number(kW / 2));
    r->cbFilter->setCurrentIndex(5);
  });
}

void BM_OpRotate30Antialiased(benchmark::State& state) {
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(Source(), work);
    state.ResumeTiming();
    RotateBitmap24(work, 30, true, kWhite);
    benchmark::DoNotOptimize(work.Bits());
  }
}

void BM_OpResampleHalfLanczos3(benchmark::State& state) {
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(Source(), work);
    state.ResumeTiming();
    ResampleBitmap(work, kW / 2, kH / 2, 5, {});
    benchmark::DoNotOptimize(work.Bits());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--write-ppm") == 0) return bench::WritePPM(Source(), argv[i + 1]) ? 0 : 1;
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("BM_GuiRotate30Antialiased", BM_GuiRotate30Antialiased)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("BM_OpRotate30Antialiased", BM_OpRotate30Antialiased)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_GuiResampleHalfLanczos3", BM_GuiResampleHalfLanczos3)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("BM_OpResampleHalfLanczos3", BM_OpResampleHalfLanczos3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_window.reset();
  return 0;
}
