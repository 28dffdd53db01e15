// Tivona: a spotlight over a still copy of the desktop.
#include <cstdio>
#include <exception>

#include "Backend.h"
#include "Forms.h"
#include "SpotlightForm.h"
#include "Texts.h"

int main() {
  std::unique_ptr<TBackend> backend;
  TApplication application;
  TScreen screen;
  Application = &application;
  Forms::Screen = &screen;
  try {
    backend = MakeBackend();
    Backend = backend.get();
    Application->Initialize();
  } catch (const TSessionEnd&) {
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", Texts::Command, e.what());
    return 1;
  }
  Application->Title = Texts::Caption;
  TSpotlightForm* spotlight = nullptr;
  Application->CreateForm(spotlight);
  Application->Run();
  return Application->ExitCode();
}
