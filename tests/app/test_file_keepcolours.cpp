// SPDX-License-Identifier: GPL-3.0-or-later
// Save As keeps every colour the format can hold: pictures made by Pillow
// (a 200-colour GIF, two coloured colours at 1 bit, a 256-level grey ramp)
// are opened, saved through Save As and the save-parameter dialog as it
// opens, and each file is read by Pillow (PCX by netpbm) with the colours of
// the source.
#include <QProcess>

#include "filetesting.h"

namespace snapvane {
namespace {

using test::FileFixture;

const QString kData = QStringLiteral(SNAPVANE_TESTDATA_DIR "/keepcolours/");

// Pixels of a file as another program reads them: "w h" and RGB triples as
// text, one pixel a line, through Pillow (PCX through pcxtoppm first).
QStringList PixelsByOthers(const QString& path) {
  QProcess py;
  py.start(
      "/usr/bin/python3",
      {"-c",
       "import io, subprocess, sys\nfrom PIL import Image\np = sys.argv[1]\n"
       "src = io.BytesIO(subprocess.run(['/usr/bin/pcxtoppm', p], check=True, capture_output=True).stdout)"
       " if p.endswith('.pcx') else p\n"
       "im = Image.open(src).convert('RGB')\nprint(im.size[0], im.size[1])\n"
       "for c in im.getdata(): print(*c)\n",
       path});
  if (!py.waitForFinished(20000) || py.exitCode() != 0) return {};
  return QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class FileKeepColours : public FileFixture {};

TEST_F(FileKeepColours, SaveAsWithTheDialogsChoicesKeepsEveryColour) {
  for (const char* input : {"pal200.gif", "two.png", "grey256.png"}) {
    const QStringList want = PixelsByOthers(kData + input);
    ASSERT_GT(want.size(), 1) << input;
    for (const char* ext : {".bmp", ".png", ".gif", ".pcx", ".tif"}) {
      const std::string label = std::string(input) + " as " + ext;
      openName = kData + input;
      Run("FileOpen1");
      ASSERT_TRUE(errors.isEmpty()) << label << ": " << errors.join('\n').toStdString();
      saveAsName = QDir(dir.path()).filePath(QString(input).section('.', 0, 0) + ext);
      Run("FileSaveAs1");
      ASSERT_TRUE(errors.isEmpty()) << label << ": " << errors.join('\n').toStdString();
      ASSERT_TRUE(QFileInfo(saveAsName).isFile()) << label;
      const QStringList got = PixelsByOthers(saveAsName);
      ASSERT_EQ(got.size(), want.size()) << label;
      int changed = 0;
      for (qsizetype i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && changed++ == 0)
          ADD_FAILURE() << label << ": line " << i << " is " << got[i].toStdString() << ", not "
                        << want[i].toStdString();
      EXPECT_EQ(changed, 0) << label;
    }
  }
}

}  // namespace
}  // namespace snapvane
