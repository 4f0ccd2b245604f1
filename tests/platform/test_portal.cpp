// SPDX-License-Identifier: GPL-3.0-or-later
// The portal backend against a fake desktop portal on a private session
// bus of the test's own (dbus-daemon): the screenshot request (the answer
// subscribed before the call, so one sent at once is not missed; the
// interactive retry; a cancel; no portal at all), the picture file it hands
// over (only a local regular PNG of bounded size), and the global
// shortcuts (one session, the four bindings, Activated, the session
// closed; no interface: the reason).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstring>
#include <mutex>
#include <optional>

#include "../qt_wait.h"
#include "fakeportal.h"
#include "formats/imageio.h"
#include "platform/hotkeys.h"
#include "platform/portal/portaldesktop.h"
#include "platform/portal/portalhotkeys.h"
#include "platform/portal/portalpicture.h"
#include "platform/portal/portalrequest.h"

namespace snapvane {
namespace {

using test::TFakePortal;
using test::TPrivateBus;
using test::WaitFor;

// A picture with a known colour in every pixel.
TBitmap Pattern(int w, int h) {
  // The loops below step three bytes per pixel, so they rely on a bitmap made without a format
  // holding 24 bits a pixel.
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.ScanLine(y) + 3 * x;
      // At the 64 x 48 the fixture uses, the largest values are 63 * 3 = 189, 47 * 5 = 235 and 63
      // + 47 = 110. Nothing wraps at 256, so no two pixels are alike and a shifted or swapped
      // picture cannot pass as equal.
      p[0] = static_cast<std::uint8_t>(x * 3);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  return b;
}

// Sizes are compared first, so that the row comparison cannot run past the smaller bitmap. Rows
// are compared one by one over width * 3 bytes, which leaves out any padding at a row's end and
// presumes 24-bit pixels on both sides.
bool Same(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3) != 0) return false;
  return true;
}

// Each test gets its own bus, a fake portal that is connected but not yet started, and a client
// connection for the code under test. Starting is left to the tests, because one needs the portal
// absent and another changes what it offers first. The bus is declared first, so it is destroyed
// after everything that uses it.
class Portal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
    fake = std::make_unique<TFakePortal>(bus.address);
    ASSERT_TRUE(fake->bus.isConnected());
    // Qt keeps connections by name for the whole process, so the running number gives each test a
    // new connection instead of one left by an earlier test.
    client = QDBusConnection::connectToBus(bus.address, "portal-client-" + QString::number(++clients));
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(dir.isValid());
    picture = Pattern(64, 48);
    const std::string file = (dir.path() + "/shot.png").toStdString();
    TImageIO io;
    io.SetAttachedBitmap(&picture);
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting);
    // The address goes through QUrl, so characters special in a URL are escaped. It is set before
    // any test starts the fake.
    fake->uri = QUrl::fromLocalFile(QString::fromStdString(file)).toString();
  }
  void TearDown() override {
    // A failed assertion in SetUp skips the test body but still leads here, possibly before the
    // fake was made.
    if (fake) fake->Stop();
    QDBusConnection::disconnectFromBus(client.name());
  }

  // The grab, its answer awaited on the event loop.
  TGrabResult Grab(TPortalDesktop& desktop, const TDesktopRect& r, int timeoutMs = 5000) {
    // The callback writes into this local, so it is declared before the request and outlives it,
    // also when the wait runs out. The request is held for the whole wait although nothing reads
    // it.
    std::optional<TGrabResult> got;
    std::unique_ptr<TGrabRequest> request =
        desktop.StartGrab(r, [&](TGrabResult&& result) { got = std::move(result); });
    if (!WaitFor([&] { return got.has_value(); }, timeoutMs)) {
      // A timeout becomes an ordinary result with its own error text, so the caller's status check
      // fails with a readable reason.
      TGrabResult none;
      none.error = "no answer";
      return none;
    }
    return std::move(*got);
  }

  TPrivateBus bus;
  std::unique_ptr<TFakePortal> fake;
  // QDBusConnection has no default constructor; this unconnected one holds the place until SetUp
  // replaces it.
  QDBusConnection client{QString()};
  QTemporaryDir dir;
  TBitmap picture;
  static inline int clients = 0;
};

