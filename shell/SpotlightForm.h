// SpotlightForm: the program's one window and the state it owns.
//
// TSpotlightForm covers the primary screen, shows the spotlight frame and ends the
// program on a left click or a typed character. The images and the distance
// table belong to this module, not to the window: the images live from
// FormCreate to FormClose, the table from FormCreate to the end of the program.
#pragma once

#include <memory>

#include "DistanceTable.h"
#include "Forms.h"
#include "Image24.h"

class TSpotlightForm : public TForm {
 public:
  explicit TSpotlightForm(TApplication* Owner);

  void FormCreate(TObject* Sender);
  void FormPaint(TObject* Sender);
  void FormMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void FormClick(TObject* Sender);
  void FormKeyPress(TObject* Sender, char32_t& Key);
  void FormClose(TObject* Sender, TCloseAction& Action);
};

extern TSpotlightForm* SpotlightForm;
extern std::unique_ptr<Image24> SnapshotBitmap;
extern std::unique_ptr<Image24> FrameBitmap;
extern TRect ScreenRect;
extern TDistanceTable DistanceTable;
