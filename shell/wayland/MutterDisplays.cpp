#include "wayland/MutterDisplays.h"

#include <systemd/sd-bus.h>

#include <chrono>

#include "wayland/Connection.h"
#include "wayland/SessionBus.h"

namespace {

struct TReply {
  bool done = false;
  std::string primary;
};

// GetCurrentState's answer: the serial, the physical monitors (skipped),
// then the logical monitors, each with its place, scale, transform, whether
// it is primary, and its physical monitors by connector.
int OnState(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* reply = static_cast<TReply*>(data);
  reply->done = true;
  uint32_t serial = 0;
  if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "u", &serial) < 0 ||
      sd_bus_message_skip(m, "a((ssss)a(siiddada{sv})a{sv})") < 0 ||
      sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})") < 0)
    return 0;
  while (sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}") > 0) {
    int32_t x = 0, y = 0;
    double scale = 1;
    uint32_t transform = 0;
    int primary = 0;
    const char *connector = nullptr, *vendor = nullptr, *product = nullptr, *serial_no = nullptr;
    if (sd_bus_message_read(m, "iidub", &x, &y, &scale, &transform, &primary) < 0 ||
        sd_bus_message_enter_container(m, 'a', "(ssss)") < 0 ||
        sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial_no) <= 0)
      return 0;
    if (primary) {
      reply->primary = connector;
      return 0;
    }
    // Leaving the array passes its other monitors.
    if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_skip(m, "a{sv}") < 0 ||
        sd_bus_message_exit_container(m) < 0)
      return 0;
  }
  return 0;
}

}  // namespace

std::string MutterPrimaryConnector() {
  // Mutter answers at once; one that does not is left, as a compositor
  // that does not answer would be.
  const auto deadline = std::chrono::steady_clock::now() + WaylandAnswerLimit;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return {};
  struct Close {
    sd_bus* bus;
    ~Close() { sd_bus_close_unref(bus); }
  } close_bus{bus};
  TReply reply;
  sd_bus_slot* call = nullptr;
  if (sd_bus_call_method_async(bus, &call, "org.gnome.Mutter.DisplayConfig",
                               "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                               "GetCurrentState", OnState, &reply, "") < 0)
    return {};
  struct Forget {
    sd_bus_slot* slot;
    ~Forget() { sd_bus_slot_unref(slot); }
  } forget_call{call};
  if (!ProcessBusUntil(
          bus, [&] { return reply.done; }, deadline))
    return {};
  return reply.primary;
}