TEST_F(Portal, ScreenshotAnsweredAtOnceIsTheWholePictureOrItsPart) {
  ASSERT_TRUE(fake->Start());
  TPortalDesktop desktop(client);
  EXPECT_FALSE(desktop.GrabsAtOnce());
  // The whole desktop: the picture as the portal wrote it, and from now
  // on the desktop is as large as that picture.
  TGrabResult whole = Grab(desktop, desktop.DesktopRect());
  ASSERT_EQ(whole.status, TGrabResult::TStatus::Done) << whole.error;
  EXPECT_TRUE(Same(whole.image, picture));
  EXPECT_EQ(desktop.DesktopRect(), (TDesktopRect{0, 0, 64, 48}));
  // A part of it.
  TGrabResult part = Grab(desktop, {10, 5, 30, 25});
  ASSERT_EQ(part.status, TGrabResult::TStatus::Done) << part.error;
  ASSERT_EQ(part.image.Width(), 20);
  ASSERT_EQ(part.image.Height(), 20);
  // The part starts at x = 10, y = 5, so its first row is row 5 of the picture from byte 10 * 3 =
  // 30, and 20 pixels make 60 bytes. Its last row, 19, is row 5 + 19 = 24.
  EXPECT_EQ(0, std::memcmp(part.image.ScanLine(0), picture.ScanLine(5) + 30, 60));
  EXPECT_EQ(0, std::memcmp(part.image.ScanLine(19), picture.ScanLine(24) + 30, 60));
  // Asked without a dialog, with a token of ours, answered on the path
  // the backend listened on.
  std::lock_guard<std::mutex> guard(fake->lock);
  // Two grabs made two requests, so neither needed a second try.
  ASSERT_EQ(fake->screenshotOptions.size(), 2u);
  EXPECT_FALSE(fake->screenshotOptions[0].value("interactive").toBool());
  EXPECT_TRUE(fake->screenshotOptions[0].value("handle_token").toString().startsWith("snapvane"));
  // The answer's path is derived from the token, so a repeated token would let one request take
  // another's answer.
  EXPECT_NE(fake->screenshotOptions[0].value("handle_token"),
            fake->screenshotOptions[1].value("handle_token"));
  EXPECT_EQ(fake->predictedPathUsed[0],
            TPortalRequest::HandlePath(client, fake->screenshotOptions[0].value("handle_token").toString()));
}

TEST_F(Portal, RefusedWithoutADialogAsksAgainWithOneCancelAndFailure) {
  struct TCase {
    // The fake's answers in order, in the portal's codes: 1 is a cancel by the user, 2 any other
    // failure. When the list is used up the fake delivers the picture, which is how {2} ends in
    // Done on the second request.
    std::vector<uint> responses;
    TGrabResult::TStatus want;
    std::size_t requests;
    const char* error;
  };
  const TCase cases[] = {
      {{2}, TGrabResult::TStatus::Done, 2, ""},       // the interactive retry
      {{1}, TGrabResult::TStatus::Cancelled, 1, ""},  // the user said no
      {{2, 1}, TGrabResult::TStatus::Cancelled, 2, ""},
      {{2, 2}, TGrabResult::TStatus::Failed, 2, "the desktop's screenshot portal refused the capture"},
  };
  ASSERT_TRUE(fake->Start());
  for (const TCase& c : cases) {
    {
      // The lock is held just for the setup; the fake needs it while it answers the grab below.
      std::lock_guard<std::mutex> guard(fake->lock);
      fake->responses = c.responses;
      fake->screenshotOptions.clear();
    }
    TPortalDesktop desktop(client);
    TGrabResult r = Grab(desktop, {0, 0, 64, 48});
    EXPECT_EQ(r.status, c.want) << c.responses.size();
    EXPECT_EQ(r.error, c.error);
    std::lock_guard<std::mutex> guard(fake->lock);
    // This must stop the test on a mismatch, since the check below reads the second entry.
    ASSERT_EQ(fake->screenshotOptions.size(), c.requests);
    if (c.requests == 2) {
      EXPECT_TRUE(fake->screenshotOptions[1].value("interactive").toBool());
    }
  }
}

