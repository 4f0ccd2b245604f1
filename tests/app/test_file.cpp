// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands in the main window: Save with the automatic names,
// Save As, the refusals, safe failures, Open, Properties and Exit.
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

#include "app/commandfamilies.h"
#include "app/imagebox.h"
#include "app/statustext.h"
#include "filetesting.h"

namespace snapvane {
namespace {

using test::FileFixture;
using test::ReadBack;
using test::ReadFile;
using test::WriteFile;

// Runs the file commands of the main window by their action names and checks what they leave on
// disk, in the session, on the page and in the status line. In the FileCommands tests the fixture
// answers the dialogs: saveAsName, openName, saveAnswer and choose are set before Run, while
// errors, infos, questions, shownPages and props collect what the window asked or said. A view's
// Tag is 0 after a completed save or open and 1 after a save that wrote nothing. The later tests
// run the real Qt file dialogs, answered from their OnShow hook, and the preview function by
// itself.
const QString kData = QStringLiteral(SNAPVANE_TESTDATA_DIR "/file/");

class FileCommands : public FileFixture {};

// The number in the name is the page index, so the first page saves as Image 0. The folder does
// not exist yet, and the save has to create it.
TEST_F(FileCommands, FirstSaveOfTheFirstCaptureWritesImage0BmpCreatingTheFolder) {
  ASSERT_FALSE(QFileInfo::exists(capture));
  const TBitmap image = test::Pattern24(30, 20);
  TPage* page = AddCapture(image);
  Run("FileSave1");
  const QString expected = capture + "Image 0.bmp";
  EXPECT_EQ(form->Session().CurrentFilePath, expected);
  EXPECT_EQ(form->Session().CurrentFileName, "Image 0.bmp");
  ASSERT_TRUE(QFileInfo(expected).isFile());
  EXPECT_EQ(form->PageCaption(0), expected);
  EXPECT_EQ(form->PanelText(0), " Image 0.bmp ");
  EXPECT_EQ(page->View->Tag, 0);
  // isHidden reports the bar's own state; isVisible would also be false just because the window is
  // not on screen.
  EXPECT_TRUE(test::Named<QProgressBar>(*form, "ProgressBar1")->isHidden());
  ASSERT_EQ(shownPages.size(), 1u);
  EXPECT_EQ(shownPages[0], QList<TSaveParamsPage>{TSaveParamsPage::BMP});
  const auto back = ReadBack(expected);
  EXPECT_FALSE(back.Aborting);
  EXPECT_TRUE(back.Image == image);
  EXPECT_TRUE(errors.isEmpty() && infos.isEmpty());
}

// The flags count in the order BMP, JPG, GIF, PCX, PNG, TIF and the last one set wins: 110000
// gives jpg, 101100 gives pcx. The parameters page follows the same choice.
TEST_F(FileCommands, AutomaticNameTakesTheLastFlagSetAndTheFormatsPage) {
  struct Case {
    const char* flags;  // BMP JPG GIF PCX PNG TIF
    const char* name;
    TSaveParamsPage page;
  } cases[] = {
      {"100000", "Image 1.bmp", TSaveParamsPage::BMP},  {"010010", "Image 1.png", TSaveParamsPage::PNG},
      {"110000", "Image 1.jpg", TSaveParamsPage::JPEG}, {"001000", "Image 1.gif", TSaveParamsPage::GIF},
      {"101100", "Image 1.pcx", TSaveParamsPage::PCX},  {"111111", "Image 1.tif", TSaveParamsPage::TIFF},
  };
  const char* keys[] = {"defaultsaveingfileBMP", "defaultsaveingfileJPG", "defaultsaveingfileGIF",
                        "defaultsaveingfilePCX", "defaultsaveingfilePNG", "defaultsaveingfileTIF"};
  for (const Case& c : cases) {
    std::string extra;
    for (int i = 0; i < 6; ++i) extra += std::string(keys[i]) + "=" + c.flags[i] + "\n";
    // Starts over with these settings, so every case begins without pages and its second capture
    // has index 1.
    Make(extra);
    shownPages.clear();
    AddCapture(test::Pattern24(8, 8));
    AddCapture(test::Blocks(12, 9, {kBlack, kWhite}));  // the second page: index 1
    Run("FileSave1");
    EXPECT_EQ(form->Session().CurrentFileName, c.name) << c.flags;
    EXPECT_TRUE(QFileInfo(capture + c.name).isFile()) << c.flags;
    ASSERT_EQ(shownPages.size(), 1u) << c.flags;
    EXPECT_EQ(shownPages[0], QList<TSaveParamsPage>{c.page}) << c.flags;
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  }
}

// With no flag set there is no automatic name to build, and Save falls back on CurrentFileName.
// Its extension then chooses the format and the parameters page, here PNG.
TEST_F(FileCommands, AllFlagsOffReusesTheNameHeldBefore) {
  Make(
      "defaultsaveingfileBMP=0\ndefaultsaveingfileJPG=0\ndefaultsaveingfileGIF=0\n"
      "defaultsaveingfilePCX=0\ndefaultsaveingfilePNG=0\ndefaultsaveingfileTIF=0\n");
  AddCapture(test::Pattern24(8, 8));
  form->Session().CurrentFileName = "Image 7.png";  // as the region capture leaves it
  Run("FileSave1");
  EXPECT_EQ(form->Session().CurrentFilePath, capture + "Image 7.png");
  EXPECT_TRUE(QFileInfo(capture + "Image 7.png").isFile());
  EXPECT_EQ(shownPages[0], QList<TSaveParamsPage>{TSaveParamsPage::PNG});
}

// The folder and the name are joined as plain text, with no separator added: a folder ending in
// Caps gives the file CapsImage 0.bmp beside it, not in it.
TEST_F(FileCommands, FolderWithoutTrailingSlashRunsIntoTheName) {
  const QString folder = QDir(dir.path()).filePath("Caps");
  Make("defaultsaveingpath=" + folder.toStdString() + "\n", false);
  AddCapture(test::Pattern24(8, 8));
  Run("FileSave1");
  EXPECT_EQ(form->Session().CurrentFilePath, folder + "Image 0.bmp");
  EXPECT_TRUE(QFileInfo(folder + "Image 0.bmp").isFile());
  EXPECT_TRUE(QFileInfo(folder).isDir());  // made, though nothing went into it
  EXPECT_TRUE(FilesIn(folder).isEmpty());
}

// The name is taken over as the caption even though no file appears, while Tag goes to 1 because
// the page is still unsaved.
TEST_F(FileCommands, SaveAsWithoutAPageOfItsOwnSavesNothing) {
  // ".tiff" and names without a known extension: nothing written, nothing said.
  for (const char* name : {"picture.tiff", "picture", "picture.jpe", "picture.tga"}) {
    AddCapture(test::Pattern24(8, 8));
    form->ActiveView()->Tag = 0;
    saveAsName = QDir(dir.path()).filePath(name);
    Run("FileSaveAs1");
    EXPECT_FALSE(QFileInfo::exists(saveAsName)) << name;
    EXPECT_EQ(form->ActiveView()->Tag, 1) << name;
    EXPECT_EQ(form->PageCaption(form->ActivePageIndex()), name) << name;  // the name part
  }
  EXPECT_TRUE(shownPages.isEmpty());
  EXPECT_TRUE(errors.isEmpty() && infos.isEmpty());
}

// These extensions are recognised, also in capitals as .EMF shows, and refused with an info box
// without asking for any parameters. The page counts as unsaved afterwards.
TEST_F(FileCommands, FormatsThatCannotBeWrittenAreRefusedWithTheirMessage) {
  struct Case {
    const char* ext;
    const char* message;
  } cases[] = {
      {".wmf", "Can not save to WMF file format."},
      {".EMF", "Can not save to EMF file format."},
      {".ico", "Can not save to Icon file format."},
      {".cur", "Can not save to Cursor file format."},
  };
  AddCapture(test::Pattern24(8, 8));
  for (const Case& c : cases) {
    infos.clear();
    form->ActiveView()->Tag = 0;
    saveAsName = QDir(dir.path()).filePath(QString("x") + c.ext);
    Run("FileSaveAs1");
    EXPECT_EQ(infos, QStringList{c.message}) << c.ext;
    EXPECT_FALSE(QFileInfo::exists(saveAsName)) << c.ext;
    EXPECT_EQ(form->ActiveView()->Tag, 1) << c.ext;
  }
  EXPECT_TRUE(shownPages.isEmpty());
}

TEST_F(FileCommands, SaveAsNameStaysWithItsPageAndACancelledSaveAsEmptiesIt) {
  AddCapture(test::Pattern24(8, 8));
  AddCapture(test::Pattern24(9, 9));
  form->SetActivePage(0);
  const QString chosen = QDir(dir.path()).filePath("chosen.png");
  saveAsName = chosen;
  Run("FileSaveAs1");
  ASSERT_TRUE(QFileInfo(chosen).isFile());
  EXPECT_TRUE(form->Session().SaveAsChosen);
  EXPECT_EQ(form->PageCaption(0), chosen);
  const std::string first = ReadFile(chosen.toStdString());

  // The other page was never saved with Save As: automatic name.
  form->SetActivePage(1);
  Run("FileSave1");
  EXPECT_TRUE(QFileInfo(capture + "Image 1.bmp").isFile());
  EXPECT_EQ(ReadFile(chosen.toStdString()), first);

  // The first page saves under its chosen name again.
  form->SetActivePage(0);
  // With the file gone, finding it again proves that Save wrote it under the chosen name.
  QFile::remove(chosen);
  Run("FileSave1");
  EXPECT_TRUE(QFileInfo(chosen).isFile());

  // A cancelled Save As: Save then writes nothing, silently, and the page
  // counts as unsaved, until a Save As is confirmed again.
  saveAsName.clear();
  Run("FileSaveAs1");
  QFile::remove(chosen);
  form->ActiveView()->Tag = 0;
  Run("FileSave1");
  EXPECT_FALSE(QFileInfo::exists(chosen));
  EXPECT_EQ(form->ActiveView()->Tag, 1);
  // Save must not fall back on an automatic name either: Image 0.bmp would show up here.
  EXPECT_EQ(FilesIn(capture), QStringList{"Image 1.bmp"});
  saveAsName = chosen;
  Run("FileSaveAs1");
  EXPECT_TRUE(QFileInfo(chosen).isFile());
  EXPECT_EQ(form->ActiveView()->Tag, 0);
  EXPECT_TRUE(errors.isEmpty() && infos.isEmpty());
}

// Cancelling the parameters dialog ends the save before the page takes the new name, so its
// caption stays Image0, without the space that the file names have.
TEST_F(FileCommands, CancelledParametersWriteNothingAndLeaveThePageModified) {
  AddCapture(test::Pattern24(8, 8));
  form->ActiveView()->Tag = 0;
  saveAnswer = false;
  Run("FileSave1");
  EXPECT_FALSE(QFileInfo::exists(capture + "Image 0.bmp"));
  EXPECT_EQ(form->ActiveView()->Tag, 1);
  EXPECT_EQ(form->PageCaption(0), "Image0");
  EXPECT_TRUE(errors.isEmpty() && infos.isEmpty());
  EXPECT_TRUE(test::Named<QProgressBar>(*form, "ProgressBar1")->isHidden());
}

// Two saves that fail for different reasons, one inside the writer and one at the target. Both
// must leave what is on disk alone, mark the page unsaved and raise exactly one error.
TEST_F(FileCommands, FailedSaveKeepsTheExistingFileAndSaysWhy) {
  QDir().mkpath(capture);
  const QString target = capture + "Image 0.pcx";
  WriteFile(target.toStdString(), "the old file");
  Make("defaultsaveingfileBMP=0\ndefaultsaveingfilePCX=1\n");
  AddCapture(test::Pattern24(8, 8));
  form->ActiveView()->Tag = 0;
  // A depth the PCX writer has no layout for: the write fails half-way.
  choose = [this](TSaveParamsDialog& d) {
    d.PCXColors->setCurrentIndex(-1);
    form->ImageIO1().Params().BitsPerSample = 5;
    form->ImageIO1().Params().SamplesPerPixel = 1;
  };
  Run("FileSave1");
  // The old text must survive a write that broke off, so the target may only be replaced once the
  // new file is complete.
  EXPECT_EQ(ReadFile(target.toStdString()), "the old file");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Cannot save \"" + target + "\": ")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("5 bits")) << errors[0].toStdString();
  EXPECT_EQ(form->ActiveView()->Tag, 1);
  EXPECT_EQ(form->PageCaption(0), "Image0");
  EXPECT_EQ(FilesIn(capture), QStringList{"Image 0.pcx"});  // no temporary file left
  EXPECT_TRUE(test::Named<QProgressBar>(*form, "ProgressBar1")->isHidden());

