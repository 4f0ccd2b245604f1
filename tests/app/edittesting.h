// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the edit and capture command tests: a main window over
// a settings file of its own with scripted answers, patterned pictures and
// clipboard reads.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>

#include "app/formmain.h"
#include "formtesting.h"
#include "imaging/dib.h"
#include "testutil.h"

namespace snapvane::test {

// A picture whose every pixel differs from its neighbours.
inline TBitmap Pattern(int w, int h, int seed = 0) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, RGB((x * 7 + seed) & 255, (y * 5 + seed) & 255, (x + y) & 255));
  return b;
}

// Qt images and our buffers, pixel by pixel (the tests' own conversion).
inline TBitmap FromQImage(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  TBitmap b(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      b.SetPixel(x, y, RGB(qRed(p), qGreen(p), qBlue(p)));
    }
  return b;
}

inline QImage ToQImage(const TBitmap& b) {
  QImage img(b.Width(), b.Height(), QImage::Format_RGB32);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.Pixel(x, y);
      img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  return img;
}

inline TBitmap Area(const TBitmap& image, int x1, int y1, int x2, int y2) {
  TBitmap out(x2 - x1, y2 - y1, image.PixelFormat());
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) out.SetPixel(x - x1, y - y1, image.Pixel(x, y));
  return out;
}

class EditFixture : public ::testing::Test, protected test::ScriptedBoxes {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    Make("");
  }
  void TearDown() override {
    form.reset();
    EXPECT_TRUE(answers.empty()) << "questions expected but not asked";
  }

  void Make(const std::string& settings) {
    form.reset();
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    if (!settings.empty()) WriteFile(path, settings);
    form = std::make_unique<TFormMain>(TSettingsStore({path, ""}));
    form->SetDefaultCaptureFolder("/tmp/MyCaptures/");
    AnswerBoxes(*form);
    form->CreateForm();
  }

  // A shown page holding image, with the given modified flag.
  TPage* AddPage(const TBitmap& image, int modified = 0) {
    TPage* page = form->CreatePage();
    page->View->AssignImage(image);
    page->View->Tag = modified;
    page->View->show();
    form->RefreshCommands();
    return page;
  }

  // A rectangle selection of the box [x1, x2) x [y1, y2) in the active view.
  void SelectBox(int x1, int y1, int x2, int y2) {
    TImageView* v = form->ActiveView();
    v->RemoveSelection();
    v->Selection().AddRectangle(x1, y1, x2 - 1, y2 - 1, v->Bitmap().Width(), v->Bitmap().Height());
    v->SelectionChanged();
  }

  // The picture on the system clipboard, read back through the bridge.
  bool ClipboardImage(TBitmap& image) {
    std::vector<std::uint8_t> block;
    return form->ClipboardBridge1().GetDIB(block) && DecodeDIB(block, image);
  }

  void Trigger(const char* name) { form->Trigger(name); }
  // Runs a command's handler whether or not its action is enabled (a key or
  // a second path may reach it).
  void RunHandler(const char* name) { form->Commands().Find(name)->Run(); }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<TFormMain> form;
};

}  // namespace snapvane::test
