// A desktop portal that takes the request for a screenshot and never answers
// it: the program is left waiting for the answer, as on a desktop that asks a
// person who is not there. It says "ready" once it owns the portal's name and
// "asked" at each request, on standard output.
#include <systemd/sd-bus.h>

#include <cstdio>

namespace {

int OnScreenshot(sd_bus_message* m, void*, sd_bus_error*) {
  std::puts("asked");
  std::fflush(stdout);
  return sd_bus_reply_method_return(m, "o", "/org/freedesktop/portal/desktop/request/none/none");
}

const sd_bus_vtable screenshot[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Screenshot", "sa{sv}", "o", OnScreenshot, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

int main() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                               "org.freedesktop.portal.Screenshot", screenshot, nullptr) < 0 ||
      sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0)
    return 1;
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return 1;
    if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