  // A name that is a folder: the error box names it; the folder stays.
  choose = nullptr;
  errors.clear();
  saveAsName = QDir(dir.path()).filePath("folder.png");
  QDir().mkpath(saveAsName);
  Run("FileSaveAs1");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("folder.png")) << errors[0].toStdString();
  EXPECT_TRUE(QFileInfo(saveAsName).isDir());
  EXPECT_EQ(form->ActiveView()->Tag, 1);
}

TEST_F(FileCommands, OpenMakesAPageFromTheFileWithItsStatus) {
  openName = kData + "rgb24.bmp";
  Run("FileOpen1");
  ASSERT_EQ(form->PageCount(), 1);
  ASSERT_EQ(openSeen.size(), 1u);
  EXPECT_TRUE(openSeen[0].FileName.isEmpty());
  EXPECT_TRUE(openSeen[0].InitialDir.isEmpty());
  EXPECT_EQ(openSeen[0].DefaultExt, "bmp");
  EXPECT_EQ(openSeen[0].FilterIndex, 1);
  EXPECT_EQ(form->PageCaption(0), openName);
  EXPECT_EQ(form->Page(0)->ImageIndex, 5);
  EXPECT_EQ(form->Session().CurrentFilePath, openName);
  EXPECT_EQ(form->Session().CurrentFileName, "rgb24.bmp");
  TImageView* view = form->ActiveView();
  EXPECT_FALSE(view->isHidden());
  EXPECT_EQ(view->Tag, 0);
  EXPECT_EQ(view->Bitmap().Width(), 40);
  EXPECT_EQ(view->Bitmap().Height(), 30);
  EXPECT_EQ(form->PanelText(1), QString::fromStdString(SizeText(view->Bitmap())));
  EXPECT_EQ(form->PanelText(2), "ColorMapCount: 0 ");
  EXPECT_EQ(form->PanelText(3), "BitsPerSample: 8 ");
  EXPECT_EQ(form->PanelText(4), "16 Million colors");
  EXPECT_EQ(form->PanelText(5), "FileType: Windows Bitmap (BMP) ver.3 ");
  EXPECT_TRUE(errors.isEmpty());

  // The filter chosen stays for the next run; a cancel opens nothing.
  openFilter = 6;
  Run("FileOpen1");
  // The third run is cancelled, but still starts on filter 6 from the second. Two pages remain, as
  // opening the same file twice makes a page each time.
  openName.clear();
  Run("FileOpen1");
  EXPECT_EQ(openSeen.back().FilterIndex, 6);
  EXPECT_EQ(form->PageCount(), 2);
}

