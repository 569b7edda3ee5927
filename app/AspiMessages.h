// How the Windows program tells the user what the ASPI transport reports:
// each load failure in a message box of its own in the system's language,
// and an ASPI error warning as a beep followed by a message box that waits
// for OK, all under the product caption.
#pragma once

#include "drive/AspiNotices.h"
#include "platform/SystemApi.h"

namespace fwu {

class AspiMessages final : public AspiNotices {
 public:
  explicit AspiMessages(SystemApi& system) : system_(system) {}

  void LoadFailed(AspiLoadMessage message) override;
  void ErrorWarning(const char* text) override;

 private:
  SystemApi& system_;
};

}  // namespace fwu
