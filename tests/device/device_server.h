// Test fixture: simulated Ledger devices (tests/device/server.mjs) as a child process, each a
// socket in a fresh directory that simulator_bus() enumerates.
//
//   auto devices = DeviceServer::start({"a", "b:locked"});
//   hw::HidBus bus = testing::simulator_bus(devices->dir());
//   devices->set("a", "refuse", true);
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnovell::testing {

class DeviceServer {
 public:
  // NAME[:main|test][:locked|appClosed|refuse|silent|away] per device; nullptr when node does not
  // start or announce itself.
  static std::unique_ptr<DeviceServer> start(const std::vector<std::string>& entries);
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  std::string dir() const { return dir_.path().string(); }
  std::string socket(const std::string& name) const { return dir_.file(name + ".sock"); }
  // Sets one state of a device; true once the server confirmed it.
  bool set(const std::string& name, const std::string& state, bool on);
  // The server's check of a PSBT's partial signatures by bitcoinjs-lib: "OK <count>" or "ERR".
  std::string verify(const std::string& psbt_base64);
  // How many confirmations the device's screen has shown (the latest may still wait for one);
  // -1 when the server does not know the device.
  int shown(const std::string& name);

 private:
  DeviceServer() = default;
  std::string read_line();

  TempDir dir_;
  pid_t pid_ = -1;
  int in_ = -1;   // the child's standard input
  int out_ = -1;  // its standard output
};

}  // namespace tarnovell::testing
