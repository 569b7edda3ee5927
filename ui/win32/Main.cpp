// The composition root of qk4410upd.exe: builds the Win32 seams, the two
// transports and the drive bus on the one this system uses, the dialogs and
// the application object, and runs the start-up, which is the whole life of
// the program. Nothing with a decision in it lives here.
#include <windows.h>

#include "app/AspiMessages.h"
#include "app/UpdateApp.h"
#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "drive/TransportChoice.h"
#include "platform/win32/Win32AspiApi.h"
#include "platform/win32/Win32PassThroughApi.h"
#include "platform/win32/Win32RegistryApi.h"
#include "platform/win32/Win32SystemApi.h"
#include "platform/win32/Win32ThreadApi.h"
#include "ui/win32/Win32Dialogs.h"
#include "update/FirmwarePackage.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  fwu::Win32SystemApi system;
  fwu::Win32RegistryApi registry;
  fwu::Win32AspiApi aspiLayer;
  fwu::Win32PassThroughApi passThroughDevices;
  fwu::Win32ThreadApi threads;

  // The ASPI transport is built first: on Windows 9x it loads the ASPI
  // layer now and the user is told when that fails, before any other window.
  fwu::AspiMessages aspiMessages(system);
  fwu::AspiTransport aspi(aspiLayer, system, aspiMessages);
  fwu::PassThroughTransport passThrough(passThroughDevices, system);
  fwu::DriveBus bus(fwu::ChooseTransport(system, aspi, passThrough));

  fwu::ui::Win32Dialogs dialogs(system, threads, system.AnsiCodePage(), instance);
  fwu::UpdateApp app(system, registry, dialogs, bus, fwu::CarriedPackage());

  // The start-up always returns false: no message loop of our own follows.
  (void)app.RunStartup();
  return app.OnExit();
}
