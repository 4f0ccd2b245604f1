// SPDX-License-Identifier: GPL-3.0-or-later
// The synchronous form of a grab, for backends whose pixels are at hand.
#include <utility>

#include "platform/desktop.h"

namespace snapvane {

namespace {

// Nothing is left to cancel: the grab was reported before StartGrab
// returned.
class TDoneRequest : public TGrabRequest {
 public:
  void Cancel() override {}
};

}  // namespace

std::unique_ptr<TGrabRequest> TDesktop::StartGrab(const TDesktopRect& r, TGrabDone done) {
  TGrabResult result;
  if (GrabRect(r, result.image)) {
    result.status = TGrabResult::TStatus::Done;
    result.area = r;
  } else {
    result.status = TGrabResult::TStatus::Failed;
    result.error = "the display refused the screen grab";
  }
  done(std::move(result));
  return std::make_unique<TDoneRequest>();
}

std::string TDesktop::GrabTimeoutText(int seconds) const {
  return "the desktop did not hand over the picture within " + std::to_string(seconds) + " s";
}

}  // namespace snapvane