TEST_F(Portal, NoPortalOnTheBusFailsAtOnceWithAClearError) {
  // Nobody owns the portal's name.
  TPortalDesktop desktop(client);
  // The 20 seconds are an upper bound for the wait, which ends as soon as the failure is reported.
  TGrabResult r = Grab(desktop, {0, 0, 10, 10}, 20000);
  EXPECT_EQ(r.status, TGrabResult::TStatus::Failed);
  // Finding the text at position 0 is a prefix test; what follows it is left open.
  EXPECT_EQ(r.error.rfind("the desktop portal cannot take screenshots here: ", 0), 0u) << r.error;
  // What Wayland does not allow is said, not tried.
  for (TDesktopFeature f : {TDesktopFeature::ActiveWindow, TDesktopFeature::WindowPick}) {
    EXPECT_FALSE(desktop.Supports(f));
    EXPECT_EQ(desktop.Unsupported(f), kNoOtherWindowsHint);
  }
  EXPECT_EQ(desktop.Unsupported(TDesktopFeature::PointerPosition), kNoPointerHint);
  EXPECT_TRUE(desktop.Supports(TDesktopFeature::Desktop));
  EXPECT_TRUE(desktop.Supports(TDesktopFeature::FrozenRegion));
  EXPECT_EQ(desktop.GrabTimeoutText(30), "the desktop's screenshot portal did not answer within 30 s");
}

