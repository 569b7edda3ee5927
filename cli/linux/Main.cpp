// The composition root of the console program qk4410upd: builds the Linux
// seams, the SG_IO transport and the application, and runs it with the
// command line. Nothing with a decision in it lives here.
#include <string>
#include <vector>

#include "cli/ConsoleApp.h"
#include "drive/linux/SgIoTransport.h"
#include "platform/linux/LinuxConsoleSystem.h"
#include "platform/linux/LinuxDriveQuiet.h"
#include "platform/linux/LinuxFileTreeApi.h"
#include "platform/linux/LinuxScsiGenericApi.h"
#include "update/FirmwarePackage.h"

int main(int argc, char** argv) {
  fwu::LinuxConsoleSystem system;
  fwu::LinuxFileTreeApi files;
  fwu::LinuxDriveQuiet quiet;
  fwu::LinuxScsiGenericApi devices;
  fwu::SgIoTransport transport(devices, files);
  fwu::cli::ConsoleApp app(system, files, quiet, transport, transport, fwu::CarriedPackage());
  return app.Run(std::vector<std::string>(argv, argv + argc));
}
