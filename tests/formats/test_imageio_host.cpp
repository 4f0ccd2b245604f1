// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "formats/imageio.h"
#include "imaging/imageproc.h"

namespace snapvane {
namespace {

// Checks that attached components and their image documents let go of each other. Destroying a
// document clears the view in both components, and with it the bitmap seen through the view.
TEST(ImageIOHost, DestroyedHostDetachesTheFileComponent) {
  TImageIO io;
  TImageProc proc;
  {
    TImageDocument doc(TBitmap(4, 3));
    io.SetAttachedView(&doc);
    proc.SetAttachedView(&doc);
    ASSERT_NE(io.AttachedBitmap(), nullptr);
  }
  EXPECT_EQ(io.AttachedView(), nullptr);
  EXPECT_EQ(io.AttachedBitmap(), nullptr);
  EXPECT_EQ(proc.AttachedView(), nullptr);
  // Moving between hosts leaves no registration behind.
  auto a = std::make_unique<TImageDocument>(TBitmap(2, 2));
  TImageDocument b(TBitmap(3, 3));
  io.SetAttachedView(a.get());
  io.SetAttachedView(&b);
  // Destroying the host that io has left must not clear io's link to b.
  a.reset();
  EXPECT_EQ(io.AttachedView(), &b);
  TBitmap bare(1, 1);
  io.SetAttachedBitmap(&bare);
  EXPECT_EQ(io.AttachedBitmap(), &bare);
}

}  // namespace
}  // namespace snapvane