// Three ways to get no proper picture, told apart by what the user sees: a hidden page, an empty
// picture without a word, and a visible page with an error. In each case a page is added.
TEST_F(FileCommands, OpenOfANameWithoutAFileOrAReaderOrWithBadData) {
  // A typed name with no file: a hidden, empty page captioned with it.
  openName = QDir(dir.path()).filePath("typed.bmp");
  Run("FileOpen1");
  ASSERT_EQ(form->PageCount(), 1);
  EXPECT_TRUE(form->ActiveView()->isHidden());
  EXPECT_EQ(form->PageCaption(0), openName);
  EXPECT_TRUE(errors.isEmpty());

  // No reader for the extension: an empty picture, no status, no message.
  form->SetPanelText(5, "before");
  openName = kData + "clip.avi";
  Run("FileOpen1");
  ASSERT_EQ(form->PageCount(), 2);
  EXPECT_TRUE(form->ActiveView()->IsEmpty());
  EXPECT_EQ(form->PanelText(5), "before");
  EXPECT_TRUE(errors.isEmpty());

  // A file the reader of its extension refuses: the page is shown with what
  // could be read, and the error box says why.
  openName = kData + "jpeg_named.bmp";
  Run("FileOpen1");
  ASSERT_EQ(form->PageCount(), 3);
  EXPECT_FALSE(form->ActiveView()->isHidden());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Cannot read \"" + openName + "\": ")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].endsWith(": not a BMP file")) << errors[0].toStdString();
  EXPECT_TRUE(test::Named<QProgressBar>(*form, "ProgressBar1")->isHidden());
}