TEST(PortalPicture, OnlyALocalRegularPNGOfBoundedSizeIsRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString png = dir.path() + "/shot.png";
  TBitmap pattern = Pattern(16, 8);
  {
    TImageIO io;
    io.SetAttachedBitmap(&pattern);
    io.SaveToFile(png.toStdString());
    ASSERT_FALSE(io.Aborting);
  }
  QFile::copy(png, dir.path() + "/name with space#1.png");
  QFile::link(png, dir.path() + "/link.png");
  // Opening a pipe for reading normally blocks until a writer comes, and here none does, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo.png").toLocal8Bit().constData(), 0600), 0);
  {
    // The block closes these files at its end, which writes out buffered bytes before the cases
    // read them.
    QFile bmp(dir.path() + "/picture.bmp");
    ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
    bmp.write("BM this is no PNG");
    QFile whole(png), cut(dir.path() + "/cut.png");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    // Sixty bytes keep the 8-byte signature and the 25-byte header chunk whole, so the file looks
    // like a PNG until its image data breaks off.
    cut.write(whole.readAll().left(60));
  }
  const QString url = QUrl::fromLocalFile(png).toString();
  struct TCase {
    QString uri;
    bool ok;
    const char* errorStart;
  };
  const TCase cases[] = {
      {url, true, ""},
      {QUrl::fromLocalFile(dir.path() + "/name with space#1.png").toString(), true, ""},
      {"file://localhost" + QUrl::fromLocalFile(png).path(), true, ""},
      {"file://elsewhere" + QUrl::fromLocalFile(png).path(), false,
       "the screenshot portal gave no local file"},
      {"https://example.org/shot.png", false, "the screenshot portal gave no local file"},
      {png, false, "the screenshot portal gave no local file"},  // no scheme
      {"", false, "the screenshot portal gave no local file"},
      {url + "?x=1", false, "the screenshot portal gave no local file"},
      {QUrl::fromLocalFile(dir.path() + "/link.png").toString(), false, "cannot read the screenshot"},
      {QUrl::fromLocalFile(dir.path() + "/fifo.png").toString(), false, "the screenshot"},
      {QUrl::fromLocalFile(dir.path()).toString(), false, "the screenshot"},
      {QUrl::fromLocalFile(dir.path() + "/missing.png").toString(), false, "cannot read the screenshot"},
      {QUrl::fromLocalFile(dir.path() + "/picture.bmp").toString(), false, "the screenshot"},
      {QUrl::fromLocalFile(dir.path() + "/cut.png").toString(), false, "cannot read the screenshot"},
  };
  for (const TCase& c : cases) {
    TBitmap read;
    std::string error;
    EXPECT_EQ(ReadPortalPicture(c.uri, read, error), c.ok) << c.uri.toStdString() << ": " << error;
    if (c.ok) {
      EXPECT_TRUE(Same(read, pattern)) << c.uri.toStdString();
    } else {
      EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.uri.toStdString() << ": " << error;
      // A failed read must leave the target empty, also when decoding had already begun, as with
      // the cut file.
      EXPECT_TRUE(read.Empty());
    }
  }
  // The size limit.
  TBitmap read;
  std::string error;
  // The same file passed above with the default limit, so the limit of 100 alone causes this
  // refusal.
  EXPECT_FALSE(ReadPortalPicture(url, read, error, 100));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST_F(Portal, ShortcutsBindTheFourKeysInOneSessionAndActivatedPressesThem) {
  ASSERT_TRUE(fake->Start());
  TPortalHotKeys keys(client);
  EXPECT_EQ(keys.Name(), "portal");
  EXPECT_EQ(keys.Unavailable(), "");
  std::vector<std::string> pressed;
  keys.OnHotKey = [&](const std::string& name) { pressed.push_back(name); };
  const char* rows[4][3] = {{"MyHotkeyF5", "F5", "Capture Desktop"},
                            {"MyHotkeyF6", "F6", "Capture Active Window"},
                            {"MyHotkeyF7", "F7", "Capture Area"},
                            {"MyHotkeyF8", "F8", "Capture Window Object"}};
  for (auto& row : rows) {
    // The description comes before the registration, so it is there when the binding is sent.
    keys.SetDescription(row[0], row[2]);
    EXPECT_TRUE(keys.Register(row[0], row[1]));
  }
  // An unknown key is refused at once and must not reach the portal, where exactly four bindings
  // are expected below.
  EXPECT_FALSE(keys.Register("MyHotkeyX", "NoSuchKey"));
  // Register returns before the portal has answered; session and binding are completed on the
  // event loop.
  ASSERT_TRUE(WaitFor([&] { return keys.Bound(); }, 5000));
  QString session;
  {
    std::lock_guard<std::mutex> guard(fake->lock);
    ASSERT_EQ(fake->sessions.size(), 1u);
    // Four registrations end in a single bind call that carries all of them, in the order they
    // were made.
    ASSERT_EQ(fake->bindings.size(), 1u);
    ASSERT_EQ(fake->bindings[0].size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(fake->bindings[0][i].id, rows[i][0]);
      EXPECT_EQ(fake->bindings[0][i].trigger, rows[i][1]);
      EXPECT_EQ(fake->bindings[0][i].description, rows[i][2]);
    }
    session = fake->sessions[0];
  }
  EXPECT_EQ(keys.Session(), session);
  EXPECT_EQ(keys.Registered(),
            (std::vector<std::string>{"MyHotkeyF5", "MyHotkeyF6", "MyHotkeyF7", "MyHotkeyF8"}));

  // A press in our session reaches OnHotKey; one of another session, or of
  // a key we do not hold, does not.
  fake->Activate(session, "MyHotkeyF7");
  fake->Activate("/org/freedesktop/portal/desktop/session/1_99/other", "MyHotkeyF5");
  fake->Activate(session, "SomethingElse");
  ASSERT_TRUE(WaitFor([&] { return !pressed.empty(); }, 5000));
  // The wait above ends with the first press. The extra time lets the two foreign activations
  // arrive, so that their absence means they were ignored.
  test::Pump(200);
  EXPECT_EQ(pressed, (std::vector<std::string>{"MyHotkeyF7"}));

  // Giving every key up closes the session; taking them again makes a new one.
  for (auto& row : rows) keys.Unregister(row[0]);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(fake->lock);
    return fake->closed.size() == 1;
  }));
  EXPECT_EQ(keys.Session(), "");
  EXPECT_TRUE(keys.Registered().empty());
  {
    std::lock_guard<std::mutex> guard(fake->lock);
    EXPECT_EQ(fake->closed[0], session);
  }
  pressed.clear();
  // This press names the closed session. Waiting for the new binding runs the event loop, giving
  // the stale press a chance to show up before the check that none did.
  fake->Activate(session, "MyHotkeyF7");
  EXPECT_TRUE(keys.Register("MyHotkeyF5", "F5"));
  ASSERT_TRUE(WaitFor([&] { return keys.Bound(); }, 5000));
  EXPECT_NE(keys.Session(), session);
  EXPECT_TRUE(pressed.empty());
}

TEST_F(Portal, WithoutTheShortcutsInterfaceTheKeysSayWhy) {
  // Set before Start, so the portal is on the bus without this interface from the beginning.
  fake->shortcuts = false;
  ASSERT_TRUE(fake->Start());
  TPortalHotKeys keys(client);
  EXPECT_EQ(keys.Unavailable(), kNoGlobalKeysHint);
  EXPECT_FALSE(keys.Register("MyHotkeyF5", "F5"));
  EXPECT_TRUE(keys.Registered().empty());
  // The desktop gives the same reason as the key object, so both report one cause.
  TPortalDesktop desktop(client);
  EXPECT_FALSE(desktop.Supports(TDesktopFeature::GlobalKeys));
  EXPECT_EQ(desktop.Unsupported(TDesktopFeature::GlobalKeys), kNoGlobalKeysHint);
}

}  // namespace
}  // namespace snapvane
