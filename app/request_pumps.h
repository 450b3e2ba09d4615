#pragma once
// What the window does while a request runs on its thread (see
// http/message_pump.h): at the request routines' fixed points it handles all
// of its pending events; while a request waits for the network it only keeps
// its pictures current (repaints, exposure, resizing, timers) and holds every
// key press and mouse click back until the window handles events again.
namespace tplpush::app {

// Installs both pumps for the process; call once, after the application
// object exists.
void InstallRequestPumps();

}  // namespace tplpush::app
