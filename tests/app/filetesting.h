// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the file command tests: a main window over a settings
// file of its own, a capture folder in a temporary directory, scripted
// answers for the boxes, the open and save dialogs, the save-parameter
// dialog and the properties dialog.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>

#include "app/formmain.h"
#include "app/imagebox.h"
#include "app/imagedialogs.h"
#include "app/propertiesdialog.h"
#include "app/saveparamsdialog.h"
#include "formats/imageio.h"
#include "formtesting.h"
#include "testutil.h"

namespace snapvane::test {

// A picture whose neighbouring pixels differ.
inline TBitmap Pattern24(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB((x * 9) & 255, (y * 5) & 255, (x + 2 * y) & 255));
  return b;
}

// A picture of only the given colours, in blocks.
inline TBitmap Blocks(int w, int h, std::initializer_list<TColor> colours) {
  TBitmap b(w, h);
  const std::vector<TColor> c(colours);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, c[static_cast<std::size_t>((x / 4 + y / 3) % c.size())]);
  return b;
}

// An image as Snapvane reads it back, with its parameters.
struct TReadBack {
  TBitmap Image;
  int BitsPerSample = 0;
  int SamplesPerPixel = 0;
  TIOFileType FileType = ftUnknown;
  bool Aborting = true;
};
inline TReadBack ReadBack(const QString& path) {
  TReadBack r;
  TImageIO io;
  io.SetAttachedBitmap(&r.Image);
  io.LoadFromFile(path.toStdString());
  r.Aborting = io.Aborting;
  io.ParamsFromFile(path.toStdString());
  r.BitsPerSample = io.Params().BitsPerSample;
  r.SamplesPerPixel = io.Params().SamplesPerPixel;
  r.FileType = io.Params().FileType;
  return r;
}

class FileFixture : public ::testing::Test, protected test::ScriptedBoxes {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    capture = QDir(dir.path()).filePath("My Captures/");
    Make("");
  }
  void TearDown() override {
    form.reset();
    EXPECT_TRUE(answers.empty()) << "questions expected but not asked";
  }

  // extra: more lines of the [Options] section.
  void Make(const std::string& extra, bool withCaptureFolder = true) {
    form.reset();
    const std::string path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    std::string settings = "[Options]\n";
    if (withCaptureFolder) settings += "defaultsaveingpath=" + capture.toStdString() + "\n";
    WriteFile(path, settings + extra);
    form = std::make_unique<TFormMain>(TSettingsStore({path, ""}));
    form->SetDefaultCaptureFolder(capture.toStdString());
    AnswerBoxes(*form);
    // The save-parameter dialog: remember its pages, run the test's choice
    // (if any), answer as saveAnswer says. The properties dialog: remember
    // its labels and picture.
    runDialog = [this](QDialog& dialog) {
      if (auto* d = qobject_cast<TSaveParamsDialog*>(&dialog)) {
        shownPages.push_back(d->VisiblePages());
        if (choose) choose(*d);
        return saveAnswer;
      }
      if (auto* d = qobject_cast<TPropertiesDlg*>(&dialog)) {
        props.clear();
        for (QLabel* l : {d->txtFilename, d->txtSize, d->txtColors, d->txtFileSize, d->txtmem, d->txtFileType,
                          d->txtDPI, d->txtDPIY, d->txtColorMapCount})
          props << l->text();
        propsImage = d->ImageBox1->Image();
        return true;
      }
      ADD_FAILURE() << "unexpected dialog";
      return false;
    };
    chooseFile = [this](TImageFileDialog& d) {
      if (d.Kind() == TImageFileDialog::TKind::Save) {
        ++saveDialogs;
        EXPECT_TRUE(d.FileName.isEmpty());
        if (saveAsName.isEmpty()) return false;
        d.FileName = saveAsName;
        return true;
      }
      openSeen.push_back({d.FileName, d.InitialDir, d.DefaultExt, d.FilterIndex});
      if (openName.isEmpty()) return false;
      d.FileName = openName;
      if (openFilter > 0) d.FilterIndex = openFilter;
      return true;
    };
    form->CreateForm();
  }

  // A page holding a picture, shown, modified as a capture leaves it.
  TPage* AddCapture(const TBitmap& image) {
    TPage* page = form->CreatePage();
    page->View->AssignImage(image);
    page->View->Tag = 1;
    page->View->show();
    form->RefreshCommands();
    return page;
  }

  void Run(const char* action) { form->Trigger(action); }

  QStringList FilesIn(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }

  struct TOpenSeen {
    QString FileName, InitialDir, DefaultExt;
    int FilterIndex;
  };

  QTemporaryDir dir;
  QString capture;  // the capture folder, with its trailing "/"
  std::unique_ptr<TFormMain> form;
  QList<QList<TSaveParamsPage>> shownPages;
  std::function<void(TSaveParamsDialog&)> choose;
  bool saveAnswer = true;
  QString saveAsName;  // the Save As dialog's answer; empty cancels
  int saveDialogs = 0;
  QString openName;  // the open dialog's answer; empty cancels
  int openFilter = 0;
  std::vector<TOpenSeen> openSeen;
  QStringList props;
  QImage propsImage;
};

}  // namespace snapvane::test