// The name left in the Open dialog comes first, and ExeFolder is used when that is empty. Save As
// is what fills ExeFolder, even when it is cancelled, so the order of the commands here decides
// each result.
TEST_F(FileCommands, RegionCaptureFolderIsThatOfTheFileOpenedLastElseTheExecutables) {
  EXPECT_EQ(RegionCaptureFolder(form->Session()), "");  // no Save As yet: ExeFolder is empty
  openName = kData + "rgb24.bmp";
  Run("FileOpen1");
  EXPECT_EQ(RegionCaptureFolder(form->Session()), QFileInfo(openName).path() + "/");
  openName.clear();  // a cancelled Open empties the dialog's name
  Run("FileOpen1");
  saveAsName.clear();
  Run("FileSaveAs1");
  EXPECT_EQ(form->Session().ExeFolder, QCoreApplication::applicationDirPath() + "/");
  EXPECT_EQ(RegionCaptureFolder(form->Session()), form->Session().ExeFolder);
}

// The save is refused without showing the parameters dialog. The message uses the automatic name,
// not typed.bmp from the caption.
TEST_F(FileCommands, SavingAPageWithoutAPictureSaysSoAndWritesNothing) {
  openName = QDir(dir.path()).filePath("typed.bmp");  // opens an empty, hidden page
  Run("FileOpen1");
  ASSERT_TRUE(form->ActiveView()->IsEmpty());
  Run("FileSave1");
  EXPECT_FALSE(QFileInfo::exists(capture + "Image 0.bmp"));
  EXPECT_EQ(errors, QStringList{"Cannot save \"" + capture + "Image 0.bmp\": the page holds no picture"});
  EXPECT_EQ(form->ActiveView()->Tag, 1);
  EXPECT_TRUE(shownPages.isEmpty());
}

