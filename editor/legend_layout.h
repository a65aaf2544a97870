// Where the legend window and its controls lie, in twips: written once here
// for the window that draws them and for the tests that look at them.
#pragma once

#include "cell_codes.h"
#include "twips.h"

namespace morvapaint {

inline constexpr QPoint kToolsTopLeft(Twips(8430), Twips(2820));
inline constexpr QSize kToolsClient(Twips(2820), Twips(3525));
inline constexpr QRect kCommand1 = TwipsRect(210, 1455, 2415, 435);
inline constexpr QRect kShape1 = TwipsRect(105, 1965, 2610, 1470);
inline constexpr int kSwatchLeft = 225, kSwatchSide = 180;
inline constexpr int kCaptionLeft = 465, kCaptionWidth = 2160, kCaptionHeight = 240;

// From top to bottom, each a code's colour and caption from the code
// table; codes 0 and 5 have no row.
struct LegendRow {
  int swatch_top;
  CellCode code;
  int caption_top;
};

inline constexpr LegendRow kLegendRows[] = {
    {2100, 6, 2070}, {2370, 1, 2355}, {2640, 2, 2625}, {2910, 3, 2880}, {3165, 4, 3135},
};

}  // namespace morvapaint
