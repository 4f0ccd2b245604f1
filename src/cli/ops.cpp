// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ops.h"

#include <string_view>

#include "cli/cli.h"
#include "cli/metafileplugin.h"
#include "formats/paramfields.h"
#include "imaging/distort.h"
#include "imaging/draw.h"
#include "imaging/fft.h"
#include "imaging/filters.h"
#include "imaging/geometry.h"
#include "imaging/redact.h"

namespace snapvane::cli {
namespace {

// --- Argument helpers ---------------------------------------------------------

int Int(const std::vector<std::string>& a, std::size_t i, const char* what) {
  // at() throws when the index is missing, but ParseOpSpec has already checked the argument count
  // against the table, so the operations only have to test a.size() before they read an optional
  // argument.
  return ParseIntArg(a.at(i), what);
}

// The spellings are matched exactly and in lower case, so "True" is refused rather than read as
// false.
bool Bool(const std::vector<std::string>& a, std::size_t i, const char* what) {
  const std::string& s = a.at(i);
  if (s == "1" || s == "true" || s == "yes" || s == "on") return true;
  if (s == "0" || s == "false" || s == "no" || s == "off") return false;
  throw EUsage(std::string("bad ") + what + ": \"" + s + "\" (0 or 1 is needed)");
}

// The message quotes the argument as it was typed, and the caller gets a colour only after
// ParseColorText has accepted the text.
TColor Color(const std::vector<std::string>& a, std::size_t i, const char* what) {
  TColor c = 0;
  if (!ParseColorText(a.at(i), c))
    throw EUsage(std::string("bad ") + what + ": \"" + a.at(i) + "\" (RRGGBB)");
  return c;
}

// The document's current bitmap, used here to test arguments against its size and format before an
// operation begins.
TBitmap& Image(TOpContext& c) { return c.Doc.Image(); }

// The effects refuse images that are not 24-bit or have no side of 2 pixels.
void AppliedOrFail(bool applied, const char* name) {
  // The processing methods report a refusal by returning false. Turning that into an exception
  // keeps a refused effect from passing for one that was applied.
  if (!applied) throw EFailure(std::string(name) + " needs a 24-bit image with a side of at least 2 pixels");
}

// Both limits are inclusive. The text in what opens the range message, so it should read as the
// subject of "must be from ... to ...".
int IntIn(const std::vector<std::string>& a, std::size_t i, const char* what, int lo, int hi) {
  const int v = Int(a, i, what);
  if (v < lo || v > hi)
    throw EUsage(std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

// Reads three consecutive arguments, i to i + 2, as red, green and blue. For 10,20,30,200,210,220
// a call with i = 0 gives RGB(10, 20, 30) and one with i = 3 gives RGB(200, 210, 220).
TColor ChannelTriple(const std::vector<std::string>& a, std::size_t i, const char* what) {
  return RGB(IntIn(a, i, what, 0, 255), IntIn(a, i + 1, what, 0, 255), IntIn(a, i + 2, what, 0, 255));
}

// --- Operations -----------------------------------------------------------------
// Add an operation: write its function here and one line in kOps below.

void OpMirror(TOpContext& c, const std::vector<std::string>& a) {
  const std::string& d = a[0];
  // Left without a value because the last branch throws: every path that reaches MirrorImage has
  // set it to 0 or 1.
  int direction;
  if (d == "h" || d == "horizontal" || d == "0")
    direction = 0;
  else if (d == "v" || d == "vertical" || d == "1")
    direction = 1;
  else
    throw EUsage("bad mirror direction \"" + d + "\" (h or v)");
  c.Proc.MirrorImage(direction);
}

void OpRotate(TOpContext& c, const std::vector<std::string>& a) {
  const int angle = Int(a, 0, "rotation angle");
  const bool aa = a.size() > 1 ? Bool(a, 1, "antialias flag") : false;
  c.Proc.RotateImage(angle, aa);
}

void OpCanvas(TOpContext& c, const std::vector<std::string>& a) {
  const int w = Int(a, 0, "canvas width"), h = Int(a, 1, "canvas height");
  // Only negative sizes are refused here; a zero is passed on to ResizeCanvas.
  if (w < 0 || h < 0) throw EUsage("canvas size must not be negative");
  c.Proc.ResizeCanvas(w, h);
}

// X2 and Y2 are exclusive, while AddRectangle takes the last column and row included, hence the -
// 1. For example 10,20,110,70 keeps columns 10..109 and rows 20..69, a result of 100 x 50 pixels
// when the image is large enough. The order test runs before the subtraction, so X2 - 1 is
// computed only when X2 is greater than X1 and cannot overflow.
void OpCrop(TOpContext& c, const std::vector<std::string>& a) {
  const int x1 = Int(a, 0, "X1"), y1 = Int(a, 1, "Y1"), x2 = Int(a, 2, "X2"), y2 = Int(a, 3, "Y2");
  TBitmap& image = Image(c);
  TSelection sel;
  // The box covers columns X1..X2-1 and rows Y1..Y2-1, clamped to the image.
  if (x2 <= x1 || y2 <= y1 || !sel.AddRectangle(x1, y1, x2 - 1, y2 - 1, image.Width(), image.Height()))
    throw EFailure("crop rectangle " + std::to_string(x1) + "," + std::to_string(y1) + "," +
                   std::to_string(x2) + "," + std::to_string(y2) + " holds no pixel of the image");
  // A null result means that no operation was started, so EndOperation must not be called. The
  // rectangle was checked before this point, so a bad one throws with no operation open.
  TBitmap* current = c.Proc.BeginOperation({});
  if (!current) return;
  // The crop goes to a separate bitmap because the source is still being read. The result is then
  // moved into the object BeginOperation handed out, which has to hold the new picture before
  // EndOperation is called.
  TBitmap target;
  CropToSelection(*current, sel, target);
  *current = std::move(target);
  c.Proc.EndOperation();
}

void OpGray(TOpContext& c, const std::vector<std::string>&) { c.Proc.MakeGray(); }
void OpTrueColor(TOpContext& c, const std::vector<std::string>&) { c.Proc.MakeTrueColor(); }

void OpReduce(TOpContext& c, const std::vector<std::string>& a) {
  const int n = Int(a, 0, "colour count");
  // Checked here so that the user gets a usage message and ReduceColors receives only 2 to 256.
  if (n < 2 || n > 256) throw EUsage("reduce needs a colour count from 2 to 256");
  c.Proc.ReduceColors(n);
}

// Writes to the context's stream and not straight to stdout, so the caller decides where the
// number goes. The count is that of the image as the operations before this one left it.
void OpCountColors(TOpContext& c, const std::vector<std::string>&) {
  std::fprintf(c.Out, "%d\n", c.Proc.CountColors());
}

void OpBWThreshold(TOpContext& c, const std::vector<std::string>& a) {
  // A missing argument and an explicit -1 both become the automatic threshold, so the range check
  // below covers the two cases alike.
  const int t = a.empty() ? -1 : Int(a, 0, "threshold");
  if (t < -1 || t > 255) throw EUsage("bw-threshold needs -1 (automatic) or 0 to 255");
  c.Proc.MakeBlackWhiteThreshold(t);
}

void OpBWDither(TOpContext& c, const std::vector<std::string>&) { c.Proc.MakeBlackWhiteDither(); }

void OpFilter(TOpContext& c, const std::vector<std::string>& a) {
  TFilterRecord f;
  // The table admits 1 to 10 arguments because it can only state a range. Just the two ends have a
  // meaning, a preset name or a full kernel, and 2 to 9 arguments end in the usage error below.
  if (a.size() == 1) {
    if (!FindFilterPreset(a[0], f)) {
      // The list in the message is built from the preset table itself, so a preset added there
      // shows up without a change here.
      std::string names;
      for (const TFilterPreset& p : FilterPresets()) names += std::string(names.empty() ? "" : ", ") + p.name;
      throw EUsage("unknown filter preset \"" + a[0] + "\" (" + names + ")");
    }
  } else if (a.size() == 10) {
    // The first nine arguments fill the kernel in the order given, rows from top to bottom, and
    // the tenth is the divisor.
    for (std::size_t i = 0; i < 9; ++i) f.k[i] = Int(a, i, "filter coefficient");
    f.divisor = Int(a, 9, "filter divisor");
  } else {
    throw EUsage("filter needs a preset name or nine coefficients and a divisor");
  }
  AppliedOrFail(c.Proc.ApplyUserFilter(f), "filter");
}

void OpMorph(TOpContext& c, const std::vector<std::string>& a) {
  // The index of a name is the position number handed to ApplyMorphFilter, so the order of this
  // list must not change.
  static const char* const kNames[] = {"maximum", "minimum", "opening", "closing"};
  int position = -1;
  for (int i = 0; i < 4; ++i)
    if (a[0] == kNames[i]) position = i;
  // Anything that is not one of the names is taken as a number: "2" matches no name and becomes 2,
  // the same as "opening".
  if (position < 0) position = IntIn(a, 0, "morph filter (0 maximum .. 3 closing)", 0, 3);
  // The command line gives the position first and the window size second; ApplyMorphFilter takes
  // them the other way round. A size R stands for a window of 2R+1, so 1 to 64 covers windows of 3
  // to 129 pixels.
  AppliedOrFail(c.Proc.ApplyMorphFilter(IntIn(a, 1, "morph window size", 1, 64), position), "morph");
}

void OpWave(TOpContext& c, const std::vector<std::string>& a) {
  const int amplitude = IntIn(a, 0, "wave amplitude", 0, 32767);
  const int length = IntIn(a, 1, "wave length", 0, 32767);
  const int phase = IntIn(a, 2, "wave phase", 0, 359);
  // The size test stands first in the && so that the fourth argument is read only when it was
  // given; without it the flag is false.
  AppliedOrFail(c.Proc.WaveImage(amplitude, length, phase, a.size() > 3 && Bool(a, 3, "reflective flag")),
                "wave");
}

void OpLens(TOpContext& c, const std::vector<std::string>& a) {
  const int x = IntIn(a, 0, "lens left", 0, 32767), y = IntIn(a, 1, "lens top", 0, 32767);
  const int w = IntIn(a, 2, "lens width", 0, 32767), h = IntIn(a, 3, "lens height", 0, 32767);
  const int k = Int(a, 4, "lens refraction");
  // K counts tenths above 1: K = 5 gives 1.5, K = 0 gives 1.0 and K = -2 gives 0.8. The divisor is
  // written 10.0 because an integer division would turn 5 / 10 into 0.
  AppliedOrFail(c.Proc.LensImage(x, y, w, h, 1 + k / 10.0), "lens");
}

void OpBump(TOpContext& c, const std::vector<std::string>& a) {
  const int x = IntIn(a, 0, "light left", 0, 32767), y = IntIn(a, 1, "light top", 0, 32767);
  const int w = IntIn(a, 2, "light width", 0, 32767), h = IntIn(a, 3, "light height", 0, 32767);
  const TColor color = Color(a, 4, "light colour");
  const int q = IntIn(a, 5, "source image quantity", 0, 1000000);
  AppliedOrFail(c.Proc.BumpMapImage(x, y, w, h, color, q), "bump");
}

void OpFft(TOpContext& c, const std::vector<std::string>& a) {
  const bool gray = Bool(a, 0, "grey-scale flag");
  // With the flag alone no rectangle is passed, so the call without one is made and the function
  // ends here.
  if (a.size() == 1) {
    AppliedOrFail(c.Proc.FftImage(gray), "fft");
    return;
  }
  // The table's range of 1 to 5 also lets 2, 3 and 4 arguments through; a partial rectangle is
  // refused here before its missing corners would be read.
  if (a.size() != 5) throw EUsage("fft needs GRAY alone or GRAY,X1,Y1,X2,Y2");
  // The rectangle is handed over by address and lives until this function returns, which is long
  // enough for the call below.
  const TFftRect r{Int(a, 1, "X1"), Int(a, 2, "Y1"), Int(a, 3, "X2"), Int(a, 4, "Y2")};
  AppliedOrFail(c.Proc.FftImage(gray, &r), "fft");
}

void OpResample(TOpContext& c, const std::vector<std::string>& a) {
  // As with the morph names, the index is the filter number passed on, so the order is fixed. The
  // names are compared with their exact case.
  static const char* const kFilters[] = {"None",    "Triangle", "Hermite", "Bell",
                                         "BSpline", "Lanczos3", "Mitchell"};
  const int w = Int(a, 0, "resample width"), h = Int(a, 1, "resample height");
  int filter = -1;
  for (int i = 0; i < 7; ++i)
    if (a[2] == kFilters[i]) filter = i;
  if (filter < 0) filter = IntIn(a, 2, "resample filter (0 None .. 6 Mitchell)", 0, 6);
  // At most one size may be negative, since the other is needed to derive it, and zero is refused
  // for both.
  if ((w < 0 && h < 0) || w == 0 || h == 0)
    throw EUsage("resample needs positive sizes (one of them may be negative to keep the aspect)");
  // A negative size follows from the other with the image's aspect.
  const TBitmap& image = Image(c);
  // The sizes are widened to long long so that the products below cannot overflow. On a 1000 x 500
  // image, 200,-1 gives rh = 200 * 500 / 1000 = 100. The tests of iw and ih avoid a division by
  // zero on an empty image.
  const long long iw = image.Width(), ih = image.Height();
  const long long rw = w > 0 ? w : (ih > 0 ? h * iw / ih : 0);
  const long long rh = h > 0 ? h : (iw > 0 ? w * ih / iw : 0);
  // Integer division can bring the derived side down to nothing: 100,-1 on a 1000 x 4 image gives
  // 100 * 4 / 1000 = 0, which is refused.
  if (rw < 1 || rh < 1)
    throw EFailure("resample to " + std::to_string(w) + " x " + std::to_string(h) + " leaves no pixel of a " +
                   std::to_string(iw) + " x " + std::to_string(ih) + " image");
  // rw and rh serve only the check above; the sizes go on as given, a negative one included.
  c.Proc.ResampleImage(w, h, filter);
}

void OpContrast(TOpContext& c, const std::vector<std::string>& a) {
  // Contrast alone leaves the brightness at 0. Both values are range-checked before AdjustContrast
  // is entered, so a bad one throws with the image untouched.
  AppliedOrFail(c.Proc.AdjustContrast(IntIn(a, 0, "contrast", -100, 100),
                                      a.size() > 1 ? IntIn(a, 1, "brightness", -100, 100) : 0),
                "contrast");
}

void OpRGB(TOpContext& c, const std::vector<std::string>& a) {
  AppliedOrFail(c.Proc.AdjustRGB(IntIn(a, 0, "red offset", -255, 255), IntIn(a, 1, "green offset", -255, 255),
                                 IntIn(a, 2, "blue offset", -255, 255)),
                "rgb");
}

void OpHSL(TOpContext& c, const std::vector<std::string>& a) {
  AppliedOrFail(
      c.Proc.AdjustHSL(IntIn(a, 0, "hue shift", -180, 180), IntIn(a, 1, "saturation shift", -100, 100),
                       IntIn(a, 2, "luminosity shift", -100, 100)),
      "hsl");
}

void OpHSV(TOpContext& c, const std::vector<std::string>& a) {
  AppliedOrFail(
      c.Proc.AdjustHSV(IntIn(a, 0, "hue shift", -180, 180), IntIn(a, 1, "saturation shift", -100, 100),
                       IntIn(a, 2, "value shift", -100, 100)),
      "hsv");
}

void OpThreshold(TOpContext& c, const std::vector<std::string>& a) {
  // The first three arguments are the low limits of red, green and blue, the last three the high
  // limits.
  AppliedOrFail(c.Proc.ThresholdChannels(ChannelTriple(a, 0, "threshold"), ChannelTriple(a, 3, "threshold")),
                "threshold");
}

void OpLevels(TOpContext& c, const std::vector<std::string>& a) {
  AppliedOrFail(c.Proc.StretchLevels(ChannelTriple(a, 0, "level"), ChannelTriple(a, 3, "level")), "levels");
}

void OpEqualize(TOpContext& c, const std::vector<std::string>&) {
  AppliedOrFail(c.Proc.EqualizeImage(), "equalize");
}

// The rectangle X,Y,W,H of the redaction and drawing operations; it must
// hold a pixel of the image.
TPixelRect AreaArgs(TOpContext& c, const std::vector<std::string>& a, const char* name) {
  // The corner may lie outside the image, even at negative positions, but the box is at least 1 x
  // 1. The limits keep X + W and Y + H at 2000000 or less, far from overflow. Values in a braced
  // list are evaluated from left to right, so the first bad argument is the one reported.
  const TPixelRect r{IntIn(a, 0, "X", -1000000, 1000000), IntIn(a, 1, "Y", -1000000, 1000000),
                     IntIn(a, 2, "W", 1, 1000000), IntIn(a, 3, "H", 1, 1000000)};
  if (ClipRect(r, Image(c).Width(), Image(c).Height()).W == 0)
    throw EFailure(std::string(name) + " rectangle " + a[0] + "," + a[1] + "," + a[2] + "," + a[3] +
                   " holds no pixel of the image");
  // The rectangle is returned as given, not clipped: the clipped one serves only to test for an
  // overlap. Callers therefore pass on a box that may reach past the image edges.
  return r;
}

// Pixel redactions and drawing work on 24 bits: a 1-bit picture is widened.
TBitmap* Begin24(TOpContext& c) {
  // The widening has to come before BeginOperation, which is asked here for a 24-bit image.
  // Callers parse all their arguments first, so a bad argument throws before the picture has been
  // widened. As with any BeginOperation, the result can be null and must be tested.
  if (Image(c).PixelFormat() != TPixelFormat::pf24bit) {
    c.Proc.MakeTrueColor();
    c.Widened = true;
  }
  return c.Proc.BeginOperation({TPixelFormat::pf24bit});
}

void OpRedact(TOpContext& c, const std::vector<std::string>& a) {
  const TPixelRect r = AreaArgs(c, a, "redact");
  // Unlike the other redactions, this one starts the operation without Begin24, so a 1-bit picture
  // is not widened and Widened stays as it was.
  const TColor color = a.size() > 4 ? Color(a, 4, "box colour") : kBlack;
  TBitmap* image = c.Proc.BeginOperation({});
  if (!image) return;
  RedactBox(*image, r, color);
  // Set only once the box has been filled. No operation here clears the flag again, so one
  // redaction anywhere in the sequence is enough to mark the result.
  c.Redacted = true;
  c.Proc.EndOperation();
}

void OpPixelate(TOpContext& c, const std::vector<std::string>& a) {
  const TPixelRect r = AreaArgs(c, a, "pixelate");
  // The limits are the constants of the imaging code rather than numbers repeated here; the help
  // text in kOps states them in words and must be kept in step.
  const int block = IntIn(a, 4, "block size", kMinPixelateBlock, kMaxPixelateBlock);
  TBitmap* image = Begin24(c);
  if (!image) return;
  PixelateRect(*image, r, block);
  c.Redacted = true;
  c.Proc.EndOperation();
}

void OpBlur(TOpContext& c, const std::vector<std::string>& a) {
  const TPixelRect r = AreaArgs(c, a, "blur");
  const int radius = IntIn(a, 4, "blur radius", kMinBlurRadius, kMaxBlurRadius);
  TBitmap* image = Begin24(c);
  if (!image) return;
  BlurRect(*image, r, radius);
  c.Redacted = true;
  c.Proc.EndOperation();
}

void OpRect(TOpContext& c, const std::vector<std::string>& a) {
  const TPixelRect r = AreaArgs(c, a, "rect");
  const TColor color = a.size() > 4 ? Color(a, 4, "line colour") : RGB(255, 0, 0);
  // Optional arguments go by position, so a width can be given only after a colour. Without them
  // the outline is red and 3 wide.
  const int width = a.size() > 5 ? IntIn(a, 5, "line width (0 fills)", 0, 1000) : 3;
  TBitmap* image = Begin24(c);
  if (!image) return;
  // A width of 0 is the request for a filled box, passed on as the last argument.
  DrawRectangle(*image, r, width, color, width == 0);
  c.Proc.EndOperation();
}

void OpArrow(TOpContext& c, const std::vector<std::string>& a) {
  // The end points are not tested against the image, unlike the boxes of AreaArgs, so an arrow may
  // start or end outside it.
  const int x1 = IntIn(a, 0, "X1", -1000000, 1000000), y1 = IntIn(a, 1, "Y1", -1000000, 1000000);
  const int x2 = IntIn(a, 2, "X2", -1000000, 1000000), y2 = IntIn(a, 3, "Y2", -1000000, 1000000);
  const TColor color = a.size() > 4 ? Color(a, 4, "line colour") : RGB(255, 0, 0);
  // The smallest width is 1, because the 0 that fills a rectangle has no meaning for an arrow.
  const int width = a.size() > 5 ? IntIn(a, 5, "line width", 1, 1000) : 3;
  TBitmap* image = Begin24(c);
  if (!image) return;
  // Pixel centres: the arrow runs from the middle of pixel 1 to pixel 2.
  DrawArrow(*image, x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5, width, color);
  c.Proc.EndOperation();
}

// text=X,Y,SIZE,RRGGBB,TEXT: the rest of the arguments is the text, commas
// included; a backslash followed by n starts a new line.
void OpText(TOpContext& c, const std::vector<std::string>& a) {
  const int x = IntIn(a, 0, "X", -1000000, 1000000), y = IntIn(a, 1, "Y", -1000000, 1000000);
  const int size = IntIn(a, 2, "text size", 4, 1000);
  const TColor color = Color(a, 3, "text colour");
  std::string joined, text;
  // Split has cut the text at its commas, and this puts them back. From 10,20,16,FF0000,Hello,
  // world the parts "Hello" and " world" become "Hello, world" again. Empty parts are kept by
  // Split, so doubled commas survive too.
  for (std::size_t i = 4; i < a.size(); ++i) joined += (i > 4 ? "," : "") + a[i];
  // Copied character by character (an in-place replace meets a false
  // overlap warning of GCC 12 at -O3).
  for (std::size_t i = 0; i < joined.size(); ++i) {
    // The length test keeps a backslash at the very end from looking past the string; that one,
    // like a backslash before another character, is copied as it stands.
    if (joined[i] == '\\' && i + 1 < joined.size() && joined[i + 1] == 'n') {
      text.push_back('\n');
      ++i;
    } else {
      text.push_back(joined[i]);
    }
  }
  // A trailing comma, as in 10,20,16,FF0000, yields an empty fifth argument that satisfies the
  // count check, so the missing text is caught here.
  if (text.empty()) throw EUsage("text needs a text after X,Y,SIZE,RRGGBB");
  std::string reason;
  // The plug-in is loaded before Begin24, so that when it is unavailable the command fails with
  // the picture neither widened nor inside an operation.
  const TTextDrawer draw = LoadTextDrawer(reason);
  if (!draw) throw EFailure(reason);
  TBitmap* image = Begin24(c);
  if (!image) return;
  if (!draw(image, x, y, size, color, text.c_str())) throw EFailure("the text could not be drawn");
  c.Proc.EndOperation();
}

// Each entry's smallest argument count is what lets its function read that many arguments without
// a test, so lower it only together with the function. The order here is the order of the help
// text. Parsed operations point into this table, which is const and so never moves its entries.
// The large maximum of text allows for the commas in its text, each of which makes one more
// argument.
const std::vector<TOpEntry> kOps = {
    {"mirror", "DIR", "flip: h (columns reversed) or v (rows reversed)", 1, 1, OpMirror},
    {"rotate", "ANGLE[,AA]", "rotate by whole degrees, counter-clockwise; AA 1 antialiases (24-bit)", 1, 2,
     OpRotate},
    {"canvas", "W,H", "new canvas size keeping the top-left corner; new area takes the background", 2, 2,
     OpCanvas},
    {"crop", "X1,Y1,X2,Y2", "keep columns X1..X2-1 and rows Y1..Y2-1", 4, 4, OpCrop},
    {"gray", "", "grey levels (the selection, here the whole image)", 0, 0, OpGray},
    {"truecolor", "", "1-bit image to 24-bit", 0, 0, OpTrueColor},
    {"reduce", "N", "reduce to N colours (2 to 256; 2 dithers to 1-bit)", 1, 1, OpReduce},
    {"count-colors", "", "print the number of distinct colours", 0, 0, OpCountColors},
    {"bw-threshold", "[T]", "1-bit by luminance threshold T (0..255, -1 or none automatic)", 0, 1,
     OpBWThreshold},
    {"bw-dither", "", "1-bit by ordered dither", 0, 0, OpBWDither},
    {"filter", "K0,..,K8,DIV|PRESET",
     "3 x 3 user filter (rows top to bottom), divisor 0 = 1; or a preset: None, Blur, Edges, Emboss, "
     "High-Pass-1..3, Low-Pass-1, Low-Pass-2",
     1, 10, OpFilter},
    {"morph", "POSITION,R", "morph filter 0 maximum, 1 minimum, 2 opening, 3 closing; window 2R+1, R 1..64",
     2, 2, OpMorph},
    {"wave", "A,L,PHASE[,REFLECTIVE]",
     "rings around the centre: amplitude, wave length (pixels), phase 0..359", 3, 4, OpWave},
    {"lens", "X,Y,W,H,K", "glass lens centred on X,Y of size W x H, refraction index 1 + K/10", 5, 5, OpLens},
    {"bump", "X,Y,W,H,RRGGBB,Q",
     "bump map lit from X,Y (size W x H) in colour RRGGBB, Q % of the source kept", 6, 6, OpBump},
    {"fft", "GRAY[,X1,Y1,X2,Y2]",
     "frequency-domain edit: spectrum coefficients X1..X2, Y1..Y2 cleared (N x N, centre N/2), each channel "
     "stretched to 0..255; GRAY 1 grey levels",
     1, 5, OpFft},
    // resample/adjust
    {"resample", "W,H,FILTER",
     "resample to W x H (one of them -1 keeps the aspect); FILTER 0..6 or None, Triangle, Hermite, Bell, "
     "BSpline, Lanczos3, Mitchell",
     3, 3, OpResample},
    {"contrast", "C[,B]", "contrast C then brightness B, -100..100 each (24-bit)", 1, 2, OpContrast},
    {"rgb", "R,G,B", "add R, G, B (-255..255) to the channels (24-bit)", 3, 3, OpRGB},
    {"hsl", "H,S,L", "shift hue (-180..180), saturation and luminosity (-100..100) (24-bit)", 3, 3, OpHSL},
    {"hsv", "H,S,V", "shift hue (-180..180), saturation and value (-100..100) (24-bit)", 3, 3, OpHSV},
    {"threshold", "LR,LG,LB,HR,HG,HB", "channels at or below L become 0, above H 255 (24-bit)", 6, 6,
     OpThreshold},
    {"levels", "LR,LG,LB,HR,HG,HB", "stretch the levels from L up and up to H over 0..255 (24-bit)", 6, 6,
     OpLevels},
    {"equalize", "", "luminance histogram equalization (24-bit)", 0, 0, OpEqualize},
    // redaction and mark-up; a redacted file keeps no metadata blocks of its source
    {"redact", "X,Y,W,H[,RRGGBB]", "fill the W x H box at X,Y with one colour (black by default)", 4, 5,
     OpRedact},
    {"pixelate", "X,Y,W,H,BLOCK",
     "make each BLOCK x BLOCK square of the box one colour, its mean (2..256; 16 or more for text); "
     "weaker than redact",
     5, 5, OpPixelate},
    {"blur", "X,Y,W,H,RADIUS", "blur the box (radius 1..200) from its own pixels only; weaker than redact", 5,
     5, OpBlur},
    {"rect", "X,Y,W,H[,RRGGBB[,WIDTH]]",
     "draw a rectangle outline inside the box (red, 3 wide; WIDTH 0 fills)", 4, 6, OpRect},
    {"arrow", "X1,Y1,X2,Y2[,RRGGBB[,WIDTH]]", "draw an arrow pointing at X2,Y2 (red, 3 wide)", 4, 6, OpArrow},
    {"text", "X,Y,SIZE,RRGGBB,TEXT",
     "write TEXT (the rest of the line, commas included; \\n a new line) with its top-left at X,Y, SIZE "
     "pixels high",
     5, 100000, OpText},
};

// An empty string gives no parts at all, so "gray=" counts as having no arguments, just like
// "gray". Otherwise there is one part more than there are commas, empty ones included: "1,,2"
// gives "1", "" and "2".
std::vector<std::string> Split(std::string_view s) {
  std::vector<std::string> parts;
  if (s.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    parts.emplace_back(
        s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

const std::vector<TOpEntry>& OpTable() { return kOps; }

TOpSpec ParseOpSpec(const std::string& text) {
  TOpSpec spec;
  spec.Text = text;
  // Only the first equals sign separates name and arguments, so the text to be drawn may contain
  // more of them. Without one, find returns npos and the substr below takes the whole string as
  // the name.
  const std::size_t eq = text.find('=');
  const std::string name = text.substr(0, eq);
  for (const TOpEntry& e : OpTable())
    if (name == e.Name) spec.Entry = &e;
  if (!spec.Entry) throw EUsage("unknown operation \"" + name + "\" (see snapvane-cli help convert)");
  // The view refers to the caller's string, but Split copies each part, so the specification does
  // not depend on that string afterwards. With nothing after the equals sign the view is empty,
  // which is still a valid position for substr.
  if (eq != std::string::npos) spec.Args = Split(std::string_view(text).substr(eq + 1));
  const int n = static_cast<int>(spec.Args.size());
  if (n < spec.Entry->MinArgs || n > spec.Entry->MaxArgs) {
    // The equals sign appears only for operations that take arguments, so the usage reads "gray"
    // but "mirror=DIR".
    std::string usage = std::string(spec.Entry->Name) + (*spec.Entry->Args ? "=" : "") + spec.Entry->Args;
    throw EUsage("wrong number of arguments in --op " + text + " (usage: " + usage + ")");
  }
  return spec;
}

// Entry must not be null. ParseOpSpec ensures that by throwing on an unknown name, whereas a
// default-made TOpSpec has no entry.
void ApplyOp(const TOpSpec& op, TOpContext& context) { op.Entry->Apply(context, op.Args); }

std::string OpsHelp() {
  std::string text = "Operations (--op NAME[=ARG,...], applied in the order given):\n";
  for (const TOpEntry& e : OpTable()) {
    std::string usage = std::string(e.Name) + (*e.Args ? "=" : "") + e.Args;
    // Short usages are padded to 28 characters so that the help lines up: "mirror=DIR" has 10 and
    // gets 18 spaces. Longer ones, such as the 34 characters of arrow, are left whole, since
    // resize would cut them, and their help starts further right.
    if (usage.size() < 28) usage.resize(28, ' ');
    text += "  " + usage + " " + e.Help + "\n";
  }
  return text;
}

}  // namespace snapvane::cli