TEST_F(FileCommands, PropertiesDescribeTheFileOfThePage) {
  openName = kData + "rgb24.bmp";
  Run("FileOpen1");
  Run("FileProperties1");
  const qint64 size = QFileInfo(openName).size();
  // Whole units only: below 1024 the size is in bytes, from there it is divided and cut, so 3600
  // bytes read 3 Kb.
  const QString file = size < 1024 ? QStringLiteral("File: %1 bytes").arg(size)
                                   : QStringLiteral("File: %1 Kb").arg(size / 1024);
  // Entry 6 is compared with itself, which leaves the resolution out here; only its ending is
  // checked below. value gives an empty text when the list is too short, so a failed run does not
  // crash the test.
  EXPECT_EQ(props, QStringList({"rgb24.bmp", "40 x 30 pixel", "16777216 Colors (24 bit)", file,
                                file + "   Mem: 3 Kb",  // 120 bytes a row x 30 = 3600
                                "Windows Bitmap (BMP) ver.3", props.value(6), "", ""}));
  EXPECT_TRUE(props.value(6).endsWith(" dpi")) << props.value(6).toStdString();
  EXPECT_EQ(propsImage.size(), QSize(40, 30));

  openName = kData + "bw100.bmp";
  Run("FileOpen1");
  Run("FileProperties1");
  EXPECT_EQ(props.value(2), "2 Colors (1 bit)");
  // A row of 100 one-bit pixels takes 13 bytes, padded to 16; the 1600 bytes in all are cut to 1
  // Kb.
  EXPECT_TRUE(props.value(4).endsWith("   Mem: 1 Kb")) << props.value(4).toStdString();  // 16 x 100 bytes

  // A capture never saved: no file behind the page.
  AddCapture(test::Pattern24(8, 8));
  // The caption of an unsaved capture is no path to a file, which is what makes the command
  // refuse.
  form->Session().CurrentFilePath = form->PageCaption(2);
  props.clear();
  Run("FileProperties1");
  EXPECT_EQ(infos, QStringList{"Image must be opened from disk to enable properties dialog"});
  EXPECT_TRUE(props.isEmpty());
}

