// A small window of the window services' own, for testing them apart from the
// program's window: one box and one button, the same on every front end.
#pragma once

#include "window_services.hpp"

namespace mirtolk::rt::probe {

inline constexpr ControlDesc Controls[] = {
    {"Box", NoIndex, ControlKind::TextBox, u"start", 150, 150, 1500, 375, 0},
    {"Go", NoIndex, ControlKind::CommandButton, u"Go", 150, 600, 1500, 375, 1},
};
inline constexpr WindowDesc Layout{"frmProbe", u"Probe", 3000, 1500, Controls};

// What the handlers saw.
struct Seen {
  int loads = 0;
  int clicks = 0;
  bool visible_at_load = false;
  bool click_finished = false;
  bool fallback_fired = false;
};

}  // namespace mirtolk::rt::probe
