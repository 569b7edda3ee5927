// What the ASPI transport has to tell the user at the moment it happens: a
// failed load of the ASPI layer, and the warning of a request status without
// a text of its own. drive/ shows nothing itself; the front end implements
// this interface (app/AspiMessages.h) and decides how the user learns it.
#pragma once

namespace fwu {

// The two ways the layer's load fails that the user is told of.
enum class AspiLoadMessage { NoVersionInfo, LayerFailed };

class AspiNotices {
 public:
  // The layer could not be loaded; the transport stays uninitialised.
  virtual void LoadFailed(AspiLoadMessage message) = 0;
  // A request ended with a status that has no text of its own; text is
  // "Aspi Error : " and the status table's text. Told before the command
  // returns, while the caller still waits for it.
  virtual void ErrorWarning(const char* text) = 0;

 protected:
  ~AspiNotices() = default;
};

}  // namespace fwu