// The colours are 2 to the power of bits times samples, except for 32 bits, which has a text of
// its own. Mem does not follow the file's depth: it counts one bit a pixel for two colours and 24
// bits in every other case here, with rows padded to 4 bytes. So 10 x 10 gives 10 rows of 32
// bytes, 320, at 4 bits and at 32 bits alike.
TEST_F(FileCommands, PropertiesTextsForEveryDepth) {
  struct Case {
    int bps, spp, w, h;
    const char* colors;
    const char* mem;
  } cases[] = {
      {1, 1, 100, 100, "2 Colors (1 bit)", "   Mem: 1 Kb"},
      {1, 1, 10, 10, "2 Colors (1 bit)", "   Mem: 40 bytes"},
      {4, 1, 10, 10, "16 Colors (4 bit)", "   Mem: 320 bytes"},
      {8, 1, 16, 16, "256 Colors (8 bit)", "   Mem: 768 bytes"},
      {8, 3, 640, 480, "16777216 Colors (24 bit)", "   Mem: 900 Kb"},
      {8, 4, 10, 10, " 16 million colors  Colors (32 bit)", "   Mem: 320 bytes"},
      {16, 3, 1, 1, "281474976710656 Colors (48 bit)", "   Mem: 4 bytes"},
  };
  const QString path = QDir(dir.path()).filePath("small.bin");
  // Not a picture at all: size and name come from the file, the rest from the parameters. 1500
  // bytes are cut to 1 Kb.
  WriteFile(path.toStdString(), std::string(1500, 'x'));
  TPropertiesDlg dialog;
  for (const Case& c : cases) {
    TIOParams p;
    p.BitsPerSample = c.bps;
    p.SamplesPerPixel = c.spp;
    p.Width = c.w;
    p.Height = c.h;
    p.DpiX = 72;
    p.DpiY = 300;
    dialog.FillPropertiesDialog(&p, path);
    EXPECT_EQ(dialog.txtColors->text(), c.colors);
    EXPECT_EQ(dialog.txtmem->text(), QString("File: 1 Kb") + c.mem);
    EXPECT_EQ(dialog.txtDPI->text(), "72 x 300 dpi");
    EXPECT_EQ(dialog.txtFilename->text(), "small.bin");
  }
  dialog.FillPropertiesDialog(nullptr, path);
  for (QLabel* l : {dialog.txtFilename, dialog.txtSize, dialog.txtColors, dialog.txtmem, dialog.txtDPI})
    EXPECT_TRUE(l->text().isEmpty());
  EXPECT_EQ(FileSizeText(1023), "File: 1023 bytes");
  EXPECT_EQ(FileSizeText(1024), "File: 1 Kb");
}

// An unsaved page makes Exit ask first; Yes goes through Save As, whose name is ready in
// saveAsName. The pages are gone and the window is closed afterwards.
TEST_F(FileCommands, ExitAsksAndSavesThroughSaveAsBeforeClosing) {
  AddCapture(test::Pattern24(8, 8));
  // Shown first, as isVisible would be false at the end anyway for a window never on screen.
  form->show();
  saveAsName = QDir(dir.path()).filePath("last.bmp");
  answers = {TAnswer::Yes};
  Run("FileExit1");
  EXPECT_EQ(questions, QStringList{"Image0 is not saved. Save it?"});
  EXPECT_TRUE(QFileInfo(saveAsName).isFile());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->PageCount(), 0);
}

}  // namespace
}  // namespace snapvane

namespace snapvane {
namespace {

// The real Qt dialogs, answered in place.
class FileDialogs : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so no dialog is built without a
  // display.
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  }
};

