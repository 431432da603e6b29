// The world's placing of meters: the Measure commands' tracker.
#include "run/exportcmd.h"
#include "toolbox/menus.h"
#include "worldview/gadget_placement.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

TCommand* TUIWorld::Measure(int16_t command, TLink* first, TLink* second) {
  auto* tracker = new (std::nothrow) TNewOutputTracker;
  FailIfNull(tracker);
  return InitializeOrFree(tracker, [&](TNewOutputTracker& t) { t.INewOutputTracker(command, this, first, second); });
}