TEST_F(FileDialogs, OpenDialogIsNonNativeWithTheFiltersAndAPreviewOfTheFileUnderTheCursor) {
  TImageFileDialog open(TImageFileDialog::TKind::Open);
  open.DefaultExt = "bmp";
  const QString file = kData + "rgb24.bmp";
  QStringList filters, preview;
  open.OnShow = [&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->defaultSuffix(), "bmp");
    filters = d->nameFilters();
    EXPECT_TRUE(filters.value(0).startsWith(d->selectedNameFilter()))
        << d->selectedNameFilter().toStdString();
    // Sends the signal Qt would send when the cursor moves, so the preview labels can be read
    // straight after it.
    emit d->currentChanged(file);  // the cursor on a file
    for (const char* name : {"PreviewSize", "PreviewType", "PreviewFileSize"})
      preview << d->findChild<QLabel*>(name)->text();
    EXPECT_EQ(d->findChild<TImageBox*>("PreviewImage")->Image().size(), QSize(40, 30));
    d->setDirectory(kData);
    d->selectNameFilter(filters.value(5));
    d->selectFile(file);
    // Queued with no delay, so it closes the dialog once its event loop runs; Execute would keep
    // waiting otherwise.
    QTimer::singleShot(0, d, &QDialog::accept);
  };
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(QFileInfo(open.FileName).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
  EXPECT_EQ(open.FilterIndex, 6);
  ASSERT_EQ(filters.size(), 13);
  EXPECT_TRUE(filters[0].startsWith("All graphics (*.tif *.tiff *.gif *.jpg")) << filters[0].toStdString();
  EXPECT_TRUE(filters[0].endsWith("*.pix *.avi)"));
  EXPECT_EQ(filters[1], "TIFF Bitmap (TIF;TIFF) (*.tif *.tiff)");
  EXPECT_EQ(filters[5], "Windows Bitmap (BMP;DIB;RLE) (*.bmp *.dib *.rle)");
  EXPECT_EQ(filters[12], "Video for Windows (AVI) (*.avi)");
  EXPECT_EQ(preview, QStringList({"40 x 30 pixels, 24 bit", "Windows Bitmap (BMP) ver.3", "3 Kb"}));

  // The next run starts on the filter chosen last; a cancel keeps it.
  QString startFilter;
  open.OnShow = [&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    startFilter = d->selectedNameFilter();
    QTimer::singleShot(0, d, &QDialog::reject);
  };
  EXPECT_FALSE(open.Execute());
  EXPECT_TRUE(filters[5].startsWith(startFilter)) << startFilter.toStdString();
  // An empty text is a prefix of everything, so the check above needs this one.
  EXPECT_FALSE(startFilter.isEmpty());
  EXPECT_EQ(open.FilterIndex, 6);
}

// Works through the same hook as the open dialog, but the preview shows a picture in memory in
// place of a file. PreviewImage is a pointer, so image has to live until Execute returns.
TEST_F(FileDialogs, SaveDialogListsTheWritableFormatsAndPreviewsTheImage) {
  const QTemporaryDir dir;
  TImageFileDialog save(TImageFileDialog::TKind::Save);
  const TBitmap image = test::Pattern24(64, 20);
  save.PreviewImage = &image;
  save.InitialDir = dir.path();
  QStringList filters;
  save.OnShow = [&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    filters = d->nameFilters();
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d->findChild<TImageBox*>("PreviewImage")->Image().size(), QSize(64, 20));
    EXPECT_EQ(d->findChild<QLabel*>("PreviewSize")->text(), "64 x 20 pixels");
    d->selectFile(QDir(dir.path()).filePath("new.gif"));
    QTimer::singleShot(0, d, &QDialog::accept);
  };
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, QDir(dir.path()).filePath("new.gif"));
  // Both BMP kinds share *.bmp, so the extension alone does not tell them apart.
  EXPECT_EQ(filters, QStringList({"JPEG Bitmap (JPG) (*.jpg)", "CompuServe Bitmap (GIF) (*.gif)",
                                  "TIFF Bitmap (TIF) (*.tif)", "PaintBrush (PCX) (*.pcx)",
                                  "Portable Network Graphics (PNG) (*.png)", "Windows Bitmap (BMP) (*.bmp)",
                                  "OS/2 Bitmap (BMP) (*.bmp)"}));
}

// Calls the preview function without a dialog. Ok means that there is a picture to show; it is
// false for a video, a folder and a missing file alike.
TEST(FilePreview, DescribesReadableFilesAndNothingElse) {
  const TFilePreview bw = PreviewOfFile(kData + "bw100.bmp");
  EXPECT_TRUE(bw.Ok);
  EXPECT_EQ(bw.SizeText, "100 x 100 pixels, 1 bit");
  EXPECT_EQ(bw.Image.PixelFormat(), TPixelFormat::pf1bit);
  const TFilePreview avi = PreviewOfFile(kData + "clip.avi");
  EXPECT_FALSE(avi.Ok);
  EXPECT_TRUE(avi.TypeText.isEmpty());
  // The size is filled in even when the content cannot be previewed.
  EXPECT_EQ(avi.FileSize, "16 bytes");
  EXPECT_FALSE(PreviewOfFile(kData).Ok);  // a folder
  EXPECT_FALSE(PreviewOfFile(kData + "missing.png").Ok);
  // Content under a wrong name: described by content, not shown.
  const TFilePreview named = PreviewOfFile(kData + "jpeg_named.bmp");
  EXPECT_FALSE(named.Ok);
}

}  // namespace
}  // namespace snapvane
